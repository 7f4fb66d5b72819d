/*
 * Brackets the main window's life with the set-up it depends on: start-up first, then common
 * controls and COM, undone after the window has been destroyed.
 */
#include "panel/win32/Win32Application.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "panel/win32/Win32MainWindow.h"

namespace quovara {

int Win32Application::InitInstance() {
  StartUp(prompts_);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  const HRESULT com = CoInitialize(nullptr);

  int code = 1;
  {
    // The enclosing block destroys the window before CoUninitialize runs.
    Win32MainWindow window(*config, prompts_, system_, isWow64);
    if (window.Create()) {
      system_.SetMainWindow(window.window());
      code = window.Run();
      system_.SetMainWindow(nullptr);
    }
  }
  // S_FALSE, for COM already initialised on the thread, also succeeds and needs its matching call.
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}

}  // namespace quovara
