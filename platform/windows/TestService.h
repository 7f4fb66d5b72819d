// TestService: the small service program that PlatformSuite and PanelMachineSuite install
// under a name of their own to stop and start through the service control manager. The
// test program runs as it when started as "PROGRAM.exe service NAME LOG": it reports
// itself running, appends "start" to the file LOG, waits for the stop control, appends
// "stop" and ends. InstalledService installs the running program so for one test.
//
// Test code only. One service per process; the service control manager's threads call it.
#pragma once

#include <windows.h>

#include <string>

namespace quovara {

// The service's command line in PlatformSuite.exe `program` for `name`, logging to `log`.
std::string TestServiceCommandLine(const std::string& program, const std::string& name,
                                   const std::string& log);

// Runs the service `name` (StartServiceCtrlDispatcherA) until it is stopped; the exit
// status, 0 when the dispatcher ran.
int RunTestService(const std::string& name, const std::string& log);

// The running program installed as the test service `name` (CreateServiceA, demand
// start), logging to `log`; a service of that name a failed run left is removed first.
// The object stops and removes it again.
class InstalledService {
 public:
  InstalledService(const std::string& name, const std::string& log);
  ~InstalledService();
  InstalledService(const InstalledService&) = delete;
  InstalledService& operator=(const InstalledService&) = delete;

  bool IsInstalled() const { return service_ != nullptr; }

  // Whether the service reaches `state` (QueryServiceStatus) within ten seconds.
  bool Reaches(DWORD state) const;

 private:
  void Remove();

  std::string name_;
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

}  // namespace quovara
