#include "panel/logic/BasicConfigurationLogic.h"

#include <cstddef>
#include <memory>

#include "platform/AsciiText.h"

namespace quovara {

namespace {

constexpr const char* kInstallFailed =
    "Failed to Install Quovara to Web server.\nPlease check you configuration.";
constexpr const char* kUninstallFailed =
    "Failed to UnInstall Quovara to Web server.\nPlease check you configuration.";
constexpr const char* kWebServerError = "Error int Web Server";
constexpr const char* kRestartQuestion =
    "IIS requires restart to make the new configurations take effect.\n"
    "Do you want to restart your IIS now?";
constexpr const char* kRestartCaption = "Restart IIS";
constexpr const char* kRestarted = "Web server has been restarted.";
constexpr const char* kRestartFailed = "Failed to restart Web server.\nPlease restart manually.";
constexpr const char* kStatusCaption = "Web Server Status";

}  // namespace

BasicConfigurationLogic::BasicConfigurationLogic(PanelView& view, IniConfig& config,
                                                 PanelPrompts& prompts, SystemActions& system,
                                                 int isWow64)
    : view_(view), config_(config), prompts_(prompts), system_(system), isWow64_(isWow64) {}

void BasicConfigurationLogic::OnCommand(int id) {
  switch (id) {
    case kIdServerVariables:
      OnClickedEnableServerVariables();
      break;
    case kIdLow:
      SetPriority("Low");
      break;
    case kIdMedium:
      SetPriority("Medium");
      break;
    case kIdHigh:
      SetPriority("High");
      break;
    case kIdVersion:
      OnSelChangeIISVersion();
      break;
    case kIdAdd:
      OnClickedAdd();
      break;
    case kIdRemove:
      OnClickedRemove();
      break;
    default:
      break;
  }
}

void BasicConfigurationLogic::Initialise() {
  view_.SetVisible(kIdX64, isWow64_ == 1);
  Reload();

  std::unique_ptr<IISEditor> editor = system_.NewEditor(prompts_, isWow64_);
  if (editor->IsIIS6Available()) {
    AddAndSelectVersion(kIIS6);
    RefreshLayout(*editor, false);
  }
  if (editor->IsIIS7Available()) {
    AddAndSelectVersion(kIIS7);
    RefreshLayout(*editor, true);
  }
}

void BasicConfigurationLogic::Reload() {
  serverVariables_ = config_.isServerVar == "1" ? 1 : 0;
  const std::string& priority = config_.priority;
  const int checked = priority == "Medium" ? kIdMedium : priority == "High" ? kIdHigh : kIdLow;
  // The others first: a radio group never unchecks its checked button by itself.
  for (int id : {kIdLow, kIdMedium, kIdHigh}) {
    if (id != checked) view_.SetChecked(id, false);
  }
  view_.SetChecked(checked, true);
  UpdateControls();
}

void BasicConfigurationLogic::OnClickedEnableServerVariables() {
  serverVariables_ = serverVariables_ == 1 ? 0 : 1;
  config_.isServerVar = serverVariables_ == 1 ? "1" : "0";
  config_.modified = true;
  UpdateControls();
}

void BasicConfigurationLogic::SetPriority(const char* value) {
  config_.priority = value;
  config_.modified = true;
  UpdateControls();
}

void BasicConfigurationLogic::OnSelChangeIISVersion() {
  const std::string selected = SelectedVersion();
  const bool iis6 = selected == kIIS6;
  if (!iis6 && selected != kIIS7) return;
  std::unique_ptr<IISEditor> editor = system_.NewEditor(prompts_, isWow64_);
  RefreshLayout(*editor, !iis6);
}

void BasicConfigurationLogic::OnClickedAdd() {
  if (!ChangeRegistration(true)) return;
  // Only a failed restart leaves the way open to register again.
  if (OfferRestart() < 0) {
    ShowUnregisteredLayout();
  } else {
    view_.SetEnabled(kIdRemove, true);
  }
}

void BasicConfigurationLogic::OnClickedRemove() {
  if (!ChangeRegistration(false)) return;
  switch (OfferRestart()) {
    case 0:
      ShowUnregisteredLayout();
      break;
    case 1:
      ShowUnregisteredLayout();
      view_.SetChecked(kIdX64, true);
      break;
    default:
      // Only a failed restart leaves the way open to remove again.
      view_.SetEnabled(kIdRemove, true);
      break;
  }
}

bool BasicConfigurationLogic::ChangeRegistration(bool install) {
  const bool iis7 = SelectedVersion() == kIIS7;
  const bool x64 = ChosenX64();
  // With no flavour detected there is nothing to register with: the attempt fails as a
  // change that the web server refuses, without asking an IIS that is not there.
  bool changed = false;
  if (view_.Selection(kIdVersion) >= 0) {
    std::unique_ptr<IISEditor> editor = system_.NewEditor(prompts_, isWow64_);
    changed = (install ? editor->Install(iis7, x64) : editor->Uninstall(iis7, x64)).ok();
  }
  if (!changed) {
    prompts_.Show(install ? kInstallFailed : kUninstallFailed, kWebServerError);
    return false;
  }
  for (int id : {kIdRemove, kIdAdd, kIdVersion, kIdX64}) view_.SetEnabled(id, false);
  return true;
}

std::string BasicConfigurationLogic::SelectedVersion() const {
  const int selected = view_.Selection(kIdVersion);
  if (selected < 0 || static_cast<size_t>(selected) >= versions_.size()) return "";
  return versions_[static_cast<size_t>(selected)];
}

bool BasicConfigurationLogic::ChosenX64() const {
  // "Use X64 IIS" is shown on 64-bit Windows only.
  return isWow64_ == 1 && view_.Checked(kIdX64);
}

void BasicConfigurationLogic::RefreshLayout(IISEditor& editor, bool iis7) {
  if (editor.IsInstalled(iis7, false)) {
    ShowRegisteredLayout();
    view_.SetChecked(kIdX64, false);
  } else if (isWow64_ != 1) {
    ShowUnregisteredLayout();
    view_.SetChecked(kIdX64, false);
  } else if (editor.IsInstalled(iis7, true)) {
    ShowRegisteredLayout();
    view_.SetChecked(kIdX64, true);
  } else {
    // On 64-bit Windows the 64-bit build is proposed.
    ShowUnregisteredLayout();
    view_.SetChecked(kIdX64, true);
  }
}

void BasicConfigurationLogic::ShowRegisteredLayout() {
  for (int id : {kIdAdd, kIdVersion, kIdX64}) view_.SetEnabled(id, false);
  view_.SetEnabled(kIdRemove, true);
}

void BasicConfigurationLogic::ShowUnregisteredLayout() {
  for (int id : {kIdAdd, kIdVersion, kIdX64}) view_.SetEnabled(id, true);
  view_.SetEnabled(kIdRemove, false);
}

void BasicConfigurationLogic::AddAndSelectVersion(const std::string& text) {
  // A sorted list, ordered as the system's sorted lists are: without regard to case.
  const std::string lower = ascii::LowerCopy(text);
  size_t at = 0;
  while (at < versions_.size() && ascii::LowerCopy(versions_[at]) <= lower) ++at;
  versions_.insert(versions_.begin() + static_cast<std::ptrdiff_t>(at), text);
  view_.SetItems(kIdVersion, versions_);
  view_.Select(kIdVersion, static_cast<int>(at));
}

int BasicConfigurationLogic::OfferRestart() {
  if (prompts_.Show(kRestartQuestion, kRestartCaption, MessageSink::Buttons::kYesNo) !=
      MessageSink::Answer::kYes) {
    return 0;
  }
  if (system_.RestartWebServer()) {
    prompts_.Show(kRestarted, kStatusCaption);
    return 1;
  }
  prompts_.Show(kRestartFailed, kStatusCaption);
  return -1;
}

void BasicConfigurationLogic::UpdateControls() {
  view_.SetChecked(kIdServerVariables, serverVariables_ == 1);
}

}  // namespace quovara
