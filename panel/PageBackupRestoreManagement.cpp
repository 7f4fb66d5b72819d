#include "panel/PageBackupRestoreManagement.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>

#include "config/QuovaraKey.h"
#include "config/StartupProblem.h"
#include "panel/FileFailure.h"
#include "platform/NamedMutex.h"

namespace quovara {
namespace {

constexpr const char* kRestoreFailed = "Restore failed";
constexpr const char* kBackupFailed = "Backup failed";
constexpr const char* kRestartCaption = "Restart Application";

PanelPrompts::FileChoice Choice(bool save) {
  PanelPrompts::FileChoice choice;
  choice.save = save;
  choice.filter = PageBackupRestoreManagement::kFileFilter;
  choice.defaultSuffix = PageBackupRestoreManagement::kDefaultSuffix;
  return choice;
}

}  // namespace

PageBackupRestoreManagement::PageBackupRestoreManagement(PanelContext& context, QWidget* parent)
    : PanelPage(parent), context_(context), relaunch_(context.system) {
  auto* group = new QGroupBox(QStringLiteral("Backup/Restore configuration"), this);
  auto* text = new QLabel(
      QStringLiteral("You can restore your previous configuration from your existed INI file. "
                     "To backup your current configuration, you can export your current INI "
                     "file and save it at another place."),
      group);
  text->setWordWrap(true);
  auto* restore = new QPushButton(QStringLiteral("&Restore configuration file"), group);
  restore->setObjectName(ControlName(115));
  auto* backup = new QPushButton(QStringLiteral("&Backup configuration file"), group);
  backup->setObjectName(ControlName(116));
  connect(restore, &QPushButton::clicked, this, &PageBackupRestoreManagement::OnClickedRestore);
  connect(backup, &QPushButton::clicked, this, &PageBackupRestoreManagement::OnClickedBackup);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(restore);
  buttons->addSpacing(24);
  buttons->addWidget(backup);
  buttons->addStretch(1);
  auto* inside = new QVBoxLayout(group);
  inside->addWidget(text);
  inside->addSpacing(8);
  inside->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addStretch(1);
}

void PageBackupRestoreManagement::OnClickedRestore() {
  const std::string configPath = QuovaraKey::ConfigPath();
  std::string source;
  if (!context_.prompts.ChooseFile(Choice(false), source)) return;
  std::unique_ptr<IniConfig> restored = LoadFrom(source, kRestoreFailed);
  if (!restored || !ExportTo(*restored, configPath, kRestoreFailed)) return;
  const MessageSink::Answer answer = context_.prompts.Show(
      "Settings file has been loaded successfully.\nDo you to restart your application and IIS "
      "now?",
      kRestartCaption, MessageSink::Buttons::kYesNo);
  if (answer != MessageSink::Answer::kYes) {
    // The panel goes on: it takes the restored settings, so that a later Save keeps them
    // instead of writing its old ones over the restored file.
    ReloadConfiguration();
    return;
  }
  context_.system.RestartWebServer();
  if (relaunch_.Run() == RelaunchApplication::Result::kLockHeld) {
    Report("Another instance of the control panel holds the restart lock (" +
               NamedMutex::LockFile(RelaunchApplication::kMutexName) +
               "), so no new control panel has been started.\nPlease start the control panel "
               "again by hand.",
           kRestartCaption);
  }
  context_.system.EndProcess(0);
}

void PageBackupRestoreManagement::OnClickedBackup() {
  const std::string configPath = QuovaraKey::ConfigPath();
  std::string target;
  if (!context_.prompts.ChooseFile(Choice(true), target)) return;
  std::unique_ptr<IniConfig> saved = LoadFrom(configPath, kBackupFailed);
  if (!saved || !ExportTo(*saved, target, kBackupFailed)) return;
  context_.prompts.Show("Settings file exported successfully!", "Quovara ISAPI Filter");
}

void PageBackupRestoreManagement::ReloadConfiguration() {
  context_.config.Load();
  context_.config.modified = false;
  emit ConfigurationReloaded();
}

std::unique_ptr<IniConfig> PageBackupRestoreManagement::LoadFrom(const std::string& source,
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

bool PageBackupRestoreManagement::ExportTo(IniConfig& config, const std::string& target,
                                           const char* caption) {
  // Export does nothing, successfully, for an empty target: that is a failure here.
  const Status error =
      target.empty() ? Status::NotFound("no file is named") : config.Export(target);
  if (error.ok()) return true;
  Report(FileFailure::Text("Failed to write the configuration file:", target, error), caption);
  return false;
}

void PageBackupRestoreManagement::Report(const std::string& text, const char* caption) {
  context_.prompts.Show(text, caption, MessageSink::Buttons::kOk, MessageSink::Icon::kWarning);
}

}  // namespace quovara
