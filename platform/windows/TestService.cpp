// TestService: one service in its own process, its state reported to the control manager.
#include "platform/windows/TestService.h"

#include <windows.h>

#include <cstdio>

namespace quovara {
namespace {

// The one service of the process: what its main function and control handler share.
struct Service {
  std::string name;
  std::string log;
  SERVICE_STATUS_HANDLE status = nullptr;
  HANDLE stopped = nullptr;
};

Service service;

void Report(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(service.status, &status);
}

void Append(const char* line) {
  if (FILE* file = std::fopen(service.log.c_str(), "ab")) {
    std::fprintf(file, "%s\n", line);
    std::fclose(file);
  }
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  if (control != SERVICE_CONTROL_STOP) return NO_ERROR;
  Report(SERVICE_STOP_PENDING);
  SetEvent(service.stopped);
  return NO_ERROR;
}

void WINAPI Main(DWORD, char**) {
  service.status = RegisterServiceCtrlHandlerExA(service.name.c_str(), Control, nullptr);
  if (service.status == nullptr) return;
  service.stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Append("start");
  Report(SERVICE_RUNNING);
  WaitForSingleObject(service.stopped, INFINITE);
  Append("stop");
  CloseHandle(service.stopped);
  Report(SERVICE_STOPPED);
}

}  // namespace

std::string TestServiceCommandLine(const std::string& program, const std::string& name,
                                   const std::string& log) {
  return "\"" + program + "\" service " + name + " \"" + log + "\"";
}

int RunTestService(const std::string& name, const std::string& log) {
  service.name = name;
  service.log = log;
  SERVICE_TABLE_ENTRYA table[] = {{service.name.data(), Main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

}  // namespace quovara
