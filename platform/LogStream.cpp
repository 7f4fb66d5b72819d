// LogStream on POSIX: open with an explicit mode, fdopen, localtime_r.
#include "platform/LogStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace quovara {

std::FILE* OpenLogStream(const std::string& path) {
  // Created with an explicit mode, as a daemonised web server runs with umask 0: never
  // world-writable or world-readable. The group bits stay rw because, under the log
  // folder's default ACL, they become the mask that the web server account's entry needs.
  constexpr mode_t kLogFileMode = 0660;  // rw-rw----
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "a+");
  if (stream == nullptr) ::close(fd);
  return stream;
}

LocalTime LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  LocalTime time;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  return time;
}

}  // namespace quovara
