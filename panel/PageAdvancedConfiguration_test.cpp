// Tests of the Advanced page and its page-extension dialog through their Qt widgets: the
// controls, the read-only path fields, rows chosen with the mouse (Ctrl for several),
// Enter on the dialog's default button, and the bytes of a text kept through the window.
// The behaviour itself is AdvancedConfigurationLogic's, tested on a recording view.
#include "panel/PageAdvancedConfiguration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/DialogPageExtension.h"
#include "panel/ReportList.h"
#include "panel/logic/testing/AdvancedConfigurationSamples.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/testing/FindControl.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

using WanderingPrompts = testing::WanderingPrompts<testing::ScriptedPrompts>;

class AdvancedPageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // An answer left in the queue means that a dialog or picker the test expected was never
    // opened.
    EXPECT_TRUE(prompts_.Done()) << "scripted answers left over";
    // The working folder is shared by the whole process, so a test that moved it would affect the
    // ones after it. This runs before temp_ is destroyed.
    fs::current_path(startFolder_);
  }

  // Sets the MIMEType lists from "name|extension" rows.
  void SetList(const Rows& rows) { testing::SetMimeTypes(config_, rows); }

  // Builds the page, shows it and runs its initialisation.
  PageAdvancedConfiguration& Open() {
    // Calling this again replaces the page but keeps config_, which is how the tests imitate the
    // next start of the panel.
    page_ = std::make_unique<PageAdvancedConfiguration>(context_);
    page_->resize(640, 480);
    // The page has to be visible for the simulated mouse clicks, and the events are processed so
    // that the layout is settled before ClickRow asks for a row's position.
    page_->show();
    page_->Initialise();
    QApplication::processEvents();
    return *page_;
  }

  template <typename Control>
  Control* Find(int id) {
    // Searches the current page, so Open must have been called. The result must not be kept across
    // another Open, which destroys the old controls.
    return testing::FindControl<Control>(*page_, id);
  }
  QTreeWidget* List() { return Find<QTreeWidget>(1031); }
  void Click(int id) { Find<QPushButton>(id)->click(); }
  QCheckBox* Logging() { return Find<QCheckBox>(1016); }
  std::string LogField() { return Find<QLineEdit>(1017)->text().toStdString(); }
  std::string DatabaseField() { return Find<QLineEdit>(1043)->text().toStdString(); }

  // The rows shown, as "name|extension".
  Rows Shown() {
    Rows rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = List()->topLevelItem(i);
      rows.push_back((item->text(0) + "|" + item->text(1)).toStdString());
    }
    return rows;
  }
  // The configuration's lists, as "key|value"; a test that the rows are in step.
  Rows Stored() {
    // Checked first because the loop counts values and uses the same index for the keys.
    EXPECT_EQ(config_.mimeTypeKeys.size(), config_.mimeTypeValues.size());
    Rows rows;
    for (size_t i = 0; i < config_.mimeTypeValues.size(); ++i)
      rows.push_back(config_.mimeTypeKeys[i] + "|" + config_.mimeTypeValues[i]);
    // Makes each call of Stored a test in itself: a handler that updated just one side fails here,
    // even if the test's own expectation is met.
    EXPECT_EQ(rows, Shown()) << "rows and configuration out of step";
    return rows;
  }

  // Clicks row `row` as the administrator does; with `add`, Ctrl is held.
  void ClickRow(int row, bool add = false) {
    QTreeWidgetItem* item = List()->topLevelItem(row);
    // ASSERT leaves only this helper; the test itself goes on with the failure recorded.
    ASSERT_NE(item, nullptr);
    // The click goes to the viewport because visualItemRect is in viewport coordinates. A real
    // click is used, rather than a call to select the row, so that the selection mark is set the
    // way a user sets it.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton,
                      add ? Qt::ControlModifier : Qt::NoModifier,
                      List()->visualItemRect(item).center());
  }

  // Scripts the next page-extension dialog: type the texts and press `button` (1 Apply,
  // 2 Cancel). `seen` receives the texts the dialog opened with.
  void Dialog(const std::string& name, const std::string& extension, int button = 1,
              std::vector<std::string>* seen = nullptr) {
    // Captures by copy, because the script runs after this function has returned, when the page
    // opens its dialog. `seen` is copied as a pointer, so the vector behind it must still exist at
    // that time.
    prompts_.Dialog([=](PanelDialog& dialog) {
      auto* nameField = dialog.findChild<QLineEdit*>(ControlName(1044));
      auto* extensionField = dialog.findChild<QLineEdit*>(ControlName(1042));
      ASSERT_NE(nameField, nullptr);
      ASSERT_NE(extensionField, nullptr);
      // Has to be read before the next lines overwrite the fields.
      if (seen != nullptr) {
        seen->push_back(nameField->text().toStdString());
        seen->push_back(extensionField->text().toStdString());
      }
      nameField->setText(QString::fromStdString(name));
      extensionField->setText(QString::fromStdString(extension));
      dialog.findChild<QPushButton*>(ControlName(button))->click();
    });
  }

  const fs::path startFolder_ = fs::current_path();
  testing::TempFolder temp_{"panel-advanced"};
  IniConfig config_{temp_.File("quovara.ini")};
  WanderingPrompts prompts_;
  testing::RecordingSystem system_;
  PanelContext context_{config_, prompts_, prompts_, system_, 0};
  std::unique_ptr<PageAdvancedConfiguration> page_;
};

// ---- the controls and the initialisation ----

TEST_F(AdvancedPageTest, ControlsCarryThePagesTexts) {
  Open();
  EXPECT_EQ(page_->Caption().toStdString(), "Advanced Configuration");
  QTreeWidget* list = List();
  EXPECT_EQ(list->columnCount(), 2);
  EXPECT_EQ(list->headerItem()->text(0).toStdString(), "MIME Type Name");
  EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Page Extension");
  EXPECT_EQ(qobject_cast<ReportList*>(list)->GivenWidth(0), 210);  // scaled to the font
  EXPECT_EQ(qobject_cast<ReportList*>(list)->GivenWidth(1), 230);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_FALSE(list->rootIsDecorated());
  EXPECT_FALSE(list->isSortingEnabled());
  const struct {
    int id;
    const char* text;
  } buttons[] = {{1032, "&Add"}, {1033, "&Edit"}, {1034, "&Remove"}, {1037, "&Clear All"},
                 {114, "..."},   {1000, "..."},   {1102, "..."}};
  for (const auto& b : buttons) EXPECT_EQ(Find<QPushButton>(b.id)->text().toStdString(), b.text);
  EXPECT_EQ(Logging()->text().toStdString(), "Enable logging");
  EXPECT_EQ(Find<QCheckBox>(1103)->text().toStdString(), "Send values in &upper case");
  QStringList titles, labels;
  for (auto* box : page_->findChildren<QGroupBox*>()) titles << box->title();
  for (auto* label : page_->findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(titles.join('|').toStdString(), "Page Extensions|Logging|Quovara Database");
  EXPECT_EQ(labels.join('|').toStdString(),
            "Quovara ISAPI filter only process pages with following extensions.|"
            "Log file directory:|Database file directory:|IPv6 database file:");
}

TEST_F(AdvancedPageTest, PathFieldsAreShownOnly) {
  config_.logging = "/var/log/quovara";
  config_.ipdb = "/opt/quovara/geo.bin";
  config_.ipdb6 = "/opt/quovara/geo6.bin";
  Open();
  for (int id : {1017, 1043, 1101}) {
    QLineEdit* field = Find<QLineEdit>(id);
    EXPECT_TRUE(field->isReadOnly()) << id;
    field->setFocus();
    QTest::keyClicks(field, "/elsewhere");
  }
  EXPECT_EQ(LogField(), "/var/log/quovara");
  EXPECT_EQ(DatabaseField(), "/opt/quovara/geo.bin");
  EXPECT_EQ(Find<QLineEdit>(1101)->text().toStdString(), "/opt/quovara/geo6.bin");
  EXPECT_EQ(config_.logging, "/var/log/quovara");
  EXPECT_EQ(config_.ipdb, "/opt/quovara/geo.bin");
  EXPECT_EQ(config_.ipdb6, "/opt/quovara/geo6.bin");
  EXPECT_FALSE(config_.modified);
}

// What a person meets in the window: the entry "*" reads "every page", and a click on
// "Send values in upper case" stores UpperCaseValues.
TEST_F(AdvancedPageTest, EveryPageRowAndTheUpperCaseBox) {
  SetList({"text/html|.htm", "all pages|*"});
  Open();
  EXPECT_EQ(Shown(), (Rows{"text/html|.htm", "all pages|every page"}));
  QCheckBox* upper = Find<QCheckBox>(1103);
  EXPECT_TRUE(upper->isChecked());
  QTest::mouseClick(upper, Qt::LeftButton, Qt::NoModifier, QPoint(8, upper->height() / 2));
  EXPECT_FALSE(upper->isChecked());
  EXPECT_EQ(config_.upperCaseValues, "0");
  EXPECT_TRUE(config_.modified);
  QTest::mouseClick(upper, Qt::LeftButton, Qt::NoModifier, QPoint(8, upper->height() / 2));
  EXPECT_TRUE(upper->isChecked());
  EXPECT_EQ(config_.upperCaseValues, "1");
}

// ---- the page-extension list ----

TEST_F(AdvancedPageTest, EditOpensOnTheMarkedRowAndAcceptsADuplicate) {
  SetList({"text/html|.htm", "application/x-asp|.asp", "text/plain|.txt"});
  Open();
  Click(1033);  // nothing selected: no dialog
  EXPECT_TRUE(prompts_.dialogRuns.empty());

  // Three rows selected, the last click on the middle one: that row is edited.
  ClickRow(0);
  // With Ctrl held, a click adds its row to the selection and also moves the mark there. The order
  // 0, 2, 1 leaves the mark on a row that is neither the first nor the last, so neither of those
  // could be edited by accident.
  ClickRow(2, true);
  ClickRow(1, true);
  ASSERT_EQ(List()->selectedItems().size(), 3);
  std::vector<std::string> seen;
  // ".htm" already belongs to row 0. Add would drop it, but an edit takes it, since
  // UpdatePageExtension does not compare extensions.
  Dialog("text/asp", ".htm", 1, &seen);
  Click(1033);
  EXPECT_EQ(seen, (std::vector<std::string>{"application/x-asp", ".asp"}));
  EXPECT_EQ(Stored(), (Rows{"text/html|.htm", "text/asp|.htm", "text/plain|.txt"}));
  EXPECT_TRUE(config_.modified);

  // Emptied texts leave the row as it was.
  config_.modified = false;
  // A click without Ctrl selects row 2 alone and gives it the mark. The dialog then closes as
  // accepted with an empty name and stores nothing.
  ClickRow(2);
  Dialog("", ".new");
  Click(1033);
  EXPECT_EQ(Stored(), (Rows{"text/html|.htm", "text/asp|.htm", "text/plain|.txt"}));
  EXPECT_FALSE(config_.modified);
}

TEST_F(AdvancedPageTest, RemoveTakesOnlyTheMarkedRow) {
  SetList({"a|.a", "b|.b", "c|.c", "d|.d"});
  Open();
  Click(1034);  // nothing selected
  EXPECT_EQ(Stored().size(), 4u);
  EXPECT_FALSE(config_.modified);

  // Rows 0, 3 and 2 are selected and the mark ends on 2, so "c" goes while "a" and "d" stay. "d"
  // moves up from row 3 to row 2.
  ClickRow(0);
  ClickRow(3, true);
  ClickRow(2, true);
  Click(1034);
  EXPECT_EQ(Stored(), (Rows{"a|.a", "b|.b", "d|.d"}));
  EXPECT_TRUE(config_.modified);
  // The other two stay selected, but nothing carries the mark until a row is chosen again.
  EXPECT_EQ(List()->selectedItems().size(), 2);
  // Two rows are still selected, yet nothing is removed: the handler asks for the mark, not for
  // the selection.
  Click(1034);
  EXPECT_EQ(Stored(), (Rows{"a|.a", "b|.b", "d|.d"}));
  ClickRow(1);
  Click(1034);
  EXPECT_EQ(Stored(), (Rows{"a|.a", "d|.d"}));
  EXPECT_TRUE(prompts_.messages.empty());  // no confirmation is asked
}

TEST_F(AdvancedPageTest, DialogTakesACorrectedEntryAfterARefusal) {
  Open();
  // Apply is pressed twice in the same dialog. The first attempt has "=" in the name and is
  // refused; the name alone is then corrected, and the extension typed before is stored with it.
  prompts_.Dialog([](PanelDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Page Extension");
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title().toStdString(), "Page Extensions Properties");
    auto* apply = dialog.findChild<QPushButton*>(ControlName(1));
    EXPECT_EQ(apply->text().toStdString(), "&Apply");
    EXPECT_TRUE(apply->isDefault());
    EXPECT_EQ(dialog.findChild<QPushButton*>(ControlName(2))->text().toStdString(), "&Cancel");
    auto* name = dialog.findChild<QLineEdit*>(ControlName(1044));
    auto* extension = dialog.findChild<QLineEdit*>(ControlName(1042));
    EXPECT_EQ(name->text().toStdString(), "");
    EXPECT_EQ(extension->text().toStdString(), "");
    name->setText("text=plain");
    extension->setText(".txt");
    apply->click();
    name->setText("text/plain");
    QTest::keyClick(extension, Qt::Key_Return);  // Enter presses the default button
  });
  Click(1032);
  ASSERT_EQ(prompts_.dialogRuns.size(), 1u);
  EXPECT_TRUE(prompts_.dialogRuns[0].closed);
  // One message for two attempts: the corrected pair raised none.
  EXPECT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(Stored(), (Rows{"text/plain|.txt"}));
  EXPECT_TRUE(config_.modified);
}

// Texts of a file written in the Windows code page are shown decoded, and the rows keep
// their bytes: an edit that changes nothing stores them as they were, and an extension
// typed in UTF-8 is the same extension as its Windows-1252 form.
TEST_F(AdvancedPageTest, ShowsWindows1252TextsAndKeepsTheirBytes) {
  SetList(
      {"Page fran\xE7"
       "aise|.\xE9t"});
  config_.logging = "/var/log/\xE9t\xE9";
  Open();
  QTreeWidgetItem* row = List()->topLevelItem(0);
  EXPECT_EQ(row->text(0).toStdString(),
            "Page fran\xC3\xA7"
            "aise");
  EXPECT_EQ(row->text(1).toStdString(), ".\xC3\xA9t");
  EXPECT_EQ(LogField(), "/var/log/\xC3\xA9t\xC3\xA9");

  ClickRow(0);
  std::vector<std::string> seen;
  prompts_.Dialog([&](PanelDialog& dialog) {
    seen.push_back(dialog.findChild<QLineEdit*>(ControlName(1044))->text().toStdString());
    dialog.findChild<QPushButton*>(ControlName(1))->click();
  });
  Click(1033);
  EXPECT_EQ(seen, std::vector<std::string>{"Page fran\xC3\xA7"
                                           "aise"});
  EXPECT_EQ(config_.mimeTypeKeys, std::vector<std::string>{"Page fran\xE7"
                                                           "aise"});
  EXPECT_EQ(config_.mimeTypeValues, std::vector<std::string>{".\xE9t"});

  Dialog("other", ".\xC3\x89T");  // ".ÉT" typed: the row's extension in another case
  Click(1032);
  EXPECT_EQ(config_.mimeTypeValues.size(), 1u);
}

}  // namespace
}  // namespace quovara
