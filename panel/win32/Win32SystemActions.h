// Win32SystemActions: the Windows panel's machine actions. The web server's restart is the
// service control manager's stop and start of "w3svc" (RestartWebServer with its fixed
// waits) behind the "Restarting IIS" progress window (Win32ProgressWindow), which disables
// the main window while it is up and stays above it. The rest is the base class's, on the
// Win32 stand-ins: the IISEditor of Windows (IIS 6 through ADSI, IIS 7 in the system
// folder), and the relaunch's ProgramPath (GetModuleFileNameA), StartProcess
// (CreateProcessA) and EndProcess (ExitProcess).
//
// The application owns the one object of a run; GUI thread only.
#pragma once

#include <windows.h>

#include "panel/logic/SystemActions.h"

namespace quovara {

class Win32SystemActions : public SystemActions {
 public:
  // `mainWindow` is the window the progress window disables and stays above; null for
  // none.
  explicit Win32SystemActions(HWND mainWindow = nullptr) : mainWindow_(mainWindow) {}

  // Stops and starts the web service with the progress window shown; true when it was
  // restarted.
  bool RestartWebServer() override;

  // The window the restart's progress window disables while it is shown.
  void SetMainWindow(HWND window) { mainWindow_ = window; }

 private:
  HWND mainWindow_;
};

}  // namespace quovara
