// PanelContext: what every page and dialog of the control panel works with: the run's
// single configuration object, the prompts, the runner of the pages' modal dialogs, the
// actions on the machine, and the process-wide isWow64 flag (always 0 on this platform).
//
// The application (or a test) owns everything referred to and outlives the pages.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "panel/DialogRunner.h"
#include "panel/logic/PanelPrompts.h"
#include "panel/logic/SystemActions.h"

namespace quovara {

struct PanelContext {
  IniConfig& config;
  PanelPrompts& prompts;
  DialogRunner& dialogs;
  SystemActions& system;
  int isWow64 = 0;
};

// The object name of the control with the numeric identifier `id` ("id1070"), by which
// tests and the screenshots find each control.
inline QString ControlName(int id) { return QStringLiteral("id%1").arg(id); }

// Gives `control` the object name of identifier `id` and returns it.
template <typename Control>
Control* Named(Control* control, int id) {
  control->setObjectName(ControlName(id));
  return control;
}

}  // namespace quovara
