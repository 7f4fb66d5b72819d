// LogStream on Windows: the C run-time's shared text-mode stream, GetLocalTime.
#include <windows.h>
// windows.h first: share.h and the stream functions need its definitions on MinGW-w64.
#include <share.h>

#include "platform/LogStream.h"

namespace quovara {

std::FILE* OpenLogStream(const std::string& path) {
  // "a+" in text mode ("t", whatever the process's default mode), and shared, so that
  // other programs can read and write the file while the filter holds it.
  return _fsopen(path.c_str(), "a+t", _SH_DENYNO);
}

LocalTime LocalTimeNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  LocalTime time;
  time.year = now.wYear;
  time.month = now.wMonth;
  time.day = now.wDay;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  return time;
}

}  // namespace quovara
