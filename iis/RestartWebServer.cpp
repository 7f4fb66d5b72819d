// RestartWebServer: the fixed sequence of progress steps, waits and service calls.
#include "iis/RestartWebServer.h"

#include <chrono>
#include <thread>

#include "iis/WebServerSettings.h"

namespace quovara {
namespace {

// Moves the progress window through its positions around one restart call, all on the calling
// thread. RestartWithProgress receives the restart and the wait as functions, so it knows nothing
// of services; the RestartWebServer overloads hand it StopAndStartService.
void Step(ProgressWindow& window, int position) {
  window.SetProgress(position);
  window.PumpMessages();  // a quit message is posted again by the window itself
}

// Waits on this thread.
void RealWait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// With StopAndStartService as the restart, success waits 100 + 1500 + 500 + 500 + 500 = 3100 ms;
// failure leaves after the first 500, at 2100 ms.
bool RestartWithProgress(ProgressWindow& window, const WaitFunction& wait, MessageSink* messages,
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
    // Closing comes first because Show blocks until answered, and the main window would stay
    // disabled behind the message.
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

bool StopServiceByName(ServiceManager& services, const std::string& name) {
  return services.Stop(name);
}

bool StartServiceByName(ServiceManager& services, const std::string& name) {
  return services.Start(name);
}

bool StopAndStartService(ServiceManager& services, const std::string& name,
                         const WaitFunction& wait) {
  StopServiceByName(services, name);
  // Stop answers once the request is accepted, not once the service has ended, so this pause gives
  // it time to.
  wait(1500);
  return StartServiceByName(services, name);
}

bool RestartWebServer(ServiceManager& services, ProgressWindow& window,
                      const std::string& serviceName, const WaitFunction& wait) {
  return RestartWithProgress(window, wait, nullptr, [&](std::string*) {
    return StopAndStartService(services, serviceName, wait);
  });
}

bool RestartWebServer(ProgressWindow& window) {
  auto services = ServiceManager::System();
  return RestartWebServer(*services, window, WebServerSettings::ServiceName(), RealWait);
}

}  // namespace quovara
