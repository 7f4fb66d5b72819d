// SharedLibrary: the stand-in for LoadLibraryA, GetProcAddress and FreeLibrary. Loads one
// library by path, finds its exports by name and unloads it; the POSIX side is dlopen
// with the library's symbols kept local (as a DLL's), the Win32 side the functions
// themselves.
//
// Owned by its caller (the in-process ISAPI host). An object belongs to one thread while
// it opens or closes; Find may be called from any thread while the library is open.
#pragma once

#include <string>

namespace quovara {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  // Closes the library if still open.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library at `path`; false with the loader's reason in *error.
  bool Open(const std::string& path, std::string* error);
  // The export `name` of the open library; null when absent.
  void* Find(const char* name) const;
  // Unloads the library; true when it has left the process (its destructors ran).
  bool Close();
  // True between a successful Open and Close.
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace quovara
