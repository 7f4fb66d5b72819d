// RestartWebServerNginx: nginx's graceful reload in the restart's progress steps.
#include <chrono>
#include <thread>

#include "iis/RestartWebServer.h"
#include "iis/WebServerSettings.h"

namespace quovara {

bool RestartNginx(ServiceManager& services, ProgressWindow& window, MessageSink& messages,
                  const NginxReloadTarget& target, const WaitFunction& wait) {
  return RestartWithProgress(window, wait, &messages, [&](std::string* failure) {
    const NginxReloadResult result = ReloadNginx(services, target, failure);
    // An nginx that does not run is restarted as a stopped service is.
    if (result == NginxReloadResult::kNotRunning)
      return StopAndStartService(services, target.serviceName, wait);
    return result == NginxReloadResult::kReloaded;
  });
}

bool RestartWebServer(ProgressWindow& window, MessageSink& messages) {
  auto services = ServiceManager::System();
  NginxReloadTarget target;
  target.serviceName = WebServerSettings::ServiceName();
  target.pidFile = WebServerSettings::PidFile();
  return RestartNginx(*services, window, messages, target,
                      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

}  // namespace quovara
