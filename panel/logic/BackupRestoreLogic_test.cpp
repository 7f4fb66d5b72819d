// The Backup/Restore page through its logic, on a recording view: its pickers, the round
// trips through a file of the administrator's, the restarts a restore offers, and the
// failures it reports.
#include "panel/logic/BackupRestoreLogic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "config/QuovaraKey.h"
#include "panel/logic/testing/BackupRestoreSamples.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/logic/testing/RecordingView.h"
#include "panel/logic/testing/ScriptedAnswers.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "platform/testing/MutexHolder.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Answer = MessageSink::Answer;
using testing::ReadFile;
using testing::RecordingSystem;
using testing::RecordingView;
using testing::ScriptedAnswers;
using testing::TempFolder;

using testing::kBackup;
using testing::kConfigured;
using testing::kRestoreQuestion;

class BackupRestoreLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.UseAsRoot();
    ini_ = root_.Write("quovara.ini", kConfigured);
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, ini_), 0);
    config_ = std::make_unique<IniConfig>(ini_);
    page_ =
        std::make_unique<BackupRestoreLogic>(*config_, prompts_, system_, [this] { ++reloads_; });
    view_.Route([this](int id) { page_->OnCommand(id); });
  }

  void Click(int id) { view_.Click(id); }

  // The configuration a file holds, as the panel loads it.
  static IniConfig Loaded(const std::string& path) { return IniConfig(path); }

  TempFolder root_{"panel-backup"};
  std::string ini_;
  ScriptedAnswers prompts_;
  RecordingSystem system_;
  std::unique_ptr<IniConfig> config_;
  RecordingView view_{BackupRestoreLogic::Table()};
  std::unique_ptr<BackupRestoreLogic> page_;
  // How often the logic said the run's configuration was read anew.
  int reloads_ = 0;
};

TEST_F(BackupRestoreLogicTest, PickersOpenForRestoreAndSaveAsForBackup) {
  prompts_.File(std::nullopt);
  prompts_.File(std::nullopt);
  Click(115);
  Click(116);
  ASSERT_EQ(prompts_.fileChoices.size(), 2u);
  for (const auto& choice : prompts_.fileChoices) {
    EXPECT_EQ(choice.filter, "Configuration Files(*.ini)|*.ini|All Files(*.*)|*.*||");
    EXPECT_EQ(choice.defaultSuffix, "TXT");
    EXPECT_EQ(choice.startFolder, "");
  }
  EXPECT_FALSE(prompts_.fileChoices[0].save);
  EXPECT_TRUE(prompts_.fileChoices[1].save);
  // Cancelled: nothing written, nothing shown.
  EXPECT_TRUE(prompts_.messages.empty());
  EXPECT_EQ(ReadFile(ini_), kConfigured);
}

TEST_F(BackupRestoreLogicTest, BackupExportsTheFileAsLastSavedNotTheEditsInMemory) {
  config_->ipdb = "/unsaved/edit.bin";
  config_->modified = true;
  const std::string target = root_.File("copy.ini");
  prompts_.File(target);
  Click(116);
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, "Settings file exported successfully!");
  EXPECT_EQ(prompts_.messages[0].caption, "Quovara ISAPI Filter");
  EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kOk);
  const IniConfig copy = Loaded(target);
  EXPECT_EQ(copy.ipdb, "/data/geo.bin");
  EXPECT_EQ(copy.ipdb6, "/data/geo6.bin");
  EXPECT_EQ(copy.upperCaseValues, "0");
  EXPECT_EQ(copy.logging, "/var/log/quovara");
  EXPECT_EQ(copy.domainValues, std::vector<std::string>{"example.com"});
  EXPECT_EQ(ReadFile(ini_), kConfigured);
  EXPECT_EQ(config_->ipdb, "/unsaved/edit.bin");
  EXPECT_TRUE(config_->modified);
}

TEST_F(BackupRestoreLogicTest, RestoreAnsweredNoReplacesTheFileAndTheRunningSettings) {
  const std::string source = root_.Write("backup.ini", kBackup);
  config_->ipdb = "/unsaved/edit.bin";
  config_->modified = true;
  prompts_.File(source);
  prompts_.Reply(Answer::kNo);
  Click(115);
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, kRestoreQuestion);
  EXPECT_EQ(prompts_.messages[0].caption, "Restart Application");
  EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kYesNo);
  // Only what the configuration knows is carried over.
  const std::string written = ReadFile(ini_);
  EXPECT_EQ(written.find("NotOurs"), std::string::npos) << written;
  const IniConfig restored = Loaded(ini_);
  EXPECT_EQ(restored.ipdb, "/backup/geo.bin");
  EXPECT_EQ(restored.ipdb6, "/backup/geo6.bin");
  EXPECT_EQ(restored.upperCaseValues, "");  // the backup has none: values upper-cased
  EXPECT_EQ(restored.priority, "High");
  EXPECT_EQ(restored.logging, "");
  EXPECT_EQ(restored.domainValues, std::vector<std::string>{"example.org"});
  // The running panel takes the restored settings (its unsaved edit goes), so that a
  // later Save keeps them; the pages are told. Nothing restarts or ends.
  EXPECT_EQ(config_->ipdb, "/backup/geo.bin");
  EXPECT_EQ(config_->ipdb6, "/backup/geo6.bin");
  EXPECT_EQ(config_->upperCaseValues, "");
  EXPECT_EQ(config_->priority, "High");
  EXPECT_EQ(config_->logging, "");
  EXPECT_EQ(config_->domainValues, std::vector<std::string>{"example.org"});
  EXPECT_FALSE(config_->modified);
  EXPECT_EQ(reloads_, 1);
  EXPECT_EQ(system_.restarts, 0);
  EXPECT_TRUE(system_.started.empty());
  EXPECT_TRUE(system_.endCodes.empty());
}

TEST_F(BackupRestoreLogicTest, RestoringAFileWithNoneOfTheKeysEmptiesEveryValue) {
  prompts_.File(root_.Write("other.ini", "[Elsewhere]\nx=1\n"));
  prompts_.Reply(Answer::kNo);
  Click(115);
  const IniConfig restored = Loaded(ini_);
  EXPECT_EQ(restored.ipdb, "");
  EXPECT_EQ(restored.logging, "");
  EXPECT_TRUE(restored.domainValues.empty());
  EXPECT_EQ(prompts_.messages.back().caption, "Restart Application");
}

// Yes: the web server restarts (its result does not matter), a new panel starts with
// "--Restart" while this one holds the restart mutex, and this one ends with 0 (whether
// the new one started or not).
struct RestartCase {
  const char* label;
  bool restarted;
  bool started;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.label; }

class RestoreLogicRestart : public BackupRestoreLogicTest,
                            public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestoreLogicRestart, RestartsRelaunchesAndEnds) {
  system_.restartResults = {GetParam().restarted};
  system_.startResult = GetParam().started;
  system_.programPath = "/opt/quovara panel/bin/QuovaraPanel";
  prompts_.File(root_.Write("backup.ini", kBackup));
  prompts_.Reply(Answer::kYes);
  Click(115);
  EXPECT_EQ(system_.restarts, 1);
  ASSERT_EQ(system_.started.size(), 1u);
  EXPECT_EQ(system_.started[0],
            (std::vector<std::string>{"/opt/quovara panel/bin/QuovaraPanel", "--Restart"}));
  EXPECT_EQ(page_->relaunch().commandLine(), "\"/opt/quovara panel/bin/QuovaraPanel\" --Restart");
  EXPECT_TRUE(page_->relaunch().HoldsMutex());
  NamedMutex other;
  EXPECT_EQ(other.Create("YOUR_RESTART-MUTEX_NAME"), NamedMutex::Created::kAlreadyExists);
  EXPECT_EQ(system_.endCodes, std::vector<int>{0});
  EXPECT_EQ(Loaded(ini_).ipdb, "/backup/geo.bin");
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreLogicRestart,
                         ::testing::Values(RestartCase{"AllWorks", true, true},
                                           RestartCase{"RestartFails", false, true},
                                           RestartCase{"StartFails", true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Another local user holds the restart lock: after its wait the relaunch says so, starts
// nothing, and the panel ends as after any relaunch.
TEST_F(BackupRestoreLogicTest, RestoreYesWithTheLockHeldSaysSoAndStartsNothing) {
  testing::MutexHolder holder;
  ASSERT_TRUE(holder.Start(RelaunchApplication::kMutexName));
  prompts_.File(root_.Write("backup.ini", kBackup));
  prompts_.Reply(Answer::kYes);
  Click(115);
  EXPECT_EQ(system_.restarts, 1);
  EXPECT_TRUE(system_.started.empty());
  EXPECT_EQ(system_.paused.size(), 100u) << "ten seconds in pauses of 0.1 s";
  ASSERT_EQ(prompts_.messages.size(), 2u);
  EXPECT_EQ(prompts_.messages[1].text,
            "Another instance of the control panel holds the restart lock (" + root_.path() +
                "/run/lock/quovara-YOUR_RESTART-MUTEX_NAME.lock), so no new control panel has "
                "been started.\nPlease start the control panel again by hand.");
  EXPECT_EQ(prompts_.messages[1].caption, "Restart Application");
  EXPECT_EQ(prompts_.messages[1].buttons, MessageSink::Buttons::kOk);
  EXPECT_EQ(prompts_.messages[1].icon, MessageSink::Icon::kWarning);
  EXPECT_EQ(system_.endCodes, std::vector<int>{0});
}

// What a backup or a restore cannot read or write: reported with what failed, where and
// why, under the handler's caption; the configuration file stays as it was and nothing
// is restarted or ended.
struct FailureCase {
  const char* label;
  int button;
  // Sets the case up; returns the path the picker answers.
  std::function<std::string(TempFolder&)> prepare;
  std::function<std::string(const TempFolder&, const std::string& picked)> text;
  const char* caption;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

void NoMyConfig() { ASSERT_EQ(Registry::DeleteValue(QuovaraKey::kPath, QuovaraKey::kMyConfig), 0); }

std::string NoPathReason(const TempFolder& root) {
  return "No configuration file is named: the registry \"" + root.path() +
         "/etc/quovara/registry.ini\" has no value MyConfig under "
         "HKEY_LOCAL_MACHINE\\software\\Quovara.";
}

const FailureCase kFailures[] = {
    {"RestoreFromAMissingFile", 115, [](TempFolder& r) { return r.File("gone.ini"); },
     [](const TempFolder&, const std::string& p) {
       return "Failed to read the configuration file:\n" + p + "\nNo such file or directory";
     },
     "Restore failed"},
    {"RestoreFromAFolder", 115,
     [](TempFolder& r) {
       std::filesystem::create_directories(r.File("folder.ini"));
       return r.File("folder.ini");
     },
     [](const TempFolder&, const std::string& p) {
       return "Failed to read the configuration file:\n" + p + "\nIs a directory";
     },
     "Restore failed"},
    {"RestoreFromAFileTooLargeToRead", 115,
     [](TempFolder& r) {
       return r.Write("huge.ini",
                      std::string(kBackup) + ";" + std::string(IniConfig::kMaxFileSize, 'x'));
     },
     [](const TempFolder&, const std::string& p) {
       return "Failed to read the configuration file:\n" + p + "\nFile too large";
     },
     "Restore failed"},
    {"RestoreWithoutAConfigurationPath", 115,
     [](TempFolder& r) {
       NoMyConfig();
       return r.Write("backup.ini", kBackup);
     },
     [](const TempFolder& r, const std::string&) {
       return "Failed to write the configuration file:\n" + NoPathReason(r);
     },
     "Restore failed"},
    {"RestoreIntoAFolderThatIsAFile", 115,
     [](TempFolder& r) {
       r.Write("plain", "");
       EXPECT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, r.File("plain/q.ini")),
                 0);
       return r.Write("backup.ini", kBackup);
     },
     [](const TempFolder& r, const std::string&) {
       return "Failed to write the configuration file:\n" + r.File("plain/q.ini") +
              "\nNot a directory";
     },
     "Restore failed"},
    {"BackupWithoutAConfigurationPath", 116,
     [](TempFolder& r) {
       NoMyConfig();
       return r.File("copy.ini");
     },
     [](const TempFolder& r, const std::string&) {
       return "Failed to read the configuration file:\n" + NoPathReason(r);
     },
     "Backup failed"},
    {"BackupOfAMissingConfigurationFile", 116,
     [](TempFolder& r) {
       std::filesystem::remove(r.File("quovara.ini"));
       return r.File("copy.ini");
     },
     [](const TempFolder& r, const std::string&) {
       return "Failed to read the configuration file:\n" + r.File("quovara.ini") +
              "\nNo such file or directory";
     },
     "Backup failed"},
    {"BackupIntoAFolderThatIsAFile", 116,
     [](TempFolder& r) {
       r.Write("plain", "");
       return r.File("plain/copy.ini");
     },
     [](const TempFolder&, const std::string& p) {
       return "Failed to write the configuration file:\n" + p + "\nNot a directory";
     },
     "Backup failed"},
};

class BackupRestoreLogicFailure : public BackupRestoreLogicTest,
                                  public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BackupRestoreLogicFailure, ReportsWhatFailedAndWhereAndRestartsNothing) {
  const FailureCase& c = GetParam();
  const std::string picked = c.prepare(root_);
  const std::string before = ReadFile(ini_);
  prompts_.File(picked);
  Click(c.button);
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, c.text(root_, picked));
  EXPECT_EQ(prompts_.messages[0].caption, c.caption);
  EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kOk);
  EXPECT_EQ(prompts_.messages[0].icon, MessageSink::Icon::kWarning);
  EXPECT_EQ(ReadFile(ini_), before);
  EXPECT_EQ(system_.restarts, 0);
  EXPECT_TRUE(system_.started.empty());
  EXPECT_TRUE(system_.endCodes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BackupRestoreLogicFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quovara
