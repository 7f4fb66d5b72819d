// Win32Application: QuovaraPanel.exe's application object. Its start-up (InitInstance)
// runs PanelStartup's steps (the registry's InstallDir and MyConfig, WOW64 and the 64-bit
// view's copy of both, the run's configuration loaded from MyConfig), then initialises the
// common controls and COM for the thread, shows the main window and runs its message loop
// until the window is gone. The command line is not read ("--Restart", which a relaunch
// passes, has no effect).
//
// WinMain owns the one object of a run; GUI thread only.
#pragma once

#include "panel/logic/PanelStartup.h"
#include "panel/win32/Win32Prompts.h"
#include "panel/win32/Win32SystemActions.h"

namespace quovara {

class Win32Application : public PanelStartup {
 public:
  // Starts up, runs the main window and returns the exit code (0) when it closes; 1 when
  // the window could not be made.
  int InitInstance();

 private:
  Win32Prompts prompts_;
  Win32SystemActions system_;
};

}  // namespace quovara
