#include "panel/RelaunchApplication.h"

namespace quovara {

bool RelaunchApplication::Run() {
  // A second Run of the same object finds its own mutex, as a thread re-entering a
  // mutex it owns: it starts nothing.
  if (mutex_.Owned()) return false;
  switch (mutex_.Create(kMutexName)) {
    case NamedMutex::Created::kOwned:
      break;
    case NamedMutex::Created::kAlreadyExists:
      // Another relaunch is under way: wait for its process to end, then give way.
      mutex_.Wait();
      mutex_.Close();
      return false;
    case NamedMutex::Created::kFailed:
      return false;
  }
  const std::string path = system_.ProgramPath();
  commandLine_ = CommandLine(path);
  return system_.StartProcess(Arguments(path));
}

std::string RelaunchApplication::CommandLine(const std::string& programPath) {
  const bool quote = programPath.find(' ') != std::string::npos;
  return (quote ? "\"" + programPath + "\"" : programPath) + " " + kRestartArgument;
}

std::vector<std::string> RelaunchApplication::Arguments(const std::string& programPath) {
  return {programPath, kRestartArgument};
}

}  // namespace quovara
