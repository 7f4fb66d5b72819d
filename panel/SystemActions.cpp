/*
 * Forwards the panel's machine actions to the process, thread and web server code, and returns
 * their results unchanged.
 */
#include "panel/SystemActions.h"

#include <thread>

#include "iis/RestartWebServer.h"
#include "panel/DialogIISRestart.h"
#include "platform/Process.h"

namespace quovara {

std::unique_ptr<IISEditor> SystemActions::NewEditor(MessageSink& messages, int isWow64) {
  return std::make_unique<IISEditor>(messages, isWow64);
}

bool SystemActions::RestartWebServer() {
  DialogIISRestart window(mainWindow_);
  return quovara::RestartWebServer(window);
}

void SystemActions::EndProcess(int code) { Process::End(code); }

bool SystemActions::StartProcess(const std::vector<std::string>& argv) {
  return Process::Start(argv);
}

std::string SystemActions::ProgramPath() { return Process::OwnPath(); }

// Blocks the calling thread, so nothing else on that thread runs until the time is up.
void SystemActions::Pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

}  // namespace quovara
