// QuovaraPanel.exe: the administrator's control panel of the Quovara filter on Windows.
#include <windows.h>

#include "panel/win32/Win32Application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  quovara::Win32Application application;
  return application.InitInstance();
}
