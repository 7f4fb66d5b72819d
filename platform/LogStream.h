// LogStream: the file stream of a log that is only ever appended to, and the local time
// its lines are stamped with.
//
// On POSIX the file is created rw-rw---- (whatever the umask) and written in binary;
// on Windows it is opened with mode "a+" in text mode, shared with every other program,
// so that each line feed written is stored as carriage return and line feed. The caller
// owns the stream and closes it with fclose. Stateless; any thread may call.
#pragma once

#include <cstdio>
#include <string>

namespace quovara {

// The separator between a folder and a file name in paths of this platform.
#ifdef _WIN32
inline constexpr const char* kPathSeparator = "\\";
#else
inline constexpr const char* kPathSeparator = "/";
#endif

// Opens `path` for appending, created when missing; nullptr, with errno set, on failure.
std::FILE* OpenLogStream(const std::string& path);

// A moment of local time, each part as people write it (month 1-12, hour 0-23).
struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The local time now.
LocalTime LocalTimeNow();

}  // namespace quovara
