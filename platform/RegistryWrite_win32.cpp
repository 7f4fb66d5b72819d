// Registry on Windows: the writes, RegCreateKeyExA and RegSetValueExA (REG_SZ, the whole
// text and its terminating zero), and RegDeleteValueA, on HKEY_LOCAL_MACHINE in the view
// asked for (KEY_WOW64_64KEY for the 64-bit one). The panel mirrors the installation's
// values into the 64-bit view with SetText; the filter links none of this.
#include <windows.h>

#include "platform/Registry.h"

namespace quovara {

int Registry::SetText(const std::string& keyPath, const std::string& name, const std::string& value,
                      View view) {
  REGSAM rights = KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
  if (view == View::k64) rights |= KEY_WOW64_64KEY;
  HKEY key = nullptr;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, rights, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return static_cast<int>(result);
  result =
      RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return static_cast<int>(result);
}

int Registry::DeleteValue(const std::string& keyPath, const std::string& name) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE, &key);
  if (result == ERROR_FILE_NOT_FOUND) return 0;
  if (result != ERROR_SUCCESS) return static_cast<int>(result);
  result = RegDeleteValueA(key, name.c_str());
  RegCloseKey(key);
  return result == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(result);
}

}  // namespace quovara
