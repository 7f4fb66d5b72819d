// SharedLibrary on POSIX: dlopen, dlsym and dlclose (see SharedLibrary.h).
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace quovara {

SharedLibrary::~SharedLibrary() { Close(); }

bool SharedLibrary::Open(const std::string& path, std::string* error) {
  // RTLD_LOCAL keeps the library's own symbols out of the host's namespace, as a DLL's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error) *error = dlerror();
    return false;
  }
  handle_ = handle;
  path_ = path;
  return true;
}

void* SharedLibrary::Find(const char* name) const { return dlsym(handle_, name); }

bool SharedLibrary::Close() {
  if (handle_ == nullptr) return false;
  dlclose(handle_);
  handle_ = nullptr;
  // The library is gone when asking for it without loading finds nothing.
  void* still = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still == nullptr) return true;
  dlclose(still);
  return false;
}

}  // namespace quovara
