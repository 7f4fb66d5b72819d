// ServiceManager: stops and starts a named system service, as the Windows service control
// manager does for the web server restart.
//
// The calls keep the control manager's meaning: Stop is a request that a running service
// accepts (it fails when the service is missing or not running, and does not wait for the
// service to end); Start fails when the service is missing, still running or still
// stopping, and otherwise returns once the start has succeeded or failed. Reload asks the
// manager to have a running service take up its configuration again, where the manager
// runs that very process as the service and can reload it (systemd); elsewhere it fails
// and the caller signals the process itself. System() drives
// this machine's real service manager: on POSIX (ServiceManager.cpp) systemctl where
// systemd runs, else service; on Windows (ServiceManager_win32.cpp) the service control
// manager itself. Tests give the restart a scripted implementation instead. One thread
// uses an object at a time.
#pragma once

#include <memory>
#include <string>

namespace quovara {

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Asks the service to stop; true when the stop request was accepted.
  virtual bool Stop(const std::string& name) = 0;
  // Starts the service with no arguments; true when the start succeeded.
  virtual bool Start(const std::string& name) = 0;
  // Reloads the service, which must be active with `mainPid` as its main process; true
  // when the reload request succeeded. False, with nothing done, where the manager has no
  // such service or no reload (SysV scripts, the Windows service control manager).
  virtual bool Reload(const std::string& /*name*/, long /*mainPid*/) { return false; }

  // This machine's service manager. On POSIX names must look like a unit name (no "/", no
  // leading "-", not empty); others fail both calls without running anything.
  static std::unique_ptr<ServiceManager> System();
};

}  // namespace quovara
