// Process: the stand-in for the Windows process calls the control panel makes: its own
// program path (GetModuleFileNameA; /proc/self/exe here), starting a program
// (CreateProcessA; posix_spawn here) and ending the process at once (ExitProcess); and
// running a helper program to its end with its output read back (the service manager's
// and the web server's own tools).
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

  // Which of a program's streams Run reads back.
  enum class Streams { kOutput, kOutputAndErrors };

  // Runs argv[0] (looked up in PATH when it holds no "/") with the further arguments to
  // its end, standard input on /dev/null, never through a shell. Its standard output (and
  // its standard error, for kOutputAndErrors) goes to *output when given; what is not
  // read goes to /dev/null. Returns its exit status, or -1 when it could not run or was
  // ended by a signal.
  static int Run(const std::vector<std::string>& argv, std::string* output,
                 Streams streams = Streams::kOutput);
};

}  // namespace quovara
