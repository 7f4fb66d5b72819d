// DialogAbout: the window of the "About" box of the main window (AboutDialogLogic): the
// product's icon, name and version, and a "Close" button (id 1).
//
// Created on the stack by PageMain's About handler; GUI thread only.
#pragma once

#include <QString>

#include "panel/LogicDialog.h"

namespace quovara {

class DialogAbout : public LogicDialog {
  Q_OBJECT

 public:
  explicit DialogAbout(DialogLogic& logic, QWidget* parent = nullptr);

  // The product's name (string 101) and the version line ("QuovaraPanel 0.1").
  static QString ProductName();
  static QString VersionLine();
};

}  // namespace quovara
