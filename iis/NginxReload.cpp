// NginxReload: test, reload, wait.
#include "iis/NginxReload.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "iis/NginxMaster.h"
#include "platform/Process.h"

namespace quovara {
namespace {

// Replaces the workers of a running nginx without stopping its master. ReloadNginx finds the
// master, tests its configuration, notes its children, asks for the reload and polls until those
// children have given way to others. A step that fails ends the sequence with a result of its own.
// The children must be listed before the request goes out, because the wait knows new processes
// only by their absence from that list.
constexpr std::chrono::milliseconds kPollInterval{20};

// Equality covers pid and start time, so a new worker that was given an old worker's pid still
// counts as new.
bool Contains(const std::vector<ProcessIdentity>& set, const ProcessIdentity& process) {
  return std::find(set.begin(), set.end(), process) != set.end();
}

// "nginx -t -q" on the master's configuration; true when it passes, else nginx's output.
bool TestConfiguration(const NginxMaster& master, std::string* message) {
  std::string output;
  if (Process::Run(master.TestCommand(), &output, Process::Streams::kOutputAndErrors) == 0)
    return true;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  *message =
      "The nginx configuration test failed, so nginx was not reloaded and runs on "
      "unchanged:\n" +
      output;
  return false;
}

// True means only that the request went out; whether nginx took it up is decided by the wait.
// SIGHUP is nginx's own signal for a reload.
bool SendReload(ServiceManager& services, const NginxReloadTarget& target,
                const NginxMaster& master, std::string* message) {
  if (services.Reload(target.serviceName, master.pid())) return true;
  if (kill(master.pid(), SIGHUP) == 0) return true;
  *message = "Cannot signal the nginx master process (pid " + std::to_string(master.pid()) +
             ") to reload: " + std::strerror(errno);
  return false;
}

// Waits until no old worker remains and a new one runs, or the limit passes; true when
// new workers run by then.
bool WaitForNewWorkers(const NginxMaster& master, const std::vector<ProcessIdentity>& old,
                       std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool renewed = false;
  for (;;) {
    const std::vector<ProcessIdentity> now = master.Children();
    const bool oldRemain =
        std::any_of(now.begin(), now.end(), [&](const auto& p) { return Contains(old, p); });
    // Set afresh on each pass: if the master ends, Children returns nothing, this falls back to
    // false and the loop runs to the deadline.
    renewed = std::any_of(now.begin(), now.end(), [&](const auto& p) { return !Contains(old, p); });
    // The limit is tested after the look at the children, so even a limit of 0 gets one look.
    if ((renewed && !oldRemain) || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  return renewed && master.Running();
}

}  // namespace

NginxReloadResult ReloadNginx(ServiceManager& services, const NginxReloadTarget& target,
                              std::string* message) {
  NginxMaster master;
  if (!NginxMaster::Find(target.pidFile, &master)) return NginxReloadResult::kNotRunning;
  if (!TestConfiguration(master, message)) return NginxReloadResult::kTestFailed;
  const std::vector<ProcessIdentity> old = master.Children();
  if (!SendReload(services, target, master, message)) return NginxReloadResult::kNotSignalled;
  if (WaitForNewWorkers(master, old, target.limit)) return NginxReloadResult::kReloaded;
  *message = "nginx started no new worker processes within " +
             std::to_string(target.limit.count() / 1000) +
             " s, so it runs on with its old configuration; its error log says why.";
  return NginxReloadResult::kNotTakenUp;
}

}  // namespace quovara
