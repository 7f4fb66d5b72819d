// LogicDialog: a modal dialog of the panel whose behaviour is a DialogLogic: the derived
// class builds the controls of the logic's table, and LogicDialog is the logic's view
// (QtControls), sends the controls' events to it and closes when it says so (EndDialog).
// Its caption is the table's.
//
// Created on the stack by a page view's RunDialog, with the logic it runs; GUI thread only.
#pragma once

#include "panel/PanelDialog.h"
#include "panel/QtControls.h"
#include "panel/logic/DialogLogic.h"

namespace quovara {

class LogicDialog : public PanelDialog, public QtControls, public DialogView {
  Q_OBJECT

 public:
  LogicDialog(DialogLogic& logic, QWidget* parent);

  // The logic's initialisation.
  bool Initialise() override { return logic_.Initialise(*this); }
  void EndDialog(int result) override { done(result); }

  DialogLogic& logic() { return logic_; }

 protected:
  // Connects the controls to the logic; run by the derived class once it has built them.
  void WireToLogic();

 private:
  DialogLogic& logic_;
};

}  // namespace quovara
