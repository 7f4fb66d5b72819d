// MachineFacts: what the Windows test programs ask of the machine they run on, to know what
// to expect of the code under test: whether Windows is 64-bit, whether this build runs
// under WOW64, and where the system folders are. Test code only; stateless.
#pragma once

#include <windows.h>

#include <string>

namespace quovara {

// Whether Windows itself is 64-bit, whatever this program's build.
inline bool WindowsIs64Bit() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

// A 32-bit build on 64-bit Windows runs under WOW64.
inline bool ExpectWow64() { return sizeof(void*) == 4 && WindowsIs64Bit(); }

inline std::string SystemFolder() {
  char buffer[MAX_PATH] = {};
  GetSystemDirectoryA(buffer, MAX_PATH);
  return buffer;
}

inline std::string SystemWow64Folder() {
  char buffer[MAX_PATH] = {};
  if (GetSystemWow64DirectoryA(buffer, MAX_PATH) == 0) return "";
  return buffer;
}

inline bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quovara
