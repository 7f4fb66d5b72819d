// Registry on Windows: RegOpenKeyExA and RegQueryValueExA on HKEY_LOCAL_MACHINE, by
// default in the registry view of the running program's own bitness (a 32-bit filter in a
// 32-bit web server process reads the 32-bit view), or in the 64-bit one when asked. Only
// the reads; the writes are in RegistryWrite_win32.cpp, which the filter does not link.
#include <windows.h>

#include <cstring>

#include "platform/Registry.h"

namespace quovara {

namespace {

REGSAM ReadRights(Registry::View view) {
  return view == Registry::View::k64 ? KEY_READ | KEY_WOW64_64KEY : KEY_READ;
}

}  // namespace

bool Registry::OpenKey(const std::string& keyPath, View view) {
  open_ = false;
  view_ = view;
  storePath_.clear();
  section_ = keyPath;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, ReadRights(view), &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  open_ = true;
  return true;
}

bool Registry::QueryText(const std::string& name, std::string& text) const {
  text.clear();
  if (!open_) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, section_.c_str(), 0, ReadRights(view_), &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  // A zeroed buffer of kTextBufferSize bytes: at most kTextBufferSize - 1 characters.
  char buffer[kTextBufferSize] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer;
  const LONG result =
      RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  text.assign(buffer, strnlen(buffer, sizeof buffer - 1));
  return true;
}

}  // namespace quovara
