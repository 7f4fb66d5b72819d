// PageBasicConfiguration: the "Basic Configuration" page of the main window. It registers
// the filter library with the web server, or removes it, for the IIS flavour chosen in its
// drop-down list (and, on 64-bit Windows, for the 64-bit build), offering a restart after
// each change; and it edits the filter's server-variables switch (isServerVar) and its
// priority (Priority) in the run's configuration.
//
// The page keeps no record of the registration: each user action asks a fresh IISEditor
// from context.system. Owned by PageMain; GUI thread only.
#pragma once

#include <QString>

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace quovara {

class PageBasicConfiguration : public PanelPage {
  Q_OBJECT

 public:
  // The texts of the IIS version list.
  static constexpr const char* kIIS6 = "IIS 6.0 Version";
  static constexpr const char* kIIS7 = "IIS 7.0 & later Version";

  explicit PageBasicConfiguration(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override { return QStringLiteral("Basic Configuration"); }
  // Shows or hides "Use X64 IIS", sets the check box and the priority from the
  // configuration, and lists the IIS flavours present, laying out for the selected one.
  void Initialise() override;
  // Sets the check box and the priority from the configuration again.
  void Reload() override;

  // "Enable Server Variables" (1070): flips the flag and stores "1" or "0" in isServerVar.
  void OnClickedEnableServerVariables();
  // "Low", "Medium", "High" (1060, 1065, 1062): store that text in Priority.
  void OnClickedLow();
  void OnClickedMedium();
  void OnClickedHigh();
  // The IIS version list's selection changed (1081): lays out for the selected flavour.
  void OnSelChangeIISVersion();
  // "Add to Web server" (1003): registers the filter, then offers the restart.
  void OnClickedAdd();
  // "Remove from Web server" (1001): removes the filter, then offers the restart.
  void OnClickedRemove();

 private:
  // The controls' choice: the IIS 7 path, the 64-bit build.
  bool ChosenIIS7() const;
  bool ChosenX64() const;
  // Whether the list offers a flavour at all (neither may be present).
  bool HasFlavour() const;
  // Asks IIS whether the filter is registered for the flavour and lays the page out.
  void RefreshLayout(IISEditor& editor, bool iis7);
  void ShowRegisteredLayout();
  void ShowUnregisteredLayout();
  // Adds `text` to the IIS version list at its sorted place and selects it.
  void AddAndSelectVersion(const QString& text);
  void SetPriority(const char* value);
  // Registers (install) or removes the filter for the flavour and build the controls
  // choose; on success disables Add, Remove, the list and "Use X64 IIS", on failure shows
  // the page's failure message. True when the registration changed.
  bool ChangeRegistration(bool install);
  // Asks whether to restart the web server and restarts it on Yes: 0 for No, 1 when it
  // was restarted, -1 when the restart failed (each with its message shown).
  int OfferRestart();
  // Copies the members into the controls (the server-variables check box).
  void UpdateControls();

  PanelContext& context_;
  int serverVariables_ = 0;
  QCheckBox* serverVariablesBox_;
  QCheckBox* x64Box_;
  QComboBox* versionList_;
  QPushButton* addButton_;
  QPushButton* removeButton_;
  QRadioButton* lowButton_;
  QRadioButton* mediumButton_;
  QRadioButton* highButton_;
};

}  // namespace quovara
