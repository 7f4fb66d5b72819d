// RelaunchApplication: starts a new instance of the control panel after a restore, so
// that it shows the restored configuration, while a named mutex keeps two relaunches from
// running at once.
//
// Run takes the restart mutex and keeps it until this object goes (in the panel: until
// the process ends, right after). When another process holds it, Run waits until that
// one has ended, starts nothing and returns false. The new instance gets "--Restart",
// which its start-up ignores.
//
// Owned by the Backup/Restore page; GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "panel/SystemActions.h"
#include "platform/NamedMutex.h"

namespace quovara {

class RelaunchApplication {
 public:
  static constexpr const char* kMutexName = "YOUR_RESTART-MUTEX_NAME";
  static constexpr const char* kRestartArgument = "--Restart";

  // Starts processes through `system`, which must outlive this object.
  explicit RelaunchApplication(SystemActions& system) : system_(system) {}

  // Takes the mutex and starts the new instance; true when it started. False, starting
  // nothing, when another relaunch held the mutex (after waiting for it) or the mutex
  // could not be opened.
  bool Run();

  // The new instance's command line as Windows gives it: the program path, in double
  // quotes when it contains a space, then " --Restart".
  static std::string CommandLine(const std::string& programPath);

  // The same as the argument list a new process starts with here: the program path,
  // then "--Restart" (no quotes: each argument is passed whole).
  static std::vector<std::string> Arguments(const std::string& programPath);

  // The command line of the last start Run made; empty before any.
  const std::string& commandLine() const { return commandLine_; }

  // True while this object holds the restart mutex.
  bool HoldsMutex() const { return mutex_.Owned(); }

 private:
  SystemActions& system_;
  NamedMutex mutex_;
  std::string commandLine_;
};

}  // namespace quovara
