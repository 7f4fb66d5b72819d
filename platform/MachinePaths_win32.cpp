// MachinePaths on Windows: the machine's own system folder (GetSystemDirectoryA), which a
// 32-bit program under WOW64 reaches only with file-system redirection turned off (Wow64),
// as SysWOW64 stands in for it otherwise. The root folder, the registry store and
// UnderRoot belong to the POSIX stand-ins and have no Windows side.
#include <windows.h>

#include "platform/MachinePaths.h"

namespace quovara {

std::string MachinePaths::SystemFolder() {
  char buffer[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryA(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return "";
  return std::string(buffer, length);
}

std::string MachinePaths::ApplicationHostConfig() {
  return SystemFolder() + "\\inetsrv\\config\\ApplicationHost.config";
}

}  // namespace quovara
