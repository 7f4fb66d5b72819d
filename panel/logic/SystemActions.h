// SystemActions: what the control panel does to the machine beyond its configuration
// file: the web server's registration and restart, and ending and starting processes.
//
// The base class does the real thing but for the restart, which shows a window of the
// toolkit's (QtSystemActions); tests derive from it and replace what they must not do
// for real (restarting a service, ending the test program, starting a process). The
// application owns the one object of a run; GUI thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "iis/IISEditor.h"
#include "iis/MessageSink.h"

namespace quovara {

class SystemActions {
 public:
  virtual ~SystemActions() = default;

  // A fresh IISEditor for one user action, showing its messages through `messages`.
  virtual std::unique_ptr<IISEditor> NewEditor(MessageSink& messages, int isWow64);

  // Stops and starts the web service with the "Restarting IIS" progress window shown;
  // true when it was restarted.
  virtual bool RestartWebServer() = 0;

  // Ends the process at once with exit code `code`, without the window's close sequence.
  virtual void EndProcess(int code);

  // Starts `argv` (the program, then its arguments) as a new process with this process's
  // environment and folder; true when it started.
  virtual bool StartProcess(const std::vector<std::string>& argv);

  // The path of this program.
  virtual std::string ProgramPath();

  // Waits `time` on this thread (the relaunch's wait for the restart mutex pauses so
  // between its tries).
  virtual void Pause(std::chrono::milliseconds time);
};

}  // namespace quovara
