// Process: the stand-in for the Windows process calls the control panel makes: its own
// program path (GetModuleFileNameA; /proc/self/exe here), starting a program
// (CreateProcessA; posix_spawn here) and ending the process at once (ExitProcess).
// Stateless; any thread may call.
#pragma once

#include <string>
#include <vector>

namespace quovara {

class Process {
 public:
  // The full path of the running program; empty when it cannot be read.
  static std::string OwnPath();

  // Starts argv[0] with the further arguments, this process's environment and current
  // folder, inheriting no descriptors beyond the standard three; true when it started.
  static bool Start(const std::vector<std::string>& argv);

  // Ends this process at once with `code`: no destructors, no exit handlers; standard
  // output and error are flushed first.
  [[noreturn]] static void End(int code);
};

}  // namespace quovara
