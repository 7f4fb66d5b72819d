// QtPrompts: the panel's prompts shown with Qt: QMessageBox for the message boxes and
// QFileDialog for the file and folder pickers (PanelPrompts), and QDialog::exec for the
// pages' modal dialogs (DialogRunner). Each belongs to the window that is active when it
// opens.
//
// The application owns the one object of a run; GUI thread only.
#pragma once

#include <QString>

#include "panel/DialogRunner.h"
#include "panel/logic/PanelPrompts.h"

namespace quovara {

class QtPrompts : public PanelPrompts, public DialogRunner {
 public:
  Answer Show(const std::string& text, const std::string& caption, Buttons buttons = Buttons::kOk,
              Icon icon = Icon::kNone) override;
  bool ChooseFile(const FileChoice& choice, std::string& path) override;
  bool ChooseFolder(const std::string& title, std::string& path) override;
  int RunDialog(PanelDialog& dialog) override;

  // A "Name(*.x)|*.x|All Files(*.*)|*.*||" filter as QFileDialog takes it:
  // "Name(*.x);;All Files(*)". A label that names its patterns is kept as it is (with
  // "*.*", every name on Windows, written "*", which matches every name here); one that
  // does not is followed by them ("Logs|*.log;*.txt" gives "Logs (*.log *.txt)").
  static QString FilterFor(const std::string& filter);
};

}  // namespace quovara
