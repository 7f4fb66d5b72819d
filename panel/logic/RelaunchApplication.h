// RelaunchApplication: starts a new instance of the control panel after a restore, so
// that it shows the restored configuration, while a named mutex keeps two relaunches from
// running at once.
//
// Run takes the restart mutex and keeps it until this object goes (in the panel: until
// the process ends, right after). When another process holds it, Run waits until that
// one has ended, starts nothing and returns kGaveWay. The mutex's lock file lies in a
// folder every local user may write to, so any of them can hold it: the wait lasts at
// most kWaitLimit (then kLockHeld, starting nothing), pausing kWaitStep through
// SystemActions::Pause between its tries. The new instance gets "--Restart", which its
// start-up ignores.
//
// Owned by the Backup/Restore page; GUI thread only.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "panel/logic/SystemActions.h"
#include "platform/NamedMutex.h"

namespace quovara {

class RelaunchApplication {
 public:
  static constexpr const char* kMutexName = "YOUR_RESTART-MUTEX_NAME";
  static constexpr const char* kRestartArgument = "--Restart";
  // How long Run waits for another holder of the mutex, and the pause between its tries.
  static constexpr std::chrono::milliseconds kWaitLimit{10000};
  static constexpr std::chrono::milliseconds kWaitStep{100};

  // What Run did.
  enum class Result {
    kStarted,      // the new instance started
    kStartFailed,  // the mutex was taken, but the new instance did not start
    kGaveWay,      // another relaunch held the mutex and ended; nothing started
    kLockHeld,     // another process held the mutex for all of kWaitLimit; nothing started
    kNoMutex,      // the mutex could not be opened or tried; nothing started
  };

  // Starts processes and pauses through `system`, which must outlive this object.
  explicit RelaunchApplication(SystemActions& system) : system_(system) {}

  // Takes the mutex and starts the new instance. A second Run of one object finds its
  // own mutex and starts nothing (kGaveWay).
  Result Run();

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
  // Waits, at most kWaitLimit, for the other holder of the open mutex to let it go.
  Result WaitForOtherRelaunch();

  SystemActions& system_;
  NamedMutex mutex_;
  std::string commandLine_;
};

}  // namespace quovara
