// DialogRunner: how the Qt panel's pages run their modal dialogs (PanelDialog). The
// panel runs them with QDialog::exec (QtPrompts); tests hand each one to a scripted step
// (testing/ScriptedPrompts), so that no dialog waits for a person at the screen.
//
// The pages reach it through PanelContext; the application (or a test) owns the one
// object of a run. GUI thread only.
#pragma once

namespace quovara {

class PanelDialog;

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;

  // Initialises `dialog` (PanelDialog::Initialise) and, unless that closed it, runs it
  // modally; returns its result (kAccepted or kRejected).
  virtual int RunDialog(PanelDialog& dialog) = 0;
};

}  // namespace quovara
