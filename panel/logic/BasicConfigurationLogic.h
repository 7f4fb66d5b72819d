// BasicConfigurationLogic: the behaviour of the "Basic Configuration" page. It registers
// the filter library with the web server, or removes it, for the IIS flavour chosen in
// list 1081 (and, on 64-bit Windows, for the 64-bit build, 1078), offering a restart
// after each change; and it edits the filter's server-variables switch (isServerVar,
// 1070) and its priority (Priority, 1060, 1065, 1062) in the run's configuration.
//
// The page keeps no record of the registration: each user action asks a fresh IISEditor
// from the machine actions. Owned by the page's window; GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "iis/IISEditor.h"
#include "panel/logic/ControlTable.h"
#include "panel/logic/PanelPrompts.h"
#include "panel/logic/PanelView.h"
#include "panel/logic/SystemActions.h"

namespace quovara {

class BasicConfigurationLogic {
 public:
  static constexpr int kIdServerVariables = 1070;
  static constexpr int kIdX64 = 1078;
  static constexpr int kIdVersion = 1081;
  static constexpr int kIdAdd = 1003;
  static constexpr int kIdRemove = 1001;
  static constexpr int kIdLow = 1060;
  static constexpr int kIdMedium = 1065;
  static constexpr int kIdHigh = 1062;

  // The texts of the IIS version list.
  static constexpr const char* kIIS6 = "IIS 6.0 Version";
  static constexpr const char* kIIS7 = "IIS 7.0 & later Version";

  BasicConfigurationLogic(PanelView& view, IniConfig& config, PanelPrompts& prompts,
                          SystemActions& system, int isWow64);

  static const WindowTable& Table() { return BasicPageTable(); }

  // Shows or hides "Use X64 IIS", sets the check box and the priority from the
  // configuration, and lists the IIS flavours present, laying out for the selected one.
  void Initialise();
  // Sets the check box and the priority from the configuration again.
  void Reload();
  // The event of control `id`.
  void OnCommand(int id);

  // "Enable Server Variables" (1070): flips the flag and stores "1" or "0" in isServerVar.
  void OnClickedEnableServerVariables();
  // "Low", "Medium", "High": store that text in Priority.
  void SetPriority(const char* value);
  // The IIS version list's selection changed (1081): lays out for the selected flavour.
  void OnSelChangeIISVersion();
  // "Add to Web server" (1003): registers the filter, then offers the restart.
  void OnClickedAdd();
  // "Remove from Web server" (1001): removes the filter, then offers the restart.
  void OnClickedRemove();

 private:
  // The selected flavour's text; "" when none is selected.
  std::string SelectedVersion() const;
  // The controls' choice: the 64-bit build.
  bool ChosenX64() const;
  // Asks IIS whether the filter is registered for the flavour and lays the page out.
  void RefreshLayout(IISEditor& editor, bool iis7);
  void ShowRegisteredLayout();
  void ShowUnregisteredLayout();
  // Adds `text` to the IIS version list at its sorted place and selects it.
  void AddAndSelectVersion(const std::string& text);
  // Registers (install) or removes the filter for the flavour and build the controls
  // choose; on success disables Add, Remove, the list and "Use X64 IIS", on failure shows
  // the page's failure message. True when the registration changed.
  bool ChangeRegistration(bool install);
  // Asks whether to restart the web server and restarts it on Yes: 0 for No, 1 when it
  // was restarted, -1 when the restart failed (each with its message shown).
  int OfferRestart();
  // Copies the members into the controls (the server-variables check box).
  void UpdateControls();

  PanelView& view_;
  IniConfig& config_;
  PanelPrompts& prompts_;
  SystemActions& system_;
  const int isWow64_;
  int serverVariables_ = 0;
  // The IIS version list's items, as the view shows them.
  std::vector<std::string> versions_;
};

}  // namespace quovara
