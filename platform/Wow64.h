// Wow64: the 32-bit-on-64-bit Windows facilities (process detection and file-system
// redirection), looked up at run time, so that a system without them is met as one
// without WOW64. On Windows (Wow64_win32.cpp) the three functions are looked up in
// kernel32 by name on each call; on POSIX (Wow64.cpp), which has one view of the file
// system and the registry, each lookup reports the function as absent and callers go on
// as on a system without it. Stateless; any thread may call (redirection is per thread).
#pragma once

namespace quovara {

class Wow64 {
 public:
  // IsWow64Process for the current process; false when the function is absent or fails.
  static bool IsWow64Process(bool& isWow64);
  // Wow64DisableWow64FsRedirection for the calling thread; false when absent or failing.
  // `old` is for Revert.
  static bool DisableFsRedirection(void*& old);
  // Wow64RevertWow64FsRedirection with the value Disable gave; false when absent or failing.
  static bool RevertFsRedirection(void* old);
};

}  // namespace quovara
