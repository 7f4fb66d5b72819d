// ServiceManager on Windows: the service control manager of the local machine.
// Stop is OpenSCManagerA and OpenServiceA with all access, then ControlService with
// SERVICE_CONTROL_STOP; Start is StartServiceA with no arguments. Each call opens and
// closes its own handles, and neither waits for the service to reach its new state.
#include <windows.h>

#include "platform/ServiceManager.h"

namespace quovara {
namespace {

// The service `name`, opened with all access, and the manager it came from; both closed
// with the object.
class ServiceHandle {
 public:
  explicit ServiceHandle(const std::string& name)
      : manager_(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
    if (manager_ != nullptr) service_ = OpenServiceA(manager_, name.c_str(), SERVICE_ALL_ACCESS);
  }
  ~ServiceHandle() {
    if (service_ != nullptr) CloseServiceHandle(service_);
    if (manager_ != nullptr) CloseServiceHandle(manager_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;

  SC_HANDLE get() const { return service_; }

 private:
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

class ControlManager : public ServiceManager {
 public:
  bool Stop(const std::string& name) override {
    ServiceHandle service(name);
    SERVICE_STATUS status{};
    return service.get() != nullptr &&
           ControlService(service.get(), SERVICE_CONTROL_STOP, &status) != FALSE;
  }

  bool Start(const std::string& name) override {
    ServiceHandle service(name);
    return service.get() != nullptr && StartServiceA(service.get(), 0, nullptr) != FALSE;
  }
};

}  // namespace

std::unique_ptr<ServiceManager> ServiceManager::System() {
  return std::make_unique<ControlManager>();
}

}  // namespace quovara
