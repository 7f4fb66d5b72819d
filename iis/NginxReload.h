// NginxReload: nginx's graceful restart, which keeps it answering: the configuration test
// with the running master's own options, then the reload, then the wait until the old
// worker processes have gone.
//
// The master is the process of the pid file given. The test is "nginx -t -q" with the
// options that master was started with (NginxMaster), so a configuration that does not
// pass leaves nginx running untouched, its workers and all. The reload goes through the
// service manager where it runs that master as the service (systemd), else it is SIGHUP
// to the master: either way the master keeps its pid and listening sockets, starts new
// workers on the new configuration and lets the old ones finish their requests. The wait
// for them is bounded by the time limit given. Blocks the calling thread; one thread.
#pragma once

#include <chrono>
#include <string>

#include "platform/ServiceManager.h"

namespace quovara {

enum class NginxReloadResult {
  kReloaded,      // new workers run the new configuration (old ones gone, or finishing
                  // their last requests when the time limit passed)
  kNotRunning,    // no nginx master runs under the pid file
  kTestFailed,    // the configuration test failed; nginx runs on as it was
  kNotSignalled,  // neither the service manager nor a signal could reach the master
  kNotTakenUp,    // the master started no new workers within the limit, or ended
};

// Where the master is and what the reload may take.
struct NginxReloadTarget {
  std::string serviceName;                 // the service manager's name for nginx
  std::string pidFile;                     // the master's pid file
  std::chrono::milliseconds limit{10000};  // the longest wait for the old workers to go
};

// Runs the test, the reload and the wait. For every result but kReloaded and
// kNotRunning, *message says what happened, with nginx's own output for kTestFailed.
NginxReloadResult ReloadNginx(ServiceManager& services, const NginxReloadTarget& target,
                              std::string* message);

}  // namespace quovara
