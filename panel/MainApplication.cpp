/*
 * Sets up the application's identity, then runs start-up and the main window in one blocking call.
 */
#include "panel/MainApplication.h"

#include "panel/PageMain.h"
#include "panel/PanelContext.h"

namespace quovara {

MainApplication::MainApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("QuovaraPanel"));
  setApplicationVersion(QStringLiteral(QUOVARA_VERSION));
  setWindowIcon(PageMain::WindowIcon());
}

int MainApplication::InitInstance() {
  StartUp(prompts_);
  PanelContext context{*config, prompts_, prompts_, system_, isWow64};
  PageMain window(context);
  system_.SetMainWindow(&window);
  window.exec();
  // The window is a local, so the pointer is withdrawn before it is destroyed.
  system_.SetMainWindow(nullptr);
  return 0;
}

}  // namespace quovara
