// MainApplication: the control panel's application object. Its start-up (InitInstance)
// runs PanelStartup's steps, which leave the run's single configuration object and the
// process-wide values in this object, then shows PageMain modally and returns when the
// window closes. The command line is not read ("--Restart", which a relaunch passes,
// has no effect).
//
// main() owns the one object of a run; GUI thread only.
#pragma once

#include <QApplication>

#include "panel/QtPrompts.h"
#include "panel/QtSystemActions.h"
#include "panel/logic/PanelStartup.h"

namespace quovara {

class MainApplication : public QApplication, public PanelStartup {
  Q_OBJECT

 public:
  MainApplication(int& argc, char** argv);

  // Starts up, runs the main window and returns the exit code (0) when it closes.
  int InitInstance();

 private:
  QtPrompts prompts_;
  QtSystemActions system_{prompts_};
};

}  // namespace quovara
