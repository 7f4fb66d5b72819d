// ChildProcess: fork and exec with a parent-death signal, line reads with a timeout.
#include "tests/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// Starts a child on a fork and exec, with a pipe as its standard output if asked, and follows it
// to its end. ReadLine takes text from the pipe into pending_ and hands it out line by line.
// Running reaps the child once it has exited, moving its wait status into status_ and setting pid_
// to -1; Stop relies on this to know whether a kill is still needed. Run goes through the whole
// cycle, but reads the pipe directly and leaves pending_ unused.
extern char** environ;

namespace quovara::testing {
namespace {

// The pointers lead into the strings of texts, so texts must stay alive and unchanged until execve
// has used them. The null at the end is how execve finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The test's environment with the NAME=value settings replacing or adding entries.
std::vector<std::string> Environment(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Whole names are compared: the setting PATH=/x drops PATH=/usr/bin but keeps PATH_INFO=y.
    for (const std::string& s : settings) replaced |= s.substr(0, s.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

}  // namespace

ChildProcess::~ChildProcess() { Stop(SIGTERM, 10000); }

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         bool captureOutput, std::string* error) {
  int pipeFds[2] = {-1, -1};
  if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  // Built before the fork because the child of a threaded process may not allocate memory: another
  // thread could have held the heap lock when it was copied.
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = Environment(env);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(envs);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the parent died before prctl took effect, no signal would ever come; a changed parent id
    // shows that case.
    if (getppid() != parent) _exit(127);
    // The copy made by dup2 lacks the close-on-exec flag, so it survives execve while both
    // original pipe ends close.
    if (captureOutput) dup2(pipeFds[1], STDOUT_FILENO);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  if (captureOutput) {
    // While the parent held this write end, reading would never report the end of the output.
    close(pipeFds[1]);
    out_ = pipeFds[0];
  }
  status_ = -1;
  return true;
}

bool ChildProcess::ReadLine(std::string* line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    size_t eol = pending_.find('\n');
    if (eol != std::string::npos) {
      *line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Text already in pending_ is searched first, so a timeout of 0 still returns a buffered line.
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof(buf));
    if (n <= 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  status_ = status;
  pid_ = -1;
  return false;
}

int ChildProcess::Stop(int sig, int timeoutMs) {
  if (pid_ > 0) {
    kill(pid_, sig);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Running reaps the child as soon as it exits, so pid_ is above 0 after the loop only if time
    // ran out.
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = -1;
      pid_ = -1;
    }
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
  return status_;
}

int ChildProcess::Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      std::string* output, int timeoutMs) {
  ChildProcess child;
  std::string error;
  // The shell takes the first argument after the script as $0, here the program, and the rest as
  // $@. Because of exec the program keeps the shell's process id, so signals and the wait status
  // are its own.
  std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
  args.insert(args.end(), argv.begin(), argv.end());
  if (!child.Start(args, env, true, &error)) {
    *output = error;
    return -1;
  }
  output->clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{child.out_, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      ssize_t n = read(child.out_, buf, sizeof(buf));
      if (n <= 0) break;
      output->append(buf, static_cast<size_t>(n));
    }
  }
  // Output closed: give the child a moment to exit on its own before it is killed.
  const auto exitDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (child.Running() && std::chrono::steady_clock::now() < exitDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int status = child.Stop(SIGKILL, 10000);
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace quovara::testing
