// The main window's logic over a recording view: About, Save and Exit, the questions
// they ask and the failures they report, on the configuration start-up leaves.
#include "panel/logic/MainWindowLogic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/QuovaraKey.h"
#include "panel/logic/PanelStartup.h"
#include "panel/logic/testing/MainWindowSamples.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/logic/testing/RecordingView.h"
#include "panel/logic/testing/ScriptedAnswers.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Answer = MessageSink::Answer;
using testing::ReadFile;
using testing::RecordingDialog;
using testing::RecordingPageView;
using testing::RecordingSystem;
using testing::ScriptedAnswers;
using testing::TempFolder;

using testing::kExitQuestion;
using testing::kRestartQuestion;

// The control panel as start-up leaves it, with the configuration file MyConfig names
// (or none), and its main window's logic.
class MainWindowLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.UseAsRoot();
    ini_ = root_.Write("quovara.ini", testing::kStartingConfig);
  }

  // Starts up with MyConfig naming `path` (none when empty) and opens the window.
  void Open(const std::string& path) {
    testing::StartUpWith(startup_, prompts_, path);
    window_ = std::make_unique<MainWindowLogic>(view_, *startup_.config, prompts_, system_);
    view_.Route([this](int id) { window_->OnCommand(id); });
  }
  void Open() { Open(ini_); }

  void Click(int id) { view_.Click(id); }
  IniConfig& Config() { return *startup_.config; }

  TempFolder root_{"panel-main"};
  std::string ini_;
  ScriptedAnswers prompts_;
  RecordingSystem system_;
  PanelStartup startup_;
  RecordingPageView view_{MainWindowLogic::Table()};
  std::unique_ptr<MainWindowLogic> window_;
};

TEST_F(MainWindowLogicTest, AboutRunsTheAboutBoxWhichCloses) {
  Open();
  view_.Dialog([](RecordingDialog& dialog) { dialog.Click(1); });
  Click(1019);
  ASSERT_EQ(view_.dialogRuns.size(), 1u);
  EXPECT_EQ(view_.dialogRuns[0].caption, "About");
  EXPECT_TRUE(view_.dialogRuns[0].closed);
  EXPECT_EQ(view_.dialogRuns[0].result, kAccepted);
  EXPECT_TRUE(prompts_.messages.empty());
}

struct SaveCase {
  const char* label;
  Answer answer;
  int restarts;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.label; }

class MainWindowSave : public MainWindowLogicTest,
                       public ::testing::WithParamInterface<SaveCase> {};

TEST_P(MainWindowSave, WritesTheFileThenOffersTheRestart) {
  Open();
  Config().ipdb = "/data/new.bin";
  Config().modified = true;
  prompts_.Reply(GetParam().answer);
  Click(1023);
  EXPECT_NE(ReadFile(ini_).find("IPDB=/data/new.bin\n"), std::string::npos) << ReadFile(ini_);
  EXPECT_FALSE(Config().modified);
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, kRestartQuestion);
  EXPECT_EQ(prompts_.messages[0].caption, "Restart IIS");
  EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kYesNo);
  EXPECT_EQ(system_.restarts, GetParam().restarts);
  EXPECT_TRUE(system_.endCodes.empty());
  EXPECT_TRUE(prompts_.Done());
}

INSTANTIATE_TEST_SUITE_P(Answers, MainWindowSave,
                         ::testing::Values(SaveCase{"YesRestarts", Answer::kYes, 1},
                                           SaveCase{"NoDoesNot", Answer::kNo, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MainWindowLogicTest, SaveWithoutChangesStillWritesAndOffersTheRestart) {
  Open();
  // Changed on disk since start-up: the Save writes what the panel holds over it.
  ASSERT_TRUE(testing::WriteFile(ini_, "[BaseConfig]\nIPDB=/elsewhere.bin\n"));
  prompts_.Reply(Answer::kNo);
  Click(1023);
  EXPECT_NE(ReadFile(ini_).find("IPDB=/data/old.bin\n"), std::string::npos) << ReadFile(ini_);
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].caption, "Restart IIS");
}

// Saves that cannot write: each is reported with the file and the reason, the changes
// stay marked unsaved, the old file stays whole, and no restart is offered.
struct SaveFailure {
  const char* label;
  // Makes the case; returns the configuration path to start up with.
  std::function<std::string(TempFolder&, std::string& ini)> prepare;
  std::function<void(IniConfig&)> edit;
  std::function<std::string(const std::string& ini)> text;
};

void PrintTo(const SaveFailure& c, std::ostream* os) { *os << c.label; }

const SaveFailure kSaveFailures[] = {
    {"FolderIsAFile",
     [](TempFolder& root, std::string&) {
       root.Write("plain", "a file where a folder should be");
       return root.File("plain/quovara.ini");
     },
     [](IniConfig&) {},
     [](const std::string&) {
       return "Failed to save the configuration file.\n" + std::string(getenv("QUOVARA_ROOT")) +
              "/plain/quovara.ini\nNot a directory";
     }},
    {"ValueTheFileCannotHold", [](TempFolder&, std::string& ini) { return ini; },
     [](IniConfig& c) { c.ipdb = "/data/a\nb.bin"; },
     [](const std::string& ini) {
       return "Failed to save the configuration file.\n" + ini + "\nInvalid argument";
     }},
    {"NoConfigurationPath", [](TempFolder&, std::string&) { return std::string(); },
     [](IniConfig&) {},
     [](const std::string&) {
       return "Failed to save the configuration file.\nNo configuration file is named: cannot "
              "read the registry \"" +
              std::string(getenv("QUOVARA_ROOT")) +
              "/etc/quovara/registry.ini\": No such file or directory.";
     }},
};

class MainWindowSaveFailure : public MainWindowLogicTest,
                              public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(MainWindowSaveFailure, ReportsTheFileAndReasonAndKeepsTheChangesUnsaved) {
  const std::string before = ReadFile(ini_);
  Open(GetParam().prepare(root_, ini_));
  GetParam().edit(Config());
  Click(1023);
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, GetParam().text(ini_));
  EXPECT_EQ(prompts_.messages[0].caption, "Save failed");
  EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kOk);
  EXPECT_EQ(prompts_.messages[0].icon, MessageSink::Icon::kWarning);
  EXPECT_TRUE(Config().modified) << "set again although nothing had changed";
  EXPECT_EQ(ReadFile(ini_), before);
  EXPECT_EQ(system_.restarts, 0);
  // Exit now asks, since the changes are not saved.
  prompts_.Reply(Answer::kNo);
  Click(1025);
  EXPECT_EQ(prompts_.messages.back().text, kExitQuestion);
}

INSTANTIATE_TEST_SUITE_P(Table, MainWindowSaveFailure, ::testing::ValuesIn(kSaveFailures),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MainWindowLogicTest, ExitWithChangesAsksAndYesEndsWithoutWriting) {
  Open();
  const std::string before = ReadFile(ini_);
  Config().ipdb = "/data/new.bin";
  Config().modified = true;
  prompts_.Reply(Answer::kYes);
  Click(1025);
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, kExitQuestion);
  EXPECT_EQ(prompts_.messages[0].caption, "Exit without save?");
  EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kYesNo);
  EXPECT_EQ(system_.endCodes, std::vector<int>{0});
  EXPECT_EQ(ReadFile(ini_), before);
}

TEST_F(MainWindowLogicTest, ExitWithChangesAndNoStaysWithTheEditsWhichALaterSaveWrites) {
  Open();
  Config().ipdb = "/data/new.bin";
  Config().modified = true;
  prompts_.Reply(Answer::kNo);
  Click(1025);
  EXPECT_TRUE(system_.endCodes.empty());
  EXPECT_EQ(Config().ipdb, "/data/new.bin");
  EXPECT_TRUE(Config().modified);
  prompts_.Reply(Answer::kNo);
  Click(1023);
  EXPECT_NE(ReadFile(ini_).find("IPDB=/data/new.bin\n"), std::string::npos);
}

TEST_F(MainWindowLogicTest, ExitWithoutChangesOrRightAfterASaveEndsAtOnce) {
  Open();
  Click(1025);
  EXPECT_TRUE(prompts_.messages.empty());
  EXPECT_EQ(system_.endCodes, std::vector<int>{0});

  Config().modified = true;
  prompts_.Reply(Answer::kNo);
  Click(1023);
  Click(1025);
  EXPECT_EQ(prompts_.messages.size(), 1u) << "only the restart question of the Save";
  EXPECT_EQ(system_.endCodes, (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace quovara
