// The Backup/Restore page through its Qt widgets: its controls, and a restore answered No
// that the page tells the main window of (ConfigurationReloaded). The behaviour itself is
// BackupRestoreLogic's, tested on a recording view.
#include "panel/PageBackupRestoreManagement.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "config/QuovaraKey.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Answer = MessageSink::Answer;
using testing::ReadFile;
using testing::RecordingSystem;
using testing::ScriptedPrompts;
using testing::TempFolder;

constexpr const char* kConfigured =
    "[BaseConfig]\nLogging=/var/log/quovara\nIPDB=/data/geo.bin\nisServerVar=1\nPriority=Low\n"
    "Redirection=0\n[Domain]\nexample.com=example.com\n";
constexpr const char* kBackup =
    "[BaseConfig]\nIPDB=/backup/geo.bin\nPriority=High\n[Domain]\nexample.org=example.org\n"
    "[NotOurs]\nkept=no\n";
constexpr const char* kRestoreQuestion =
    "Settings file has been loaded successfully.\nDo you to restart your application and IIS now?";

class PageBackupRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.UseAsRoot();
    ini_ = root_.Write("quovara.ini", kConfigured);
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, ini_), 0);
    config_ = std::make_unique<IniConfig>(ini_);
    context_ = std::make_unique<PanelContext>(PanelContext{*config_, prompts_, system_, 0});
    page_ = std::make_unique<PageBackupRestoreManagement>(*context_);
    page_->Initialise();
  }

  QPushButton* Button(int id) const { return page_->findChild<QPushButton*>(ControlName(id)); }

  // The configuration a file holds, as the panel loads it.
  static IniConfig Loaded(const std::string& path) { return IniConfig(path); }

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

TEST_F(PageBackupRestoreTest, RestoreAnsweredNoReplacesTheFileAndTheRunningSettings) {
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
  EXPECT_EQ(prompts_.messages[0].caption, "Restart Application");
  EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kYesNo);
  // Only what the configuration knows is carried over.
  const std::string written = ReadFile(ini_);
  EXPECT_EQ(written.find("NotOurs"), std::string::npos) << written;
  const IniConfig restored = Loaded(ini_);
  EXPECT_EQ(restored.ipdb, "/backup/geo.bin");
  EXPECT_EQ(restored.priority, "High");
  EXPECT_EQ(restored.logging, "");
  EXPECT_EQ(restored.domainValues, std::vector<std::string>{"example.org"});
  // The running panel takes the restored settings (its unsaved edit goes), so that a
  // later Save keeps them; the pages are told. Nothing restarts or ends.
  EXPECT_EQ(config_->ipdb, "/backup/geo.bin");
  EXPECT_EQ(config_->priority, "High");
  EXPECT_EQ(config_->logging, "");
  EXPECT_EQ(config_->domainValues, std::vector<std::string>{"example.org"});
  EXPECT_FALSE(config_->modified);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(system_.restarts, 0);
  EXPECT_TRUE(system_.started.empty());
  EXPECT_TRUE(system_.endCodes.empty());
}

}  // namespace
}  // namespace quovara
