// Win32MainWindow: the control panel's main window on Win32, a thin view over the main
// window's logic and the five pages' logic. The window is a modeless dialog (template 102)
// that runs its own message loop, so that the loop can hand Ctrl+Tab, Ctrl+PgUp and
// Ctrl+PgDn to the property sheet (PropSheet_IsDialogMessage) and every other key to the
// dialog (the mnemonics of the window and of the shown page, Enter on the default
// button, Escape). The sheet is a child of the window (PSH_MODELESS, made a child by its
// PSCB_PRECREATE callback), without its own buttons, at x 8, y 80 pixels; the window grows
// to hold it where the sheet is larger than the template leaves room for.
//
// Escape and the title bar's close end the panel unless there are unsaved changes and the
// administrator answers No (MainWindowLogic::MayClose); the system menu's About item and
// button 1019 show the About box.
//
// The application (or a test) owns it, and the configuration, prompts and machine actions
// it refers to; GUI thread only.
#pragma once

#include <windows.h>

#include <array>

#include "config/IniConfig.h"
#include "panel/logic/AdvancedConfigurationLogic.h"
#include "panel/logic/BackupRestoreLogic.h"
#include "panel/logic/BasicConfigurationLogic.h"
#include "panel/logic/DomainFilterLogic.h"
#include "panel/logic/MainWindowLogic.h"
#include "panel/logic/PanelPrompts.h"
#include "panel/logic/RedirectionLogic.h"
#include "panel/logic/SystemActions.h"
#include "panel/win32/Win32Controls.h"
#include "panel/win32/Win32Page.h"

namespace quovara {

class Win32MainWindow : public Win32Controls, public PageView {
 public:
  // The pages in the sheet's order.
  enum PageIndex { kBasic, kAdvanced, kDomainFilter, kRedirection, kBackupRestore, kPageCount };

  Win32MainWindow(IniConfig& config, PanelPrompts& prompts, SystemActions& system, int isWow64);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // Creates and shows the window with its sheet; false when it could not be made.
  bool Create();

  // Runs the message loop until the window is gone; returns the quit message's code.
  int Run();

  // Gives `message` to the sheet or the window when it is one of their keys; true when
  // it was handled so (the loop then does not dispatch it).
  bool TakeDialogMessage(MSG& message);

  // The property sheet, and page `index`.
  HWND sheet() const { return sheet_; }
  Win32Page& page(int index) { return pages_[static_cast<size_t>(index)]; }

  int RunDialog(DialogLogic& dialog) override;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static int CALLBACK SheetCallback(HWND sheet, UINT message, LPARAM lParam);
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

  // WM_INITDIALOG: the system menu's About item, the icons, the sheet.
  void Initialise();
  void AddAboutItem();
  void CreateSheet();
  // Grows the window so that the sheet fits above the buttons, 8 pixels from the edges.
  void FitSheet();
  // Escape or the title bar's close.
  void Close();
  // Runs Reload on every page already shown (the configuration was read anew).
  void ReloadPages();

  std::array<Win32Page, kPageCount> pages_;
  MainWindowLogic logic_;
  BasicConfigurationLogic basic_;
  AdvancedConfigurationLogic advanced_;
  DomainFilterLogic domainFilter_;
  RedirectionLogic redirection_;
  BackupRestoreLogic backupRestore_;
  HWND sheet_ = nullptr;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
};

}  // namespace quovara
