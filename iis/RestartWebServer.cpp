// RestartWebServer: the fixed sequence of progress steps, waits and service calls.
#include "iis/RestartWebServer.h"

#include <chrono>
#include <thread>

#include "iis/WebServerSettings.h"

namespace quovara {
namespace {

// The pump's answer is dropped, so a quit message does not cut the sequence short and leave the
// service stopped.
void Step(ProgressWindow& window, int position) {
  window.SetProgress(position);
  window.PumpMessages();  // a quit message is posted again by the window itself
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
  window.Open();
  window.SetStatusText(kRestartStatusText);
  Step(window, 0);
  Step(window, 25);
  wait(100);
  // The answer is ignored because an already stopped service refuses the stop and can still be
  // started; only the start decides the result.
  StopServiceByName(services, serviceName);
  // This wait is all the time the service gets to finish stopping before it is asked to start.
  wait(1500);
  const bool ok = StartServiceByName(services, serviceName);
  Step(window, 50);
  wait(500);
  // A failed start skips position 75 and two waits of 500 ms: 100 + 1500 + 500 = 2100 ms, against
  // 3100 ms on success.
  if (!ok) {
    Step(window, 100);
    window.Close();
    return false;
  }
  Step(window, 75);
  wait(500);
  Step(window, 100);
  wait(500);
  window.Close();
  return true;
}

bool RestartWebServer(ProgressWindow& window) {
  auto services = ServiceManager::System();
  return RestartWebServer(*services, window, WebServerSettings::ServiceName(), [](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  });
}

}  // namespace quovara
