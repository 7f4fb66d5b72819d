// SharedLibrary on Windows: LoadLibraryA, GetProcAddress and FreeLibrary (see
// SharedLibrary.h).
#include <windows.h>

#include "platform/SharedLibrary.h"

namespace quovara {

SharedLibrary::~SharedLibrary() { Close(); }

bool SharedLibrary::Open(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    if (error) *error = path + ": LoadLibraryA failed, error " + std::to_string(GetLastError());
    return false;
  }
  handle_ = module;
  path_ = path;
  return true;
}

// Through void*: GetProcAddress gives every export one function type.
void* SharedLibrary::Find(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool SharedLibrary::Close() {
  if (handle_ == nullptr) return false;
  FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  // The DLL is gone when the process no longer has a module of that path.
  return GetModuleHandleA(path_.c_str()) == nullptr;
}

}  // namespace quovara
