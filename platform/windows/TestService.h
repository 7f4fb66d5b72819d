// TestService: the small service program that PlatformSuite installs under a test name
// to stop and start through the service control manager. PlatformSuite.exe runs as it
// when started as "PlatformSuite.exe service NAME LOG": it reports itself running,
// appends "start" to the file LOG, waits for the stop control, appends "stop" and ends.
//
// Test code only. One service per process; the service control manager's threads call it.
#pragma once

#include <string>

namespace quovara {

// The service's command line in PlatformSuite.exe `program` for `name`, logging to `log`.
std::string TestServiceCommandLine(const std::string& program, const std::string& name,
                                   const std::string& log);

// Runs the service `name` (StartServiceCtrlDispatcherA) until it is stopped; the exit
// status, 0 when the dispatcher ran.
int RunTestService(const std::string& name, const std::string& log);

}  // namespace quovara
