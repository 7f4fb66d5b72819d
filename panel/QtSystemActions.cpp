/*
 * Restarts the web server behind a progress window that lives for the call.
 */
#include "panel/QtSystemActions.h"

#include "iis/RestartWebServer.h"
#include "panel/DialogIISRestart.h"

namespace quovara {

bool QtSystemActions::RestartWebServer() {
  DialogIISRestart window(mainWindow_);
  return quovara::RestartWebServer(window, messages_);
}

}  // namespace quovara
