// Win32Dialog: a modal dialog of the panel whose behaviour is a DialogLogic (page
// extension, domain, redirection rule, About), from the template of the logic's table
// (TemplateOf). It is the logic's view: WM_INITDIALOG runs the logic's Initialise (which
// may close the dialog before it shows), and each control's event of the table goes to
// the logic's OnCommand. The system puts the focus in the first field, Enter presses the
// default button (1); Escape and the title bar's close press "&Cancel" (2), and close a
// dialog that has none (the About box).
//
// Created on the stack by a view's RunDialog; GUI thread only.
#pragma once

#include <windows.h>

#include "panel/logic/DialogLogic.h"
#include "panel/win32/Win32Controls.h"

namespace quovara {

class Win32Dialog : public Win32Controls, public DialogView {
 public:
  explicit Win32Dialog(DialogLogic& logic) : logic_(logic) {}

  // Shows the dialog modally over `owner` and returns its result (kAccepted or kRejected).
  int Run(HWND owner);

  void EndDialog(int result) override;

  // The template of the dialog whose table is `table`; 0 for a table of no dialog.
  static int TemplateOf(const WindowTable& table);

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id, int code);

  DialogLogic& logic_;
};

}  // namespace quovara
