#include "panel/logic/RelaunchApplication.h"

namespace quovara {

RelaunchApplication::Result RelaunchApplication::Run() {
  // A second Run of the same object finds its own mutex, as a thread re-entering a
  // mutex it owns: it starts nothing.
  if (mutex_.Owned()) return Result::kGaveWay;
  switch (mutex_.Create(kMutexName)) {
    case NamedMutex::Created::kOwned:
      break;
    case NamedMutex::Created::kAlreadyExists: {
      // Another relaunch is under way: wait for its process to end, then give way.
      const Result result = WaitForOtherRelaunch();
      mutex_.Close();
      return result;
    }
    case NamedMutex::Created::kFailed:
      return Result::kNoMutex;
  }
  const std::string path = system_.ProgramPath();
  commandLine_ = CommandLine(path);
  return system_.StartProcess(Arguments(path)) ? Result::kStarted : Result::kStartFailed;
}

RelaunchApplication::Result RelaunchApplication::WaitForOtherRelaunch() {
  for (std::chrono::milliseconds waited{0};; waited += kWaitStep) {
    switch (mutex_.TryWait()) {
      case NamedMutex::Tried::kOwned:
        return Result::kGaveWay;
      case NamedMutex::Tried::kFailed:
        return Result::kNoMutex;
      case NamedMutex::Tried::kBusy:
        break;
    }
    if (waited >= kWaitLimit) return Result::kLockHeld;
    system_.Pause(kWaitStep);
  }
}

std::string RelaunchApplication::CommandLine(const std::string& programPath) {
  const bool quote = programPath.find(' ') != std::string::npos;
  return (quote ? "\"" + programPath + "\"" : programPath) + " " + kRestartArgument;
}

std::vector<std::string> RelaunchApplication::Arguments(const std::string& programPath) {
  return {programPath, kRestartArgument};
}

}  // namespace quovara
