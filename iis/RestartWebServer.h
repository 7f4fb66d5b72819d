// RestartWebServer: restarts the web service behind the "Restarting IIS" progress window.
//
// IIS's service (w3svc) is stopped and started with fixed waits between the steps (the
// service's state is not polled): a successful restart takes at least 3.1 s and a failed
// one at least 2.1 s, plus the service calls. nginx, the web server of this platform, is
// reloaded gracefully instead (NginxReload): its configuration is tested first, and it
// answers throughout; only an nginx that does not run has its service stopped and
// started. Both keep the window's steps and progress positions, which the callers rely
// on. Runs on the caller's thread (the panel's GUI thread), which it blocks; the window is
// kept painted by pumping messages at each progress step.
#pragma once

#include <functional>
#include <string>

#include "iis/MessageSink.h"
#include "iis/NginxReload.h"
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

// The window's steps and waits around `restart`, the web server calls; true when it
// succeeded. What `restart` gives as its failure is shown through `messages`, when given,
// once the window has closed.
bool RestartWithProgress(ProgressWindow& window, const WaitFunction& wait, MessageSink* messages,
                         const std::function<bool(std::string* failure)>& restart);

// Stops the service, waits the fixed 1.5 s and starts it; true when the start succeeded
// (the stop's answer does not matter: a stopped service is started all the same).
bool StopAndStartService(ServiceManager& services, const std::string& name,
                         const WaitFunction& wait);

// Stops and starts `serviceName` with `window` shown; true when the start succeeded.
bool RestartWebServer(ServiceManager& services, ProgressWindow& window,
                      const std::string& serviceName, const WaitFunction& wait);

// The caption of the message a failed nginx reload shows.
inline constexpr const char* kReloadFailureCaption = "Web Server Status";

// Reloads the nginx of `target` with `window` shown, or, when no master runs, stops and
// starts its service as RestartWebServer does; true when it was reloaded or started.
// What stopped a reload (nginx's own message for a configuration that does not pass) is
// shown through `messages` after the window has closed.
bool RestartNginx(ServiceManager& services, ProgressWindow& window, MessageSink& messages,
                  const NginxReloadTarget& target, const WaitFunction& wait);

// The restart on this machine: RestartNginx with its service manager, the web service and
// master pid file named in the registry (WebServerSettings) and real waits (nginx only:
// RestartWebServerNginx.cpp).
bool RestartWebServer(ProgressWindow& window, MessageSink& messages);

// The service's stop and start on this machine: RestartWebServer with its service manager,
// the web service named in the registry and real waits (IIS's w3svc on Windows).
bool RestartWebServer(ProgressWindow& window);

}  // namespace quovara
