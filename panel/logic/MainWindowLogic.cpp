#include "panel/logic/MainWindowLogic.h"

#include "panel/logic/FileFailure.h"
#include "panel/logic/UnsavedChanges.h"

namespace quovara {

MainWindowLogic::MainWindowLogic(PageView& view, IniConfig& config, PanelPrompts& prompts,
                                 SystemActions& system)
    : view_(view), config_(config), prompts_(prompts), system_(system) {}

void MainWindowLogic::OnCommand(int id) {
  if (id == kIdAbout) OnClickedAbout();
  if (id == kIdSave) OnClickedSave();
  if (id == kIdExit) OnClickedExit();
}

void MainWindowLogic::OnClickedAbout() {
  AboutDialogLogic about;
  view_.RunDialog(about);
}

void MainWindowLogic::OnClickedSave() {
  config_.modified = false;
  if (const Status error = config_.Save(); !error.ok()) {
    // Nothing was written: the changes are still unsaved, and a restart would not show
    // them.
    config_.modified = true;
    prompts_.Show(
        FileFailure::Text("Failed to save the configuration file.", config_.iniPath, error),
        "Save failed", MessageSink::Buttons::kOk, MessageSink::Icon::kWarning);
    return;
  }
  const MessageSink::Answer answer = prompts_.Show(
      "IIS requires restart to make the new configurations take effect.\nDo you want to "
      "restart your IIS now?",
      "Restart IIS", MessageSink::Buttons::kYesNo);
  if (answer == MessageSink::Answer::kYes) system_.RestartWebServer();
}

void MainWindowLogic::OnClickedExit() {
  if (UnsavedChanges::MayEnd(config_, prompts_)) system_.EndProcess(0);
}

bool MainWindowLogic::MayClose() { return UnsavedChanges::MayEnd(config_, prompts_); }

}  // namespace quovara
