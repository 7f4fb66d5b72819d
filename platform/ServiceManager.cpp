// ServiceManager: the system implementation over systemctl (systemd) or service (SysV).
//
// The tools are run through Process::Run with an argument vector, never through a shell,
// so a service name is only ever one argument.
#include "platform/ServiceManager.h"

#include <sys/stat.h>

#include <vector>

#include "platform/Process.h"

namespace quovara {
namespace {

// Controls services by running systemctl or service and taking exit status 0 as success. System
// picks the implementation by whether systemd runs; each operation then checks the name, asks the
// tool for the service's current state and sends its command only if that state allows it. No
// state is kept between calls, so every call asks afresh.
bool IsValidServiceName(const std::string& name) {
  // The service command gets the name without a preceding "--", so a leading dash could pass for
  // an option.
  if (name.empty() || name.size() > 255 || name.front() == '-') return false;
  // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative where char is
  // signed.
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
    // Matching the "=" too stops a longer property name from matching. For "ActiveState=active"
    // the key has 11 characters, so the value starts at 12 and has 18 - 0 - 11 - 1 = 6.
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
    // With --no-block systemctl returns once the stop is queued, without waiting for the unit to
    // end.
    return Process::Run({"systemctl", "stop", "--no-block", "--", name}, nullptr) == 0;
  }

  bool Start(const std::string& name) override {
    std::string state;
    if (!IsValidServiceName(name) || !Query(name, state)) return false;
    // A unit still stopping is refused, so a Start soon after Stop can fail until the unit is
    // down; "inactive" and "failed" go on.
    if (state == "active" || state == "reloading" || state == "activating" ||
        state == "deactivating")
      return false;
    return Process::Run({"systemctl", "start", "--", name}, nullptr) == 0;
  }

  bool Reload(const std::string& name, long mainPid) override {
    std::string state;
    std::string unitPid;
    if (!IsValidServiceName(name) || !Query(name, state, &unitPid)) return false;
    // The process must be the unit's own main one; otherwise the reload would reach a different
    // instance.
    if (state != "active" || unitPid != std::to_string(mainPid)) return false;
    return Process::Run({"systemctl", "reload", "--", name}, nullptr) == 0;
  }

 private:
  // The unit's active state (and its main process, when asked); false when the unit
  // does not exist.
  static bool Query(const std::string& name, std::string& state, std::string* mainPid = nullptr) {
    std::string output;
    // systemctl show can exit with 0 for an unknown unit, hence the LoadState test below.
    if (Process::Run({"systemctl", "show", "--property=LoadState,ActiveState,MainPID", "--", name},
                     &output) != 0)
      return false;
    state = ShowValue(output, "ActiveState");
    if (mainPid != nullptr) *mainPid = ShowValue(output, "MainPID");
    std::string load = ShowValue(output, "LoadState");
    return !load.empty() && load != "not-found";
  }
};

class SysvServices : public ServiceManager {
 public:
  bool Stop(const std::string& name) override {
    // A status exit code of 0 means running; Start tests for the opposite.
    if (!Exists(name) || Process::Run({"service", name, "status"}, nullptr) != 0) return false;
    return Process::Run({"service", name, "stop"}, nullptr) == 0;
  }

  bool Start(const std::string& name) override {
    if (!Exists(name) || Process::Run({"service", name, "status"}, nullptr) == 0) return false;
    return Process::Run({"service", name, "start"}, nullptr) == 0;
  }

 private:
  static bool Exists(const std::string& name) {
    struct stat st {};
    // The name is checked before it becomes part of the path. stat follows links, so a link to a
    // script counts.
    return IsValidServiceName(name) && stat(("/etc/init.d/" + name).c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
  }
};

}  // namespace

std::unique_ptr<ServiceManager> ServiceManager::System() {
  struct stat st {};
  // systemd creates this directory when it runs as the init system; having systemctl installed
  // would not prove that.
  if (lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode))
    return std::make_unique<SystemdServices>();
  return std::make_unique<SysvServices>();
}

}  // namespace quovara
