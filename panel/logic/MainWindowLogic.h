// MainWindowLogic: the behaviour of the control panel's main window beyond its pages:
// About (1019) runs the About box (AboutDialogLogic); Save (1023) writes the run's
// configuration (clearing `modified` first, setting it again when the write fails, which
// it reports) and offers the web server restart; Exit (1025) asks first when there are
// unsaved changes and ends the process through SystemActions; MayClose is the same
// question for Escape and the title bar's close.
//
// Owned by the main window; GUI thread only.
#pragma once

#include "config/IniConfig.h"
#include "panel/logic/ControlTable.h"
#include "panel/logic/DialogLogic.h"
#include "panel/logic/PanelPrompts.h"
#include "panel/logic/PanelView.h"
#include "panel/logic/SystemActions.h"

namespace quovara {

// The About box: the product's name and version, and "Close" (1), which closes it.
class AboutDialogLogic : public DialogLogic {
 public:
  const WindowTable& Table() const override { return AboutDialogTable(); }
  bool Initialise(DialogView&) override { return true; }
  void OnCommand(DialogView& view, int id) override {
    if (id == kIdOk) view.EndDialog(kAccepted);
  }
};

class MainWindowLogic {
 public:
  static constexpr int kIdAbout = 1019;
  static constexpr int kIdSave = 1023;
  static constexpr int kIdExit = 1025;

  MainWindowLogic(PageView& view, IniConfig& config, PanelPrompts& prompts, SystemActions& system);

  static const WindowTable& Table() { return MainWindowTable(); }

  // The event of control `id`.
  void OnCommand(int id);
  // Button 1019: the About box.
  void OnClickedAbout();
  // Button 1023: saves the configuration and offers the web server restart.
  void OnClickedSave();
  // Button 1025: ends the control panel, asking first when there are unsaved changes.
  void OnClickedExit();
  // Whether the window may close (Escape, the title bar's close): true unless there are
  // unsaved changes and the administrator answers No.
  bool MayClose();

 private:
  PageView& view_;
  IniConfig& config_;
  PanelPrompts& prompts_;
  SystemActions& system_;
};

}  // namespace quovara
