// FilterStrings on Windows: LoadStringA from the string table of the filter library's own
// resources (QuovaraFilter.rc).
#include <windows.h>

#include "filter/FilterStrings.h"

namespace quovara {

namespace {

// The module this code is linked into: the filter DLL, not the program that loaded it.
HMODULE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

}  // namespace

size_t LoadFilterString(unsigned id, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  const int length = LoadStringA(OwnModule(), id, buffer, static_cast<int>(size));
  return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace quovara
