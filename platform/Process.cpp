/*
 * Wraps reading /proc/self/exe, posix_spawn and _Exit as three separate calls that share no state,
 * so none of them has to run before another.
 */
#include "platform/Process.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace quovara {

std::string Process::OwnPath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

bool Process::Start(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  // posix_spawn wants char* but does not write to the strings. The pointers borrow from argv,
  // which outlives the call.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The new program gets no handle of ours: every descriptor above the standard three
  // is closed in the child.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool started = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  pid_t child = 0;
  started = started && posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

void Process::End(int code) {
  // _Exit leaves stdio buffers unwritten, so the flush has to come first.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace quovara
