// Tests of the Basic page through its Qt widgets, on a machine root of the test's own (the
// IIS 6 metabase store and IIS 7's applicationHost.config under QUOVARA_ROOT, read and
// edited by the real IISEditor): the controls, the layout as shown, the version list from
// the keyboard, the radio group, and the hidden 64-bit box. The behaviour itself is
// BasicConfigurationLogic's, tested on a recording view.
#include "panel/PageBasicConfiguration.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/QuovaraKey.h"
#include "panel/logic/testing/BasicConfigurationSamples.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/testing/FindControl.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"
#include "registration/ApplicationHostText.h"
#include "registration/MetabaseStore.h"
#include "registration/testing/AppHostText.h"

namespace quovara {
namespace {

namespace fs = std::filesystem;
using Answer = MessageSink::Answer;
using Messages = std::vector<std::string>;

using namespace testing;  // the Basic page's samples and machine set-up

class BasicPageTest : public ::testing::Test {
 protected:
  void SetUp() override { UseBasicMachine(root_); }
  void TearDown() override { ExpectBasicBoxes(prompts_); }

  // Builds the page, shows it and runs its initialisation.
  PageBasicConfiguration& Open(int isWow64 = 0) {
    // The page holds context_ by reference and reads isWow64 during Initialise, so the value has
    // to be in place before that.
    context_.isWow64 = isWow64;
    // The new page replaces the one from an earlier call, which is deleted here; control pointers
    // taken from that one must not be used again.
    page_ = std::make_unique<PageBasicConfiguration>(context_);
    // The page has to be shown because Layout() asks isVisible, which is false for every control
    // of a window that is not on show.
    page_->show();
    page_->Initialise();
    return *page_;
  }

  template <typename Control>
  Control* Find(int id) {
    return testing::FindControl<Control>(*page_, id);
  }
  QCheckBox* ServerVariables() { return Find<QCheckBox>(1070); }
  QCheckBox* X64() { return Find<QCheckBox>(1078); }
  QComboBox* Versions() { return Find<QComboBox>(1081); }
  QPushButton* Add() { return Find<QPushButton>(1003); }
  QPushButton* Remove() { return Find<QPushButton>(1001); }

  // The list's entries, "|"-joined, with the selected one in brackets.
  std::string VersionList() {
    // With both flavours and IIS 7 selected this gives "IIS 6.0 Version|[IIS 7.0 & later
    // Version]"; an empty list gives an empty string.
    QStringList entries;
    for (int i = 0; i < Versions()->count(); ++i) {
      const QString text = Versions()->itemText(i);
      entries << (i == Versions()->currentIndex() ? "[" + text + "]" : text);
    }
    return entries.join('|').toStdString();
  }
  // "registered", "unregistered" or each control's state, then the 64-bit box's state.
  std::string Layout() {
    // "registered" and "unregistered" stand for exactly the states that ShowRegisteredLayout and
    // ShowUnregisteredLayout set. "all enabled" is the state before either has run, which remains
    // when no flavour is found. Any other mix is spelled out control by control, so a failure
    // shows which one is off.
    const bool add = Add()->isEnabled(), remove = Remove()->isEnabled();
    const bool list = Versions()->isEnabled(), x64 = X64()->isEnabled();
    std::string layout;
    if (!add && !list && !x64 && remove)
      layout = "registered";
    else if (add && list && x64 && !remove)
      layout = "unregistered";
    else if (add && list && x64 && remove)
      layout = "all enabled";
    else
      layout = std::string("add ") + (add ? "on" : "off") + ", remove " + (remove ? "on" : "off") +
               ", list " + (list ? "on" : "off") + ", x64 " + (x64 ? "on" : "off");
    layout += X64()->isVisible() ? ", x64 shown" : ", x64 hidden";
    layout += X64()->isChecked() ? " checked" : " unchecked";
    return layout;
  }
  // The messages shown, as "caption|text".
  Messages Shown() {
    Messages shown;
    for (const auto& m : prompts_.messages) shown.push_back(m.caption + "|" + m.text);
    return shown;
  }

  testing::TempFolder root_{"panel-basic"};
  IniConfig config_{root_.File("quovara.ini")};
  testing::ScriptedPrompts prompts_;
  EditorCountingSystem system_;
  PanelContext context_{config_, prompts_, prompts_, system_, 0};
  std::unique_ptr<PageBasicConfiguration> page_;
};

// ---- initialisation ----

TEST_F(BasicPageTest, ControlsCarryThePagesTexts) {
  Open();
  EXPECT_EQ(page_->Caption().toStdString(), "Basic Configuration");
  EXPECT_EQ(ServerVariables()->text().toStdString(), "Enable Server Variables");
  EXPECT_EQ(X64()->text().toStdString(), "Use X64 IIS");
  EXPECT_EQ(Add()->text().toStdString(), "&Add to Web server");
  EXPECT_EQ(Remove()->text().toStdString(), "R&emove from Web server");
  EXPECT_FALSE(Versions()->isEditable());
  // The title is read through Qt's property system, so the box can be looked up as a plain
  // QWidget.
  EXPECT_EQ(Find<QWidget>(1064)->property("title").toString().toStdString(), "Priority");
  EXPECT_EQ(Find<QRadioButton>(1060)->text().toStdString(), "Low");
  EXPECT_EQ(Find<QRadioButton>(1065)->text().toStdString(), "Medium");
  EXPECT_EQ(Find<QRadioButton>(1062)->text().toStdString(), "High");
}

TEST_F(BasicPageTest, StartsInTheLayoutOfTheSelectedFlavour) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.label);
    fs::remove_all(MachinePaths::SystemFolder());
    if (c.iis6) MakeIis6(*c.iis6);
    if (c.iis7) MakeIis7(*c.iis7);
    Open(c.isWow64);
    EXPECT_EQ(VersionList(), c.list);
    EXPECT_EQ(Layout(), c.layout);
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_FALSE(config_.modified);
  }
}

TEST_F(BasicPageTest, ChoosingAFlavourLaysOutForIt) {
  MakeIis6({kFilter});
  MakeIis7({});
  Open();
  ASSERT_EQ(Layout(), "unregistered, x64 hidden unchecked");
  // The administrator picks IIS 6 with the keyboard: registered there, so the list locks.
  Versions()->setFocus();
  // The key press counts as the user's choice and emits activated; calling setCurrentIndex here
  // would change the entry without running the page's handler.
  QTest::keyClick(Versions(), Qt::Key_Up);
  EXPECT_EQ(VersionList(), "[IIS 6.0 Version]|IIS 7.0 & later Version");
  EXPECT_EQ(Layout(), "registered, x64 hidden unchecked");

  // Removing it there, the list opens again and IIS 7 can be chosen.
  prompts_.Reply(Answer::kNo);
  // Answering No leads to the unregistered layout, which enables the list again; the key press
  // below relies on that.
  Remove()->click();
  EXPECT_FALSE(Registered(false, false));
  EXPECT_EQ(Layout(), "unregistered, x64 hidden unchecked");
  QTest::keyClick(Versions(), Qt::Key_Down);
  EXPECT_EQ(VersionList(), "IIS 6.0 Version|[IIS 7.0 & later Version]");
  EXPECT_EQ(Layout(), "unregistered, x64 hidden unchecked");
  // Only the removal produced messages: the editor's own comes first, then the restart question.
  // Changing the flavour shows none.
  EXPECT_EQ(Shown(), (Messages{kIis6Removed, kQuestion}));
}

TEST_F(BasicPageTest, ChoosingAFlavourOn64BitWindowsProposesTheBuildFound) {
  MakeIis6({kFilterX64});
  MakeIis7({});
  Open(1);
  // IIS 7 is selected and holds neither build, so the checked box is the proposal for 64-bit
  // Windows, not a registration that was found.
  EXPECT_EQ(Layout(), "unregistered, x64 shown checked");
  X64()->click();  // the administrator unchecks it; the layout refresh decides again
  QTest::keyClick(Versions(), Qt::Key_Up);
  EXPECT_EQ(VersionList(), "[IIS 6.0 Version]|IIS 7.0 & later Version");
  // For IIS 6 the 32-bit build is missing and the 64-bit one is there, so the refresh checks the
  // box again whatever the click had left.
  EXPECT_EQ(Layout(), "registered, x64 shown checked");
}

// ---- the settings ----

TEST_F(BasicPageTest, PriorityClicksStoreTheirTextEvenWhenAlreadyChecked) {
  // The lower-case text is not recognised, so the page opens with Low checked and the first click
  // on Medium is a real change.
  config_.priority = "medium";
  Open();
  const struct {
    int id;
    const char* stored;
  } clicks[] = {{1065, "Medium"}, {1065, "Medium"}, {1062, "High"}, {1060, "Low"}, {1060, "Low"}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.stored);
    // Cleared before each click, so the repeated clicks on Medium and on Low must set it again
    // although the stored text stays the same.
    config_.modified = false;
    Find<QRadioButton>(c.id)->click();
    EXPECT_EQ(config_.priority, c.stored);
    EXPECT_TRUE(config_.modified);
    for (int id : {1060, 1065, 1062}) EXPECT_EQ(Find<QRadioButton>(id)->isChecked(), id == c.id);
  }
  EXPECT_TRUE(prompts_.messages.empty());
}

// ---- Add ----

TEST_F(BasicPageTest, TheBuildFollowsTheVisibleBox) {
  const struct {
    const char* label;
    int isWow64;
    std::optional<bool> box;  // set before Add; nullopt: as the page laid it out
    bool x64Registered;
  } cases[] = {
      {"64-bit Windows proposes the 64-bit build", 1, std::nullopt, true},
      {"64-bit Windows, box unchecked", 1, false, false},
      {"32-bit Windows ignores the hidden box even when checked", 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MakeIis7({});
    Open(c.isWow64);
    // Setting the box runs no handler of the page; its state is read only when Add is clicked. In
    // the third case it is checked but hidden, so the 32-bit build is registered.
    if (c.box) X64()->setChecked(*c.box);
    prompts_.Reply(Answer::kNo);
    Add()->click();
    EXPECT_EQ(Registered(true, true), c.x64Registered);
    EXPECT_EQ(Registered(true, false), !c.x64Registered);
    // "registered," is 11 characters long. An unregistered page would give "unregistere" here, so
    // the comparison tells the two apart without looking at the box, which differs between the
    // cases.
    EXPECT_EQ(Layout().substr(0, 11), "registered,");
  }
}

}  // namespace
}  // namespace quovara
