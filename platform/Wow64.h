// Wow64: the 32-bit-on-64-bit Windows facilities (process detection and file-system
// redirection), looked up at run time. This platform has one view of the file system and
// the registry, so each lookup reports the function as absent and callers go on as on a
// system without it. Stateless; any thread may call.
#pragma once

namespace quovara {

class Wow64 {
 public:
  // IsWow64Process for the current process; false when the function is absent.
  static bool IsWow64Process(bool& isWow64);
  // Wow64DisableWow64FsRedirection; false when absent or failing. `old` is for Revert.
  static bool DisableFsRedirection(void*& old);
  // Wow64RevertWow64FsRedirection with the value Disable gave; false when absent.
  static bool RevertFsRedirection(void* old);
};

}  // namespace quovara
