// The main window: its caption, controls and tabs, the pages' initialisation, About,
// Save (and the restart it offers, and how a failed save is reported), Exit, Escape and
// the title-bar close, and the pages shown again after a restore.
#include "panel/PageMain.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <ostream>

#include "config/QuovaraKey.h"
#include "panel/DialogAbout.h"
#include "panel/logic/PanelStartup.h"
#include "panel/logic/testing/MainWindowSamples.h"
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

using testing::kExitQuestion;
using testing::kRestartQuestion;

// The control panel as start-up leaves it, with the configuration file MyConfig names
// (or none), and its main window.
class PageMainTest : public ::testing::Test {
 protected:
  // The start-up itself waits for Open, so that a test can first choose the path MyConfig names
  // or, as the test with counting pages does, start up without the fixture's window.
  void SetUp() override {
    root_.UseAsRoot();
    ini_ = root_.Write("quovara.ini", testing::kStartingConfig);
  }

  // Starts up with MyConfig naming `path` (none when empty) and opens the window.
  void Open(const std::string& path) {
    // Start-up has to run first: the context built next holds a reference to the configuration it
    // leaves in startup_.config.
    testing::StartUpWith(startup_, prompts_, path);
    // prompts_ is passed twice because the same object is both the context's PanelPrompts and its
    // DialogRunner. Messages, file pickers and modal dialogs are thus scripted and recorded in one
    // place.
    context_ = std::make_unique<PanelContext>(
        PanelContext{*startup_.config, prompts_, prompts_, system_, startup_.isWow64});
    window_ = std::make_unique<PageMain>(*context_);
    window_->show();
  }
  void Open() { Open(ini_); }

  // Finds a button by the object name made from its identifier, such as "id1023" for 1023. The
  // result is null when the window has no such button, which the first test checks before using
  // it.
  QPushButton* Button(int id) const { return window_->findChild<QPushButton*>(ControlName(id)); }
  IniConfig& Config() { return *startup_.config; }

  // The order of these members matters. They are destroyed from last to first, so the window goes
  // before the context it refers to, and the context before the configuration, system and prompts
  // behind its references.
  TempFolder root_{"panel-main"};
  std::string ini_;
  ScriptedPrompts prompts_;
  RecordingSystem system_;
  PanelStartup startup_;
  std::unique_ptr<PanelContext> context_;
  std::unique_ptr<PageMain> window_;
};

TEST_F(PageMainTest, ShowsItsCaptionBannerButtonsAndTheFivePagesInOrder) {
  Open();
  EXPECT_EQ(window_->windowTitle().toStdString(), "Quovara ISAPI Filter - Control Panel");
  EXPECT_FALSE(window_->windowIcon().isNull());
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
  // Equal minimum and maximum sizes leave the user no size to drag to, which is how the fixed
  // frame shows itself in Qt.
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "not resizable";
  auto* banner = window_->findChild<QLabel*>(ControlName(1055));
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(banner->pixmap().isNull());

  const struct {
    int id;
    const char* text;
    bool isDefault;
  } buttons[] = {{1019, "About", true}, {1023, "&Save", false}, {1025, "&Exit", false}};
  for (const auto& b : buttons) {
    QPushButton* button = Button(b.id);
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(button->text().toStdString(), b.text);
    EXPECT_EQ(button->isDefault(), b.isDefault) << b.text;
  }

  const char* captions[] = {"Basic Configuration", "Advanced Configuration", "Domain Filter",
                            "Redirection", "Backup/Restore Management"};
  // A tab's index is also its page's index in pages(), and the tab holds the page widget itself,
  // not a wrapper. The tests that switch pages by number rely on this order.
  QTabWidget* tabs = window_->tabs();
  ASSERT_EQ(tabs->count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tabs->tabText(i).toStdString(), captions[i]);
    EXPECT_EQ(window_->pages()[i]->Caption().toStdString(), captions[i]);
    EXPECT_EQ(tabs->widget(i), window_->pages()[i]);
  }
}

// A page that counts its initialisations.
class CountingPage : public PanelPage {
 public:
  explicit CountingPage(QString caption) : PanelPage(nullptr), caption_(std::move(caption)) {}
  QString Caption() const override { return caption_; }
  void Initialise() override { ++initialised; }
  int initialised = 0;

 private:
  QString caption_;
};

// Uses its own window, built from counting pages in place of the real ones, so that each call of
// Initialise can be seen. The pages have no parent when made and the test deletes none of them
// itself; it reads their counters while the window still exists.
TEST_F(PageMainTest, EachPageIsInitialisedOnceWhenItsTabIsFirstShown) {
  ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, ini_), 0);
  startup_.StartUp(prompts_);
  PanelContext context{*startup_.config, prompts_, prompts_, system_, 0};
  auto* first = new CountingPage("first");
  auto* second = new CountingPage("second");
  auto* third = new CountingPage("third");
  PageMain window(context, {first, second, third});
  EXPECT_EQ(first->initialised + second->initialised + third->initialised, 0)
      << "nothing before the window is shown";
  window.show();
  EXPECT_EQ(first->initialised, 1);
  EXPECT_EQ(second->initialised, 0);
  // Shows the third page, goes back to the first, then to the third again, and finally hides and
  // shows the whole window. The first and third pages get further show events but must stay at one
  // initialisation, while the second is never chosen and stays at 0.
  window.tabs()->setCurrentIndex(2);
  window.tabs()->setCurrentIndex(0);
  window.tabs()->setCurrentIndex(2);
  window.hide();
  window.show();
  EXPECT_EQ(first->initialised, 1);
  EXPECT_EQ(second->initialised, 0);
  EXPECT_EQ(third->initialised, 1);
}

TEST_F(PageMainTest, AboutShowsTheProductAndVersionAndCloses) {
  Open();
  std::string caption, text;
  // The script must be queued before the click below, because the click runs the modal dialog to
  // its end. What the script reads is kept in the outer variables, so that it can be checked after
  // the dialog is gone.
  prompts_.Dialog([&](PanelDialog& dialog) {
    caption = dialog.windowTitle().toStdString();
    // The "|" after each label marks where its text ends. The searches below include it, so a
    // label with anything after the version would not match.
    for (QLabel* label : dialog.findChildren<QLabel*>()) text += label->text().toStdString() + "|";
    auto* close = dialog.findChild<QPushButton*>(ControlName(1));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text().toStdString(), "Close");
    close->click();
  });
  Button(1019)->click();
  // An ASSERT inside the script leaves just the script, not the test, so the run and its closing
  // are checked again here.
  ASSERT_EQ(prompts_.dialogRuns.size(), 1u);
  EXPECT_TRUE(prompts_.dialogRuns[0].closed);
  EXPECT_EQ(caption, "About");
  EXPECT_NE(text.find("Quovara ISAPI Filter Control Panel|"), std::string::npos) << text;
  EXPECT_NE(text.find("QuovaraPanel " QUOVARA_TEST_VERSION "|"), std::string::npos) << text;
  EXPECT_TRUE(prompts_.messages.empty());
}

// Exit answered No leaves the window up (the rest of Save and Exit is MainWindowLogic's,
// tested on a recording view).
TEST_F(PageMainTest, ExitWithChangesAndNoLeavesTheWindowUp) {
  Open();
  // Set by hand in place of an edit on a page, so that Exit has something to ask about. The answer
  // is queued before the click because the question is put while the click is being handled.
  Config().modified = true;
  prompts_.Reply(Answer::kNo);
  Button(1025)->click();
  EXPECT_TRUE(system_.endCodes.empty());
  EXPECT_TRUE(window_->isVisible());
}

// A restore answered No, then Save: the running panel took the restored file, so the
// Save keeps it, and every page already shown shows it (the pages not shown yet read it
// when they are).
TEST_F(PageMainTest, RestoreAnsweredNoThenSaveKeepsWhatWasRestored) {
  Open();
  // Shows the first three pages so that they are already initialised and hold the old values when
  // the restore comes. The Redirection page, index 3, is left out on purpose and is first shown
  // after the restore.
  for (int tab : {0, 1, 2}) window_->tabs()->setCurrentIndex(tab);
  // An edit that was never saved. The restore must replace it, both in the configuration and in
  // the field on the page.
  Config().ipdb = "/unsaved/edit.bin";
  Config().modified = true;
  const std::string backup = root_.Write(
      "backup.ini",
      "[BaseConfig]\nIPDB=/restored/geo.bin\nPriority=High\nisServerVar=1\nRedirection=1\n"
      "[Domain]\nexample.org=example.org\n");
  // The picked file and the answer No are queued before the click on the restore button, which
  // uses both.
  prompts_.File(backup);
  prompts_.Reply(Answer::kNo);
  window_->tabs()->setCurrentIndex(4);
  window_->findChild<QPushButton*>(ControlName(115))->click();
  // After the restore the configuration in memory is what the file holds, so nothing counts as
  // unsaved any more.
  EXPECT_FALSE(Config().modified);
  EXPECT_TRUE(window_->findChild<QRadioButton*>(ControlName(1062))->isChecked());
  EXPECT_TRUE(window_->findChild<QCheckBox*>(ControlName(1070))->isChecked());
  EXPECT_EQ(window_->findChild<QLineEdit*>(ControlName(1043))->text().toStdString(),
            "/restored/geo.bin");
  EXPECT_FALSE(window_->findChild<QCheckBox*>(ControlName(1016))->isChecked());
  auto* domains = window_->findChild<QTreeWidget*>(ControlName(1038));
  ASSERT_EQ(domains->topLevelItemCount(), 1);
  EXPECT_EQ(domains->topLevelItem(0)->text(0).toStdString(), "example.org");
  // This page is initialised here for the first time and reads the configuration as restored, so
  // Redirection=1 in the backup gives a checked box without any refresh.
  window_->tabs()->setCurrentIndex(3);
  EXPECT_TRUE(window_->findChild<QCheckBox*>(ControlName(1005))->isChecked());

  // Save puts a question of its own, so it needs a second answer.
  prompts_.Reply(Answer::kNo);
  Button(1023)->click();
  // Reads the file again into a new object. Checking Config() would show just what is in memory,
  // not that Save wrote the restored values to the panel's own file.
  const IniConfig saved(ini_);
  EXPECT_EQ(saved.ipdb, "/restored/geo.bin");
  EXPECT_EQ(saved.priority, "High");
  EXPECT_EQ(saved.redirection, "1");
  EXPECT_EQ(saved.domainValues, std::vector<std::string>{"example.org"});
  EXPECT_TRUE(prompts_.Done());
}

// Escape and the title bar's close, the dialog's cancel: how the administrator ends the
// window, whether there are unsaved changes, the answer to the Exit question (when asked),
// and whether the window then ends.
struct CancelCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits or underscores.
  const char* label;
  bool escape;  // else the title bar's close
  bool modified;
  // Queued as a reply just when there are changes. In the rows without changes no question is
  // expected and the kOk there is not used.
  Answer answer;
  bool ends;
};

// Both ways of closing go through the same three situations: no changes, changes answered No, and
// changes answered Yes. That gives six rows, and the expected end is the same for both ways.
const CancelCase kCancels[] = {
    {"EscapeWithoutChanges", true, false, Answer::kOk, true},
    {"EscapeWithChangesAnsweredNo", true, true, Answer::kNo, false},
    {"EscapeWithChangesAnsweredYes", true, true, Answer::kYes, true},
    {"CloseWithoutChanges", false, false, Answer::kOk, true},
    {"CloseWithChangesAnsweredNo", false, true, Answer::kNo, false},
    {"CloseWithChangesAnsweredYes", false, true, Answer::kYes, true},
};

class PageMainCancel : public PageMainTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PageMainCancel, AsksAboutUnsavedChangesAndEndsTheDialogWithoutSaving) {
  const CancelCase& c = GetParam();
  Open();
  // Taken after Open, so that the comparison at the end covers just what the closing does to the
  // file.
  const std::string before = ReadFile(ini_);
  if (c.modified) {
    Config().ipdb = "/data/new.bin";
    Config().modified = true;
    prompts_.Reply(c.answer);
  }
  if (c.escape) {
    QTest::keyClick(window_.get(), Qt::Key_Escape);
  } else {
    // close() returns whether the close was accepted, so it must be false when the answer is No. A
    // key click returns nothing, so for Escape the outcome is judged by the window's visibility
    // below.
    EXPECT_EQ(window_->close(), c.ends);
  }
  if (c.modified) {
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, kExitQuestion);
    EXPECT_EQ(prompts_.messages[0].caption, "Exit without save?");
    EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kYesNo);
  } else {
    EXPECT_TRUE(prompts_.messages.empty());
  }
  EXPECT_EQ(window_->isVisible(), !c.ends);
  if (c.ends) {
    EXPECT_EQ(window_->result(), QDialog::Rejected);
  }
  EXPECT_TRUE(system_.endCodes.empty()) << "the dialog's end returns from the window's run";
  EXPECT_EQ(ReadFile(ini_), before);
  // Holds for Yes as well: leaving without saving neither writes the edits nor clears the mark
  // that they are unsaved.
  EXPECT_EQ(Config().modified, c.modified) << "the edits stay, unsaved";
}

INSTANTIATE_TEST_SUITE_P(Table, PageMainCancel, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quovara
