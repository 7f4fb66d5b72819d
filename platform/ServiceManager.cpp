// ServiceManager: the system implementation over systemctl (systemd) or service (SysV).
//
// The tools are started with posix_spawnp and an argument vector, never through a shell,
// so a service name is only ever one argument.
#include "platform/ServiceManager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// Stops and starts services by running the command-line tools of the service manager this machine
// uses. System picks the implementation; each of its calls then checks the name, asks the tool for
// the current state and issues the request only if that state permits it. Every tool goes through
// Run, which waits for it and reduces the outcome to an exit status.
extern char** environ;

namespace quovara {
namespace {

// Runs argv with standard input and error on /dev/null; its standard output goes to
// `output` when given, else to /dev/null. Returns the exit status, or -1.
int Run(const std::vector<std::string>& args, std::string* output) {
  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the started tool; the copy dup2 puts on descriptor 1
  // does not inherit the flag.
  if (output != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (output != nullptr)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    // With the parent's write end still open, read would never report the end. Draining comes
    // before waitpid because a tool blocked on a full pipe would never exit.
    close(pipeFds[1]);
    char buffer[512];
    ssize_t n;
    while (rc == 0 &&
           ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
      if (n > 0) output->append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A leading '-' could pass for an option, as service is run without "--", and a '/' could lead out
// of /etc/init.d. The unsigned cast keeps bytes from 0x80 up from counting as control characters.
bool IsValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.front() == '-') return false;
  for (char c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// The value of "KEY=" in systemctl show output, or empty.
std::string ShowValue(const std::string& output, const std::string& key) {
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    // In "LoadState=loaded\nActiveState=active\n" the second line starts at 17, so ActiveState
    // yields the 6 characters from 29.
    if (output.compare(pos, key.size() + 1, key + "=") == 0)
      return output.substr(pos + key.size() + 1, end - pos - key.size() - 1);
    pos = end + 1;
  }
  return "";
}

class SystemdServices : public ServiceManager {
 public:
  bool Stop(const std::string& name) override {
    std::string state;
    if (!IsValidServiceName(name) || !Query(name, state)) return false;
    if (state != "active" && state != "reloading") return false;
    return Run({"systemctl", "stop", "--no-block", "--", name}, nullptr) == 0;
  }

  bool Start(const std::string& name) override {
    std::string state;
    if (!IsValidServiceName(name) || !Query(name, state)) return false;
    // States such as "inactive" and "failed" pass on to the start.
    if (state == "active" || state == "reloading" || state == "activating" ||
        state == "deactivating")
      return false;
    return Run({"systemctl", "start", "--", name}, nullptr) == 0;
  }

 private:
  // The unit's active state; false when the unit does not exist.
  static bool Query(const std::string& name, std::string& state) {
    std::string output;
    if (Run({"systemctl", "show", "--property=LoadState,ActiveState", "--", name}, &output) != 0)
      return false;
    state = ShowValue(output, "ActiveState");
    std::string load = ShowValue(output, "LoadState");
    // systemctl show can exit with 0 for a unit it cannot find, so LoadState decides.
    return !load.empty() && load != "not-found";
  }
};

class SysvServices : public ServiceManager {
 public:
  bool Stop(const std::string& name) override {
    // An exit status of 0 from "status" counts as running; Start uses the same test reversed.
    if (!Exists(name) || Run({"service", name, "status"}, nullptr) != 0) return false;
    return Run({"service", name, "stop"}, nullptr) == 0;
  }

  bool Start(const std::string& name) override {
    if (!Exists(name) || Run({"service", name, "status"}, nullptr) == 0) return false;
    return Run({"service", name, "start"}, nullptr) == 0;
  }

 private:
  static bool Exists(const std::string& name) {
    struct stat st {};
    return IsValidServiceName(name) && stat(("/etc/init.d/" + name).c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
  }
};

}  // namespace

std::unique_ptr<ServiceManager> ServiceManager::System() {
  // This directory exists only while systemd runs as the init system, so merely having systemctl
  // installed does not select it.
  struct stat st {};
  if (lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode))
    return std::make_unique<SystemdServices>();
  return std::make_unique<SysvServices>();
}

}  // namespace quovara
