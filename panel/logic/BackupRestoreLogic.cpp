#include "panel/logic/BackupRestoreLogic.h"

#include <utility>

#include "config/QuovaraKey.h"
#include "config/StartupProblem.h"
#include "panel/logic/FileFailure.h"
#include "platform/NamedMutex.h"

namespace quovara {
namespace {

constexpr const char* kRestoreFailed = "Restore failed";
constexpr const char* kBackupFailed = "Backup failed";
constexpr const char* kRestartCaption = "Restart Application";

PanelPrompts::FileChoice Choice(bool save) {
  PanelPrompts::FileChoice choice;
  choice.save = save;
  choice.filter = BackupRestoreLogic::kFileFilter;
  choice.defaultSuffix = BackupRestoreLogic::kDefaultSuffix;
  return choice;
}

}  // namespace

BackupRestoreLogic::BackupRestoreLogic(IniConfig& config, PanelPrompts& prompts,
                                       SystemActions& system, std::function<void()> reloaded)
    : config_(config),
      prompts_(prompts),
      system_(system),
      reloaded_(std::move(reloaded)),
      relaunch_(system) {}

void BackupRestoreLogic::OnCommand(int id) {
  if (id == kIdRestore) OnClickedRestore();
  if (id == kIdBackup) OnClickedBackup();
}

void BackupRestoreLogic::OnClickedRestore() {
  const std::string configPath = QuovaraKey::ConfigPath();
  std::string source;
  if (!prompts_.ChooseFile(Choice(false), source)) return;
  std::unique_ptr<IniConfig> restored = LoadFrom(source, kRestoreFailed);
  if (!restored || !ExportTo(*restored, configPath, kRestoreFailed)) return;
  const MessageSink::Answer answer = prompts_.Show(
      "Settings file has been loaded successfully.\nDo you to restart your application and IIS "
      "now?",
      kRestartCaption, MessageSink::Buttons::kYesNo);
  if (answer != MessageSink::Answer::kYes) {
    // The panel goes on: it takes the restored settings, so that a later Save keeps them
    // instead of writing its old ones over the restored file.
    ReloadConfiguration();
    return;
  }
  system_.RestartWebServer();
  if (relaunch_.Run() == RelaunchApplication::Result::kLockHeld) {
    Report("Another instance of the control panel holds the restart lock (" +
               NamedMutex::LockFile(RelaunchApplication::kMutexName) +
               "), so no new control panel has been started.\nPlease start the control panel "
               "again by hand.",
           kRestartCaption);
  }
  system_.EndProcess(0);
}

void BackupRestoreLogic::OnClickedBackup() {
  const std::string configPath = QuovaraKey::ConfigPath();
  std::string target;
  if (!prompts_.ChooseFile(Choice(true), target)) return;
  std::unique_ptr<IniConfig> saved = LoadFrom(configPath, kBackupFailed);
  if (!saved || !ExportTo(*saved, target, kBackupFailed)) return;
  prompts_.Show("Settings file exported successfully!", "Quovara ISAPI Filter");
}

void BackupRestoreLogic::ReloadConfiguration() {
  config_.Load();
  config_.modified = false;
  if (reloaded_) reloaded_();
}

std::unique_ptr<IniConfig> BackupRestoreLogic::LoadFrom(const std::string& source,
                                                        const char* caption) {
  // IniConfig reads a missing, unreadable or too large file as an empty configuration
  // without a word, which a restore would then save over the settings: the file is
  // checked first, as the filter's start-up checks it, to tell them apart.
  const Status error =
      source.empty() ? Status::NotFound("no file is named") : StartupProblem::Readable(source);
  if (!error.ok()) {
    Report(FileFailure::Text("Failed to read the configuration file:", source, error), caption);
    return nullptr;
  }
  return std::make_unique<IniConfig>(source);
}

bool BackupRestoreLogic::ExportTo(IniConfig& config, const std::string& target,
                                  const char* caption) {
  // Export does nothing, successfully, for an empty target: that is a failure here.
  const Status error =
      target.empty() ? Status::NotFound("no file is named") : config.Export(target);
  if (error.ok()) return true;
  Report(FileFailure::Text("Failed to write the configuration file:", target, error), caption);
  return false;
}

void BackupRestoreLogic::Report(const std::string& text, const char* caption) {
  prompts_.Show(text, caption, MessageSink::Buttons::kOk, MessageSink::Icon::kWarning);
}

}  // namespace quovara
