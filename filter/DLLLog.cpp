// DLL: the filter's log, its ordinary and detailed lines (see DLL.h). The file is opened
// at start-up and closed at shut-down (DLL.cpp); here each line is formatted and written.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "filter/DLL.h"
#include "filter/FilterText.h"
#include "platform/LogStream.h"

namespace quovara {

void DLL::WriteLog(std::string message) {
  if (!logOpen) return;
  const LocalTime now = LocalTimeNow();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  // "[%s] %s\n" built whole (the message up to a zero byte, as %s reads it) and handed
  // to the stream in one write: its lock keeps the line whole among threads, and the
  // file's append mode among processes.
  const size_t length = strnlen(message.c_str(), message.size());
  std::string line;
  line.reserve(length + std::strlen(stamp) + 4);
  line.append("[").append(stamp).append("] ").append(message, 0, length).append("\n");
  std::fwrite(line.data(), 1, line.size(), logFile);
}

void DLL::WriteDebugLog(std::string message) {
  if (detailLog) WriteLog(std::move(message));
}

void DLL::WriteTrace(std::initializer_list<std::string_view> parts) {
  std::string message;
  bool fixed = true;
  for (std::string_view part : parts) {
    // The first part is the message's own text; the values after it come from the
    // request or the database and must not break the line.
    message += fixed ? std::string(part) : text::EscapeLineBreaks(part);
    fixed = false;
  }
  WriteDebugLog(std::move(message));
}

}  // namespace quovara
