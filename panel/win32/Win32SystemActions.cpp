// Win32SystemActions: the restart behind the Win32 progress window.
#include "panel/win32/Win32SystemActions.h"

#include "iis/RestartWebServer.h"
#include "panel/win32/Win32ProgressWindow.h"

namespace quovara {

bool Win32SystemActions::RestartWebServer() {
  Win32ProgressWindow window(mainWindow_);
  return quovara::RestartWebServer(window);
}

}  // namespace quovara
