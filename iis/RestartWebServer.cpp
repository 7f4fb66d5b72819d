// RestartWebServer: the fixed sequence of progress steps, waits and service calls, and
// nginx's reload in the same steps.
#include "iis/RestartWebServer.h"

#include <chrono>
#include <thread>

#include "iis/WebServerSettings.h"

namespace quovara {
namespace {

void Step(ProgressWindow& window, int position) {
  window.SetProgress(position);
  window.PumpMessages();  // a quit message is posted again by the window itself
}

// The service's stop and start with the fixed wait between; true when the start succeeded
// (the stop's answer does not matter: a stopped service is started all the same).
bool StopAndStart(ServiceManager& services, const std::string& name, const WaitFunction& wait) {
  StopServiceByName(services, name);
  wait(1500);
  return StartServiceByName(services, name);
}

// The window's steps and waits around `restart`, the web server calls; true when it
// succeeded. What it says of a failure is shown through `messages`, when given, once the
// window has closed.
bool WithProgress(ProgressWindow& window, const WaitFunction& wait, MessageSink* messages,
                  const std::function<bool(std::string* failure)>& restart) {
  window.Open();
  window.SetStatusText(kRestartStatusText);
  Step(window, 0);
  Step(window, 25);
  wait(100);
  std::string failure;
  const bool ok = restart(&failure);
  Step(window, 50);
  wait(500);
  if (!ok) {
    Step(window, 100);
    window.Close();
    if (messages != nullptr && !failure.empty()) messages->Show(failure, kReloadFailureCaption);
    return false;
  }
  Step(window, 75);
  wait(500);
  Step(window, 100);
  wait(500);
  window.Close();
  return true;
}

}  // namespace

bool StopServiceByName(ServiceManager& services, const std::string& name) {
  return services.Stop(name);
}

bool StartServiceByName(ServiceManager& services, const std::string& name) {
  return services.Start(name);
}

bool RestartWebServer(ServiceManager& services, ProgressWindow& window,
                      const std::string& serviceName, const WaitFunction& wait) {
  return WithProgress(window, wait, nullptr,
                      [&](std::string*) { return StopAndStart(services, serviceName, wait); });
}

bool RestartNginx(ServiceManager& services, ProgressWindow& window, MessageSink& messages,
                  const NginxReloadTarget& target, const WaitFunction& wait) {
  return WithProgress(window, wait, &messages, [&](std::string* failure) {
    const NginxReloadResult result = ReloadNginx(services, target, failure);
    // An nginx that does not run is restarted as a stopped service is.
    if (result == NginxReloadResult::kNotRunning)
      return StopAndStart(services, target.serviceName, wait);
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
