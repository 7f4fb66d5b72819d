// The Backup/Restore page through its Qt widgets: its controls, and a restore answered No
// that the page tells the main window of (ConfigurationReloaded). The behaviour itself is
// BackupRestoreLogic's, tested on a recording view.
#include "panel/PageBackupRestoreManagement.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "config/QuovaraKey.h"
#include "panel/logic/testing/BackupRestoreSamples.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Answer = MessageSink::Answer;
using testing::RecordingSystem;
using testing::ScriptedPrompts;
using testing::TempFolder;

using testing::kBackup;
using testing::kConfigured;
using testing::kRestoreQuestion;

class PageBackupRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.UseAsRoot();
    ini_ = root_.Write("quovara.ini", kConfigured);
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, ini_), 0);
    config_ = std::make_unique<IniConfig>(ini_);
    context_ =
        std::make_unique<PanelContext>(PanelContext{*config_, prompts_, prompts_, system_, 0});
    page_ = std::make_unique<PageBackupRestoreManagement>(*context_);
    page_->Initialise();
  }

  // Null when no button carries that id's name. ShowsItsTextsAndButtons checks both ids; the other
  // tests click without checking.
  QPushButton* Button(int id) const { return page_->findChild<QPushButton*>(ControlName(id)); }

  // Members are destroyed in reverse order, so the page goes before the context it refers to, and
  // the folder goes last.
  TempFolder root_{"panel-backup"};
  std::string ini_;
  ScriptedPrompts prompts_;
  RecordingSystem system_;
  std::unique_ptr<IniConfig> config_;
  std::unique_ptr<PanelContext> context_;
  std::unique_ptr<PageBackupRestoreManagement> page_;
};

TEST_F(PageBackupRestoreTest, ShowsItsTextsAndButtons) {
  EXPECT_EQ(page_->Caption().toStdString(), "Backup/Restore Management");
  auto* group = page_->findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title().toStdString(), "Backup/Restore configuration");
  auto* text = page_->findChild<QLabel*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(),
            "You can restore your previous configuration from your existed INI file. To backup "
            "your current configuration, you can export your current INI file and save it at "
            "another place.");
  ASSERT_NE(Button(115), nullptr);
  ASSERT_NE(Button(116), nullptr);
  EXPECT_EQ(Button(115)->text().toStdString(), "&Restore configuration file");
  EXPECT_EQ(Button(116)->text().toStdString(), "&Backup configuration file");
}

// What the restore writes and carries over is BackupRestoreLogic's (its test of a restore
// answered No); the window's part is the button and the signal the main window shows its
// pages again on, which it sends once.
TEST_F(PageBackupRestoreTest, RestoreAnsweredNoTellsTheMainWindowOnce) {
  const std::string source = root_.Write("backup.ini", kBackup);
  config_->ipdb = "/unsaved/edit.bin";
  config_->modified = true;
  int reloads = 0;
  QObject::connect(page_.get(), &PanelPage::ConfigurationReloaded, [&] { ++reloads; });
  prompts_.File(source);
  prompts_.Reply(Answer::kNo);
  Button(115)->click();
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, kRestoreQuestion);
  EXPECT_EQ(config_->ipdb, "/backup/geo.bin");
  EXPECT_FALSE(config_->modified);
  EXPECT_EQ(reloads, 1);
}

}  // namespace
}  // namespace quovara
