/*
 * Launches other programs with posix_spawn from an argument list, so no shell interprets the
 * arguments, and also finds or ends the current process. Start returns once the program is
 * launched, while Run stays with it: it redirects the standard streams, drains the output pipe and
 * then collects the exit status. No state is kept between calls.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
  // These pointers borrow the strings in argv, which must stay unchanged until the spawn call
  // returns; the null added below ends the list.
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
  // _Exit does not flush stdio buffers, so buffered output would be lost without this.
  std::fflush(nullptr);
  std::_Exit(code);
}

int Process::Run(const std::vector<std::string>& argv, std::string* output, Streams streams) {
  if (argv.empty() || argv[0].empty()) return -1;
  int pipeFds[2] = {-1, -1};
  if (output != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output != nullptr)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (output != nullptr && streams == Streams::kOutputAndErrors)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    // The parent's write end must go first: while it is open, read never reports end of file.
    close(pipeFds[1]);
    char buffer[512];
    ssize_t n;
    // Reading to the end before waitpid matters, as a child that fills the pipe would block and
    // never exit.
    while (rc == 0 &&
           ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
      if (n > 0) output->append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // An exit code of 3 returns 3; death by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quovara
