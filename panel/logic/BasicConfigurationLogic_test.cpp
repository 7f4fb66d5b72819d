// Tests of the Basic page through its logic, on a recording view and a machine root of
// the test's own: the IIS 6 metabase store and IIS 7's applicationHost.config under
// QUOVARA_ROOT, read and edited by the real IISEditor; the restart and the message boxes
// scripted.
#include "panel/logic/BasicConfigurationLogic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/QuovaraKey.h"
#include "panel/logic/testing/BasicConfigurationSamples.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/logic/testing/RecordingView.h"
#include "panel/logic/testing/ScriptedAnswers.h"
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

// One fixture instance serves one test, but a test may call Open many times. config_, prompts_ and
// system_ outlive each page, so a loop over cases has to reset by hand whatever the previous case
// left in them: messages, the restart count, the modified flag.
class BasicLogicTest : public ::testing::Test {
 protected:
  void SetUp() override { UseBasicMachine(root_); }
  // Runs once after the test body, on what prompts_ holds then; where a test clears the messages
  // between cases, those of the last case are left.
  void TearDown() override { ExpectBasicBoxes(prompts_); }

  // Builds the page's logic on a new view and runs its initialisation.
  BasicConfigurationLogic& Open(int isWow64 = 0) {
    // The old page was built on the old view, so it goes first; assigning view_ while that page
    // lived would leave it with a destroyed view.
    page_.reset();
    view_ = std::make_unique<testing::RecordingView>(BasicConfigurationLogic::Table());
    page_ = std::make_unique<BasicConfigurationLogic>(*view_, config_, prompts_, system_, isWow64);
    // The lambda reads page_ when an event arrives, so it reaches the page of the latest Open. It
    // is set before Initialise, so an event sent during initialisation would find its way too.
    view_->Route([this](int id) { page_->OnCommand(id); });
    page_->Initialise();
    return *page_;
  }

  // A check box clicked: it toggles itself, then tells the logic.
  void ClickBox(int id) {
    view_->SetChecked(id, !view_->Checked(id));
    view_->Click(id);
  }
  // A radio button clicked: it checks itself, unchecking the others of its group.
  void ClickRadio(int id) {
    // Low, Medium and High. Clicking the button that is already checked leaves the group as it
    // was, and the click is still sent.
    for (int other : {1060, 1065, 1062}) view_->SetChecked(other, other == id);
    view_->Click(id);
  }
  // The arrow keys on the IIS version list: the entry above (-1) or below (+1), when there
  // is one, is chosen.
  void MoveVersion(int step) {
    const int next = view_->Selection(1081) + step;
    // At either end nothing is sent, since no selection changes: with two entries and entry 1
    // selected, +1 gives 2, which equals the size, so neither Select nor Click runs.
    if (next < 0 || static_cast<size_t>(next) >= view_->Get(1081).items.size()) return;
    // The entry is chosen before the event goes out, so the logic finds the new selection. Click
    // can stand for the list's kSelectionChanged because OnCommand receives just the id.
    view_->Select(1081, next);
    view_->Click(1081);
  }

  // The list's entries, "|"-joined, with the selected one in brackets.
  std::string VersionList() {
    // An empty list gives an empty string, and a list with nothing selected has no brackets.
    std::string entries;
    const auto& items = view_->Get(1081).items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) entries += "|";
      entries += static_cast<int>(i) == view_->Selection(1081) ? "[" + items[i] + "]" : items[i];
    }
    return entries;
  }
  // "registered", "unregistered" or each control's state, then the 64-bit box's state.
  std::string Layout() {
    // 1003 is Add, 1001 Remove, 1081 the version list and 1078 the 64-bit box.
    const bool add = view_->Enabled(1003), remove = view_->Enabled(1001);
    const bool list = view_->Enabled(1081), x64 = view_->Enabled(1078);
    std::string layout;
    // Registered means that Remove alone is enabled; the list and the 64-bit box are locked with
    // Add. A combination without a name is spelled out control by control, so a failed comparison
    // tells which one is off.
    if (!add && !list && !x64 && remove)
      layout = "registered";
    else if (add && list && x64 && !remove)
      layout = "unregistered";
    else if (add && list && x64 && remove)
      layout = "all enabled";
    else
      layout = std::string("add ") + (add ? "on" : "off") + ", remove " + (remove ? "on" : "off") +
               ", list " + (list ? "on" : "off") + ", x64 " + (x64 ? "on" : "off");
    // Visibility and check mark are reported apart, because the box can be checked while hidden: a
    // successful restart after Remove on 32-bit Windows gives "x64 hidden checked".
    layout += view_->Get(1078).visible ? ", x64 shown" : ", x64 hidden";
    layout += view_->Checked(1078) ? " checked" : " unchecked";
    return layout;
  }
  // The messages shown, as "caption|text".
  Messages Shown() {
    Messages shown;
    for (const auto& m : prompts_.messages) shown.push_back(m.caption + "|" + m.text);
    return shown;
  }

  // Declared first because config_ takes its path from it. Members are destroyed in reverse order,
  // so the folder also outlasts everything below.
  testing::TempFolder root_{"panel-basic"};
  IniConfig config_{root_.File("quovara.ini")};
  testing::ScriptedAnswers prompts_;
  EditorCountingSystem system_;
  std::unique_ptr<testing::RecordingView> view_;
  // Declared last, so it is destroyed before the view, the system, the prompts and the
  // configuration it was given.
  std::unique_ptr<BasicConfigurationLogic> page_;
};

// ---- initialisation ----

TEST_F(BasicLogicTest, ServerVariablesBoxIsCheckedOnlyByOne) {
  // Just the exact text "1" checks the box; a leading space or the word "true" leaves it
  // unchecked.
  const struct {
    const char* value;
    bool checked;
  } cases[] = {{"1", true}, {"0", false}, {"", false}, {"true", false}, {" 1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    config_.isServerVar = c.value;
    Open();
    EXPECT_EQ(view_->Checked(1070), c.checked);
    // Opening the page must not normalise what it read: "true" stays "true" until the
    // administrator clicks, and the configuration does not count as modified.
    EXPECT_EQ(config_.isServerVar, c.value);
    EXPECT_FALSE(config_.modified);
  }
}

TEST_F(BasicLogicTest, PriorityChecksMediumOrHighOnlyWhenSpelledSo) {
  // Case and trailing spaces count. "HIGH" and "High " match neither name and so show as Low
  // (1060), like empty or unknown text.
  const struct {
    const char* value;
    int checked;
  } cases[] = {{"Medium", 1065}, {"High", 1062}, {"Low", 1060},    {"medium", 1060},
               {"HIGH", 1060},   {"", 1060},     {"Normal", 1060}, {"High ", 1060}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    config_.priority = c.value;
    Open();
    for (int id : {1060, 1065, 1062}) EXPECT_EQ(view_->Checked(id), id == c.checked);
    // The button shown and the text stored may differ here: "medium" shows Low but stays "medium".
    EXPECT_EQ(config_.priority, c.value);
    EXPECT_FALSE(config_.modified);
  }
}

TEST_F(BasicLogicTest, StartsInTheLayoutOfTheSelectedFlavour) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.label);
    // Removes the stores of the previous case, which would otherwise add a flavour to this one's
    // list.
    fs::remove_all(MachinePaths::SystemFolder());
    // An unset flavour gets no store at all. That differs from an empty filter list, which means
    // the flavour is installed with nothing registered.
    if (c.iis6) MakeIis6(*c.iis6);
    if (c.iis7) MakeIis7(*c.iis7);
    Open(c.isWow64);
    EXPECT_EQ(VersionList(), c.list);
    EXPECT_EQ(Layout(), c.layout);
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_FALSE(config_.modified);
  }
}

TEST_F(BasicLogicTest, ChoosingAFlavourLaysOutForIt) {
  // The filter is registered on IIS 6 alone, while the page opens on IIS 7; the first layout is
  // therefore "unregistered" and has to change with the selection.
  MakeIis6({kFilter});
  MakeIis7({});
  Open();
  ASSERT_EQ(Layout(), "unregistered, x64 hidden unchecked");
  // The administrator picks IIS 6 with the keyboard: registered there, so the list locks.
  MoveVersion(-1);
  EXPECT_EQ(VersionList(), "[IIS 6.0 Version]|IIS 7.0 & later Version");
  EXPECT_EQ(Layout(), "registered, x64 hidden unchecked");

  // Removing it there, the list opens again and IIS 7 can be chosen.
  prompts_.Reply(Answer::kNo);
  // Remove ends with the restart question, so its answer is scripted before the click. With No,
  // the layout changes at once and no restart is made.
  view_->Click(1001);
  EXPECT_FALSE(Registered(false, false));
  EXPECT_EQ(Layout(), "unregistered, x64 hidden unchecked");
  MoveVersion(+1);
  EXPECT_EQ(VersionList(), "IIS 6.0 Version|[IIS 7.0 & later Version]");
  EXPECT_EQ(Layout(), "unregistered, x64 hidden unchecked");
  EXPECT_EQ(Shown(), (Messages{kIis6Removed, kQuestion}));
}

TEST_F(BasicLogicTest, ChoosingAFlavourOn64BitWindowsProposesTheBuildFound) {
  // The 64-bit build is registered on IIS 6 and nothing on IIS 7. The box is checked for both: as
  // a proposal on IIS 7, as the build found on IIS 6.
  MakeIis6({kFilterX64});
  MakeIis7({});
  Open(1);
  EXPECT_EQ(Layout(), "unregistered, x64 shown checked");
  // The administrator unchecks it (it toggles itself; the page is not told); the layout
  // refresh decides again.
  view_->SetChecked(1078, false);
  MoveVersion(-1);
  EXPECT_EQ(VersionList(), "[IIS 6.0 Version]|IIS 7.0 & later Version");
  // The box was cleared just before the move, so "checked" can come from the refresh alone.
  EXPECT_EQ(Layout(), "registered, x64 shown checked");
}

// ---- the settings ----

TEST_F(BasicLogicTest, ServerVariablesClicksWriteOneAndZero) {
  // The empty text and "true" show an unchecked box, so the first click checks it and writes "1",
  // as it does from "0".
  const struct {
    const char* start;
    std::vector<std::string> written;  // after each click
  } cases[] = {{"0", {"1", "0"}}, {"1", {"0", "1"}}, {"", {"1", "0"}}, {"true", {"1", "0"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    config_.isServerVar = c.start;
    // Reset for each case, or the flag set by the previous case's clicks would satisfy the check
    // below.
    config_.modified = false;
    Open();
    for (const std::string& expected : c.written) {
      ClickBox(1070);
      EXPECT_EQ(config_.isServerVar, expected);
      EXPECT_EQ(view_->Checked(1070), expected == "1");
      EXPECT_TRUE(config_.modified);
    }
  }
}

TEST_F(BasicLogicTest, PriorityClicksStoreTheirTextEvenWhenAlreadyChecked) {
  // Shows as Low on opening, though the stored text is none of the three names.
  config_.priority = "medium";
  Open();
  const struct {
    int id;
    const char* stored;
  } clicks[] = {{1065, "Medium"}, {1065, "Medium"}, {1062, "High"}, {1060, "Low"}, {1060, "Low"}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.stored);
    // Cleared before every click, so the second click on Medium has to set the flag by itself even
    // though neither the button nor the text changes.
    config_.modified = false;
    ClickRadio(c.id);
    EXPECT_EQ(config_.priority, c.stored);
    EXPECT_TRUE(config_.modified);
    for (int id : {1060, 1065, 1062}) EXPECT_EQ(view_->Checked(id), id == c.id);
  }
  EXPECT_TRUE(prompts_.messages.empty());
}

// ---- Add and Remove ----

enum class Restart { kNo, kYes, kYesFails };

// One run of Add or Remove: iis7 and restart set it up, the rest is expected. shown lists the
// boxes in order, and restarts counts attempts, so a restart that fails still counts 1.
struct ActionCase {
  const char* label;
  bool iis7;
  Restart restart;
  Messages shown;
  std::string layout;
  int restarts;
};

void ScriptRestart(testing::ScriptedAnswers& prompts, EditorCountingSystem& system,
                   Restart restart) {
  // kYes and kYesFails both accept the restart; they differ in the result queued next, true or
  // false. Call this before the click that asks.
  prompts.Reply(restart == Restart::kNo ? Answer::kNo : Answer::kYes);
  // After No there is no restart to use up a result, and one queued here would be left over for
  // the next case.
  if (restart != Restart::kNo) system.restartResults.push_back(restart == Restart::kYes);
}

TEST_F(BasicLogicTest, AddRegistersThenOffersTheRestart) {
  // clang-format off
  const ActionCase cases[] = {
      {"IIS 7, no restart", true, Restart::kNo, {kQuestion}, "registered, x64 hidden unchecked", 0},
      {"IIS 7, restarted", true, Restart::kYes, {kQuestion, kRestarted},
       "registered, x64 hidden unchecked", 1},
      {"IIS 7, restart failed: Add offered again", true, Restart::kYesFails,
       {kQuestion, kRestartFailed}, "unregistered, x64 hidden unchecked", 1},
      {"IIS 6, no restart", false, Restart::kNo, {kIis6Installed, kQuestion},
       "registered, x64 hidden unchecked", 0},
      {"IIS 6, restarted", false, Restart::kYes, {kIis6Installed, kQuestion, kRestarted},
       "registered, x64 hidden unchecked", 1},
      {"IIS 6, restart failed", false, Restart::kYesFails,
       {kIis6Installed, kQuestion, kRestartFailed}, "unregistered, x64 hidden unchecked", 1},
  };
  // clang-format on
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(MachinePaths::SystemFolder());
    c.iis7 ? MakeIis7({}) : MakeIis6({});
    prompts_.messages.clear();
    system_.restarts = 0;
    Open();
    ASSERT_EQ(Layout(), "unregistered, x64 hidden unchecked");
    ScriptRestart(prompts_, system_, c.restart);
    view_->Click(1003);
    // Holds when the restart failed too: the filter stays registered although the layout goes back
    // to offering Add.
    EXPECT_TRUE(Registered(c.iis7, false));
    // isWow64 is 0 in these cases, so Add must register the 32-bit build alone.
    EXPECT_FALSE(Registered(c.iis7, true));
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Layout(), c.layout);
    EXPECT_EQ(system_.restarts, c.restarts);
    EXPECT_FALSE(config_.modified);
  }
}

TEST_F(BasicLogicTest, RemoveUnregistersThenOffersTheRestart) {
  // clang-format off
  const ActionCase cases[] = {
      {"IIS 7, no restart", true, Restart::kNo, {kQuestion}, "unregistered, x64 hidden unchecked",
       0},
      {"IIS 7, restarted: the 64-bit build proposed", true, Restart::kYes, {kQuestion, kRestarted},
       "unregistered, x64 hidden checked", 1},
      {"IIS 7, restart failed: Remove offered again", true, Restart::kYesFails,
       {kQuestion, kRestartFailed}, "registered, x64 hidden unchecked", 1},
      {"IIS 6, no restart", false, Restart::kNo, {kIis6Removed, kQuestion},
       "unregistered, x64 hidden unchecked", 0},
      {"IIS 6, restarted", false, Restart::kYes, {kIis6Removed, kQuestion, kRestarted},
       "unregistered, x64 hidden checked", 1},
      {"IIS 6, restart failed", false, Restart::kYesFails,
       {kIis6Removed, kQuestion, kRestartFailed}, "registered, x64 hidden unchecked", 1},
  };
  // clang-format on
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(MachinePaths::SystemFolder());
    // The 32-bit build is registered up front, so the page opens with Remove enabled. After a
    // successful restart the hidden 64-bit box ends up checked; after No it stays unchecked.
    c.iis7 ? MakeIis7({kFilter}) : MakeIis6({kFilter});
    prompts_.messages.clear();
    system_.restarts = 0;
    Open();
    ASSERT_EQ(Layout(), "registered, x64 hidden unchecked");
    ScriptRestart(prompts_, system_, c.restart);
    view_->Click(1001);
    // Holds when the restart failed too: the registration is gone although the layout goes back to
    // offering Remove.
    EXPECT_FALSE(Registered(c.iis7, false));
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Layout(), c.layout);
    EXPECT_EQ(system_.restarts, c.restarts);
    EXPECT_FALSE(config_.modified);
  }
}

TEST_F(BasicLogicTest, RegistrationThatFailsKeepsTheLayout) {
  // IIS 7 refuses an install folder that cannot stand in an attribute.
  MakeIis7({});
  // SetText returns 0 on success. The quotation mark in the folder name is what makes the
  // installation fail.
  ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, "/opt/a\"b"), 0);
  Open();
  view_->Click(1003);
  EXPECT_FALSE(Registered(true, false));
  // The failure is the one box shown: no restart is offered when nothing was registered, so no
  // answer is scripted.
  EXPECT_EQ(Shown(), (Messages{kInstallFailed}));
  EXPECT_EQ(Layout(), "unregistered, x64 hidden unchecked");

  // IIS 6 goes away after the page started: both steps of Install report it.
  fs::remove_all(MachinePaths::SystemFolder());
  MakeIis6({});
  prompts_.messages.clear();
  Open();
  // Deleted after Open, so IIS 6 is still selected in the list when Add finds its store missing.
  fs::remove(MetabaseStore::DefaultPath());
  view_->Click(1003);
  EXPECT_EQ(Shown(), (Messages{kNoIis6, kNoIis6, kInstallFailed}));
  EXPECT_EQ(Layout(), "unregistered, x64 hidden unchecked");

  // The registration was removed behind the page's back: Remove fails.
  fs::remove_all(MachinePaths::SystemFolder());
  MakeIis7({kFilter});
  prompts_.messages.clear();
  Open();
  ASSERT_EQ(Layout(), "registered, x64 hidden unchecked");
  // Rewrites the store without the filter while the open page still shows it as registered.
  MakeIis7({});
  view_->Click(1001);
  EXPECT_EQ(Shown(), (Messages{kUninstallFailed}));
  EXPECT_EQ(Layout(), "registered, x64 hidden unchecked");
  // The count is not reset in this test, so zero covers all three failures.
  EXPECT_EQ(system_.restarts, 0);
  EXPECT_FALSE(config_.modified);
}

// An install that does not take (no restriction list in applicationHost.config, a
// numeric FilterLoadOrder) is reported as the failure it is: the editor's reason, then the
// page's failure message, and the page stays ready to Add.
TEST_F(BasicLogicTest, InstallThatDoesNotTakeShowsTheFailure) {
  const std::string appHost = MachinePaths::ApplicationHostConfig();
  // store is the whole content of the file at path, and reason is the editor's box in the
  // "caption|text" form of Shown.
  const struct {
    const char* label;
    bool iis7;
    std::string path;
    std::string store;
    std::string reason;
  } cases[] = {
      {"IIS 7 without a restriction list", true, appHost,
       "<configuration><system.webServer><isapiFilters /></system.webServer></configuration>",
       "Quovara ISAPI Filter|" + appHost +
           " has no <isapiCgiRestriction> element in <system.webServer><security>.\n"
           "Quovara ISAPI Filter has not been installed."},
      {"IIS 6 with a numeric load order", false, MetabaseStore::DefaultPath(),
       "FilterLoadOrder=I:1\n",
       "Quovara ISAPI Filter|FilterLoadOrder of IIS://localhost/w3svc/Filters is a number, not a "
       "list of filter names.\nQuovara ISAPI Filter has not been installed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(MachinePaths::SystemFolder());
    // remove_all took the folder away, and writing the file needs it back.
    fs::create_directories(fs::path(c.path).parent_path());
    ASSERT_TRUE(testing::WriteFile(c.path, c.store));
    prompts_.messages.clear();
    Open();
    // One store exists, so the list has one entry and it is selected.
    ASSERT_EQ(VersionList(), c.iis7 ? "[IIS 7.0 & later Version]" : "[IIS 6.0 Version]");
    view_->Click(1003);
    EXPECT_EQ(Shown(), (Messages{c.reason, kInstallFailed}));
    EXPECT_EQ(Layout(), "unregistered, x64 hidden unchecked");
    // The file must come out unchanged: a failed install leaves no half-made edit behind.
    EXPECT_EQ(testing::ReadFile(c.path), c.store);
    EXPECT_EQ(system_.restarts, 0);
  }
}

TEST_F(BasicLogicTest, TheBuildFollowsTheVisibleBox) {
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
    // Rewrites the store without filters, so the build registered by the previous case is gone.
    MakeIis7({});
    Open(c.isWow64);
    // Set without a click: the control table gives box 1078 no event, so Add has to read its state
    // itself.
    if (c.box) view_->SetChecked(1078, *c.box);
    prompts_.Reply(Answer::kNo);
    view_->Click(1003);
    EXPECT_EQ(Registered(true, true), c.x64Registered);
    // Exactly one of the two builds may be registered.
    EXPECT_EQ(Registered(true, false), !c.x64Registered);
    // "registered," is 11 characters long; an unregistered page would give "unregistere". The rest
    // of the text is left out because the box differs from case to case.
    EXPECT_EQ(Layout().substr(0, 11), "registered,");
  }
}

TEST_F(BasicLogicTest, RemoveOn64BitWindowsTakesTheBuildFound) {
  MakeIis7({kFilterX64});
  Open(1);
  ASSERT_EQ(Layout(), "registered, x64 shown checked");
  // No restart result is queued, and the restart is expected to succeed.
  prompts_.Reply(Answer::kYes);
  view_->Click(1001);
  EXPECT_FALSE(Registered(true, true));
  EXPECT_EQ(Shown(), (Messages{kQuestion, kRestarted}));
  EXPECT_EQ(Layout(), "unregistered, x64 shown checked");
}

TEST_F(BasicLogicTest, EachActionTakesAFreshEditorFromTheSystem) {
  MakeIis6({});
  MakeIis7({});
  Open(1);
  // The initialisation takes the first editor. The change of selection, Add and Remove then take
  // one each, giving 2, 3 and 4.
  EXPECT_EQ(system_.editors.size(), 1u);
  MoveVersion(-1);
  EXPECT_EQ(system_.editors.size(), 2u);
  prompts_.Reply(Answer::kNo);
  view_->Click(1003);
  EXPECT_EQ(system_.editors.size(), 3u);
  prompts_.Reply(Answer::kNo);
  view_->Click(1001);
  ASSERT_EQ(system_.editors.size(), 4u);
  for (const auto& [messages, isWow64] : system_.editors) {
    EXPECT_EQ(messages, &prompts_);  // the IIS 6 messages reach the administrator
    EXPECT_EQ(isWow64, 1);
  }
  ClickBox(1070);  // the settings need no editor
  ClickRadio(1062);
  EXPECT_EQ(system_.editors.size(), 4u);
}

// Neither MakeIis6 nor MakeIis7 is called, so no flavour can be selected and the page leaves every
// control enabled.
TEST_F(BasicLogicTest, WithoutAFlavourAddAndRemoveReportTheFailure) {
  Open(1);
  ASSERT_EQ(Layout(), "all enabled, x64 shown unchecked");
  view_->Click(1003);
  view_->Click(1001);
  // Each click gives one failure box and no restart question, so no answers are scripted.
  EXPECT_EQ(Shown(), (Messages{kInstallFailed, kUninstallFailed}));
  EXPECT_EQ(Layout(), "all enabled, x64 shown unchecked");
  EXPECT_FALSE(fs::exists(MachinePaths::SystemFolder()));  // nothing was created or asked
  EXPECT_EQ(system_.editors.size(), 1u);                   // the initialisation's only
  EXPECT_EQ(system_.restarts, 0);
}

}  // namespace
}  // namespace quovara
