#include "panel/logic/SystemActions.h"

#include <thread>

#include "platform/Process.h"

namespace quovara {

std::unique_ptr<IISEditor> SystemActions::NewEditor(MessageSink& messages, int isWow64) {
  return std::make_unique<IISEditor>(messages, isWow64);
}

void SystemActions::EndProcess(int code) { Process::End(code); }

bool SystemActions::StartProcess(const std::vector<std::string>& argv) {
  return Process::Start(argv);
}

std::string SystemActions::ProgramPath() { return Process::OwnPath(); }

void SystemActions::Pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

}  // namespace quovara
