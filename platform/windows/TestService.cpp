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

InstalledService::InstalledService(const std::string& name, const std::string& log) : name_(name) {
  manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager_ == nullptr) return;
  Remove();  // one a failed run left
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  service_ = CreateServiceA(manager_, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                            SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                            TestServiceCommandLine(program, name, log).c_str(), nullptr, nullptr,
                            nullptr, nullptr, nullptr);
}

InstalledService::~InstalledService() {
  if (service_ != nullptr) {
    SERVICE_STATUS status{};
    ControlService(service_, SERVICE_CONTROL_STOP, &status);
    Reaches(SERVICE_STOPPED);
    DeleteService(service_);
    CloseServiceHandle(service_);
  }
  if (manager_ != nullptr) CloseServiceHandle(manager_);
}

bool InstalledService::Reaches(DWORD state) const {
  for (int i = 0; i < 200; ++i) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service_, &status)) return false;
    if (status.dwCurrentState == state) return true;
    Sleep(50);
  }
  return false;
}

void InstalledService::Remove() {
  SC_HANDLE old = OpenServiceA(manager_, name_.c_str(), SERVICE_ALL_ACCESS);
  if (old == nullptr) return;
  SERVICE_STATUS status{};
  ControlService(old, SERVICE_CONTROL_STOP, &status);
  DeleteService(old);
  CloseServiceHandle(old);
}

}  // namespace quovara
