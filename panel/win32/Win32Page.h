// Win32Page: one property page of the main window's sheet, a thin view over its page's
// logic. The page's window comes from its dialog template when the sheet first shows the
// page (WM_INITDIALOG): then the lists of its table get their columns and the logic's
// initialisation runs, once. Each control's event of the table goes to the logic's command
// handler; the page runs the logic's modal dialogs (Win32Dialog) over itself.
//
// The main window owns its pages and the logic they forward to (bound with Bind before the
// sheet is created); GUI thread only.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>

#include "panel/logic/ControlTable.h"
#include "panel/logic/PanelView.h"
#include "panel/win32/Win32Controls.h"

namespace quovara {

class Win32Page : public Win32Controls, public PageView {
 public:
  // The page of `table`, built from dialog template `resource`.
  Win32Page(const WindowTable& table, int resource) : table_(table), resource_(resource) {}

  // What the page runs: the logic's initialisation, its command handler, and its reading
  // of a configuration loaded anew (by default the initialisation).
  void Bind(std::function<void()> initialise, std::function<void(int id)> command,
            std::function<void()> reload = {});

  // The sheet's description of the page.
  PROPSHEETPAGEW Sheet();

  // Reads the configuration anew, if the page has been shown (a page not yet shown reads
  // it when the sheet first shows it).
  void Reload();

  // Whether the sheet has created the page's window (and run its initialisation).
  bool initialised() const { return window() != nullptr; }
  const WindowTable& table() const { return table_; }

  int RunDialog(DialogLogic& dialog) override;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  const WindowTable& table_;
  const int resource_;
  std::function<void()> initialise_;
  std::function<void(int id)> command_;
  std::function<void()> reload_;
};

}  // namespace quovara
