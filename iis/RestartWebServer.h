// RestartWebServer: stops and starts the web service behind the "Restarting IIS" progress
// window, with fixed waits between the steps (the service's state is not polled).
//
// The order of steps, waits and progress positions is fixed, because the callers rely on
// it: a successful restart takes at least 3.1 s and a failed one at least 2.1 s, plus the
// service calls. Runs on the caller's thread (the panel's GUI thread), which it blocks;
// the window is kept painted by pumping messages at each progress step.
#pragma once

#include <functional>
#include <string>

#include "iis/ProgressWindow.h"
#include "platform/ServiceManager.h"

namespace quovara {

// Blocks for the given number of milliseconds.
using WaitFunction = std::function<void(int milliseconds)>;

// The status line of the progress window.
inline constexpr const char* kRestartStatusText = "IIS is restarting. Please wait...";

// Asks the service to stop; true when the request was accepted.
bool StopServiceByName(ServiceManager& services, const std::string& name);

// Starts the service with no arguments; true when the start succeeded.
bool StartServiceByName(ServiceManager& services, const std::string& name);

// Stops and starts `serviceName` with `window` shown; true when the start succeeded.
bool RestartWebServer(ServiceManager& services, ProgressWindow& window,
                      const std::string& serviceName, const WaitFunction& wait);

// The same on this machine: its service manager, the web service named in the registry
// (WebServerSettings::ServiceName) and real waits.
bool RestartWebServer(ProgressWindow& window);

}  // namespace quovara
