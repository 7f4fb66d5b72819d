// Process on Windows: the program's own path (GetModuleFileNameA, at most MAX_PATH bytes),
// starting a program (CreateProcessA of one command line, no separate application name,
// no handle inheritance, no creation flags, this process's environment and folder, default
// start-up information) and ending at once (ExitProcess).
#include <windows.h>

#include <cstdio>

#include "platform/Process.h"

namespace quovara {
namespace {

// `argv` as one command line: each argument that holds a space (or is empty) in double
// quotes, as PathQuoteSpacesA quotes a path. The panel's arguments hold no double quote of
// their own, so none is escaped.
std::string CommandLineOf(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += ' ';
    const bool quote = arg.empty() || arg.find(' ') != std::string::npos;
    line += quote ? "\"" + arg + "\"" : arg;
  }
  return line;
}

}  // namespace

std::string Process::OwnPath() {
  char buffer[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  return std::string(buffer, length);
}

bool Process::Start(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  std::string line = CommandLineOf(argv);  // CreateProcessA may write into its command line
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return false;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
}

void Process::End(int code) {
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace quovara
