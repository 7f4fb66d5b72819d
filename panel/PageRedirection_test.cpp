// The Redirection page and its dialog through their Qt widgets: the controls, the switch
// from the keyboard, a rule edited with the row chosen by the mouse and the pickers, the
// selection mark of a row no longer selected, and the bytes of a text kept through the
// window. The behaviour itself is RedirectionLogic's, tested on recording views.
#include "panel/PageRedirection.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <optional>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "panel/PageDomainFilter.h"
#include "panel/ReportList.h"
#include "panel/logic/ListEntryCheck.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/logic/testing/RedirectionSamples.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Texts = std::vector<std::string>;
using testing::ScriptedPrompts;

using testing::Fill;
using testing::kApply;
using testing::kCancel;
using testing::Opened;
constexpr const char* kConfigFile = testing::kRedirectionConfig;
const Texts& kKeys = testing::kRedirectionKeys;
const Texts& kValues = testing::kRedirectionValues;

// The Redirection page, with the Domain Filter page beside it, on a configuration in a
// folder of the test's own, initialised and shown.
class RedirectionPageTest : public ::testing::Test {
 protected:
  RedirectionPageTest()
      : config_(folder_.Write("quovara.ini", kConfigFile)),
        context_{config_, prompts_, prompts_, system_},
        page_(context_),
        domains_(context_) {
    page_.Initialise();
    domains_.Initialise();
    page_.show();
  }

  QTreeWidget* List() { return page_.findChild<QTreeWidget*>(ControlName(1028)); }
  QPushButton* Button(int id) { return page_.findChild<QPushButton*>(ControlName(id)); }
  QCheckBox* Enable() { return page_.findChild<QCheckBox*>(ControlName(1005)); }
  // Assumes that the button exists; the test of the controls asserts this for each number.
  void Click(int id) { Button(id)->click(); }

  // The rows, each as its four cells joined with "|".
  Texts Rows() {
    Texts rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = List()->topLevelItem(i);
      std::string row;
      for (int column = 0; column < 4; ++column) {
        // The separator goes before every cell but the first, so empty cells still show: a row
        // with no original URL reads "Example.ORG|us||us.example.org".
        row += (column ? "|" : "") + item->text(column).toStdString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Selects a row as the administrator does, with a click on it.
  void SelectRow(int row) {
    QTreeWidget* list = List();
    QRect rect = list->visualItemRect(list->topLevelItem(row));
    // Mouse events of an item view go to its viewport, and visualItemRect gives its rectangle in
    // the viewport's coordinates, so the centre needs no conversion.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(list->topLevelItem(row)->isSelected());
  }

  bool ButtonsEnabled(bool enabled) {
    // True when all three buttons are in the state asked for. ButtonsEnabled(false) is therefore
    // not the opposite of ButtonsEnabled(true): with mixed states both are false.
    return Button(1033)->isEnabled() == enabled && Button(1034)->isEnabled() == enabled &&
           Button(1035)->isEnabled() == enabled;
  }

  // Scripts the next dialog: records how it opened into `opened` (when given), does `fill`
  // and records whether it was still open after into `stayedOpen`.
  void Script(const Fill& fill, Opened* opened = nullptr, bool* stayedOpen = nullptr) {
    // `fill` is captured by value because the dialog runs later, when a temporary passed to Script
    // is gone. The two pointers must stay valid until the click that opens the dialog.
    prompts_.Dialog([fill, opened, stayedOpen](PanelDialog& dialog) {
      auto* domain = dialog.findChild<QComboBox*>(ControlName(1046));
      auto* country = dialog.findChild<QComboBox*>(ControlName(1039));
      auto* original = dialog.findChild<QLineEdit*>(ControlName(1040));
      auto* redirect = dialog.findChild<QLineEdit*>(ControlName(1041));
      ASSERT_TRUE(domain && country && original && redirect);
      // Recorded before anything is filled in, so the record shows what the page passed to the
      // dialog and not the test's own input.
      if (opened) {
        for (int i = 0; i < domain->count(); ++i) {
          opened->domains.push_back(domain->itemText(i).toStdString());
        }
        for (int i = 0; i < country->count(); ++i) {
          opened->countries.push_back(country->itemText(i).toStdString());
        }
        opened->domain = domain->currentIndex();
        opened->country = country->currentIndex();
        opened->originalUrl = original->text().toStdString();
        opened->redirectTo = redirect->text().toStdString();
      }
      if (fill.domain) domain->setCurrentIndex(*fill.domain);
      if (fill.country) country->setCurrentIndex(*fill.country);
      if (fill.originalUrl) original->setText(QString::fromStdString(*fill.originalUrl));
      if (fill.redirectTo) redirect->setText(QString::fromStdString(*fill.redirectTo));
      dialog.findChild<QPushButton*>(ControlName(fill.button))->click();
      // An accepted or cancelled dialog is hidden by the time the click returns, so still being
      // visible means that Apply refused the input.
      if (stayedOpen) *stayedOpen = dialog.isVisible();
    });
  }

  // The messages shown, as "caption: text"; each of them has an OK button only.
  Texts Messages() {
    Texts shown;
    for (const auto& m : prompts_.messages) {
      // The check sits in the helper, so each test that compares messages also verifies that none
      // of them asked a question.
      EXPECT_EQ(m.buttons, MessageSink::Buttons::kOk) << m.text;
      shown.push_back(m.caption + ": " + m.text);
    }
    return shown;
  }

  // Compares with the rules of the configuration text, so it suits tests that have stored or
  // removed nothing, or have put those rules back.
  void ExpectRulesUnchanged() {
    EXPECT_EQ(config_.countryKeys, kKeys);
    EXPECT_EQ(config_.countryValues, kValues);
    EXPECT_FALSE(config_.modified);
  }

  // The order of these members matters. The folder must exist before the configuration is read
  // from it, and the pages, declared last, are destroyed before the context and configuration they
  // use.
  testing::TempFolder folder_{"redirection"};
  IniConfig config_;
  ScriptedPrompts prompts_;
  testing::RecordingSystem system_;
  PanelContext context_;
  PageRedirection page_;
  PageDomainFilter domains_;
};

TEST_F(RedirectionPageTest, ShowsItsControlsAndTheDecodedRules) {
  EXPECT_EQ(page_.Caption().toStdString(), "Redirection");
  EXPECT_EQ(page_.findChild<QGroupBox*>()->title().toStdString(), "Redirection Settings");
  EXPECT_EQ(page_.findChild<QLabel*>()->text().toStdString(),
            "Redirect visitors to specific URL based on their country. Please add \"http://\" "
            "in front your URL if you made redirection to external Website.");
  ASSERT_NE(Enable(), nullptr);
  EXPECT_EQ(Enable()->text().toStdString(), "Enable Redirection");
  const std::pair<int, const char*> buttons[] = {
      {1032, "&Add"}, {1033, "&Edit"}, {1034, "&Remove"}, {1035, "&Clear All"}};
  for (const auto& [id, text] : buttons) {
    ASSERT_NE(Button(id), nullptr) << id;
    EXPECT_EQ(Button(id)->text().toStdString(), text);
  }
  QTreeWidget* list = List();
  ASSERT_NE(list, nullptr);
  const std::pair<const char*, int> columns[] = {
      {"Domain Name", 100}, {"Country Code", 80}, {"Original URL", 150}, {"Redirect to", 150}};
  ASSERT_EQ(list->columnCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list->headerItem()->text(i).toStdString(), columns[i].first);
    EXPECT_EQ(qobject_cast<ReportList*>(list)->GivenWidth(i), columns[i].second)  // scaled
        << columns[i].first;
  }
  EXPECT_FALSE(list->rootIsDecorated());
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

  EXPECT_EQ(Rows(),
            (Texts{"example.com|FR|shop|example.com/fr", "Example.ORG|us||us.example.org"}));
  EXPECT_TRUE(Enable()->isChecked());
  EXPECT_TRUE(ButtonsEnabled(true));
  EXPECT_FALSE(config_.modified);
}

TEST_F(RedirectionPageTest, TheDialogHasItsCaptionLabelsPickersAndButtons) {
  prompts_.Dialog([](PanelDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Redirection");
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title().toStdString(), "Redirection Properties");
    Texts labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      labels.push_back(label->text().toStdString());
    }
    // findChildren follows the order of the child list, so this comparison fixes the order of the
    // labels as well as their texts.
    EXPECT_EQ(labels, (Texts{"Domain", "Country", "Original URL", "Redirect to"}));
    for (int id : {1046, 1039}) {
      auto* picker = dialog.findChild<QComboBox*>(ControlName(id));
      ASSERT_NE(picker, nullptr) << id;
      EXPECT_FALSE(picker->isEditable()) << id;
    }
    EXPECT_NE(dialog.findChild<QLineEdit*>(ControlName(1040)), nullptr);
    EXPECT_NE(dialog.findChild<QLineEdit*>(ControlName(1041)), nullptr);
    QPushButton* apply = dialog.findChild<QPushButton*>(ControlName(1));
    QPushButton* cancel = dialog.findChild<QPushButton*>(ControlName(2));
    ASSERT_TRUE(apply && cancel);
    EXPECT_EQ(apply->text().toStdString(), "&Apply");
    EXPECT_TRUE(apply->isDefault());
    EXPECT_EQ(cancel->text().toStdString(), "&Cancel");
    // The run ends here; the checks after the click expect it closed and Rejected, with nothing
    // stored.
    cancel->click();
  });
  Click(1032);
  ASSERT_EQ(prompts_.dialogRuns.size(), 1u);
  EXPECT_TRUE(prompts_.dialogRuns[0].closed);
  EXPECT_EQ(prompts_.dialogRuns[0].result, QDialog::Rejected);
  ExpectRulesUnchanged();
}

TEST_F(RedirectionPageTest, EnableRedirectionStoresTheSwitchAndKeepsTheRules) {
  Enable()->click();
  EXPECT_FALSE(Enable()->isChecked());
  EXPECT_EQ(config_.redirection, "0");
  EXPECT_TRUE(config_.modified);
  config_.modified = false;
  QTest::keyClick(Enable(), Qt::Key_Space);  // the keyboard toggles it too
  EXPECT_EQ(config_.redirection, "1");
  EXPECT_TRUE(config_.modified);
  EXPECT_EQ(config_.countryKeys, kKeys);
  EXPECT_EQ(config_.countryValues, kValues);

  // Unchecked, the rules are still saved; only the switch changes.
  Enable()->click();
  ASSERT_EQ(config_.Save().ToString(), "OK");
  IniConfig reloaded(config_.iniPath);
  EXPECT_EQ(reloaded.redirection, "0");
  EXPECT_EQ(reloaded.countryKeys, kKeys);
  EXPECT_EQ(reloaded.countryValues, kValues);
}

TEST_F(RedirectionPageTest, EditOpensOnTheRowMatchingDomainAndCountryIgnoringCase) {
  SelectRow(1);  // us@Example.ORG/ -> us.example.org
  Opened opened;
  Script({std::nullopt, std::nullopt, "/new/", "/moved.example/"}, &opened);
  Click(1033);
  // "Example.ORG" finds example.org, the second domain, and "us" finds US, the second country, so
  // both pickers open on index 1.
  EXPECT_EQ(opened.domain, 1);
  EXPECT_EQ(opened.country, 1);
  EXPECT_EQ(opened.originalUrl, "");
  EXPECT_EQ(opened.redirectTo, "us.example.org");
  // The rule is written again from the lists' own texts.
  EXPECT_EQ(config_.countryKeys, (Texts{kKeys[0], "US@example.org/new"}));
  EXPECT_EQ(config_.countryValues, (Texts{kValues[0], "moved.example"}));
  EXPECT_EQ(Rows()[1], "example.org|US|new|moved.example");
  EXPECT_TRUE(config_.modified);
  EXPECT_TRUE(prompts_.messages.empty());

  // Refilled: nothing is selected, so Edit does nothing (no dialog is scripted).
  Click(1033);
  // Still the one run from before: the click on Edit opened no dialog.
  EXPECT_EQ(prompts_.dialogRuns.size(), 1u);

  SelectRow(0);
  Script(kCancel, &opened);
  Click(1033);
  EXPECT_EQ(opened.domain, 0);
  EXPECT_EQ(opened.country, 0);
  EXPECT_EQ(opened.originalUrl, "shop");
  EXPECT_EQ(opened.redirectTo, "example.com/fr");
}

TEST_F(RedirectionPageTest, EditAndRemoveWithoutASelectedRowDoNothing) {
  Click(1033);
  Click(1034);
  SelectRow(1);
  // Qt clears the selection but leaves the current item in place. That Edit and Remove then do
  // nothing shows that they follow the selection and not the current item.
  List()->clearSelection();
  Click(1033);
  Click(1034);
  EXPECT_TRUE(prompts_.dialogRuns.empty());
  ExpectRulesUnchanged();
  EXPECT_EQ(Rows().size(), 2u);
}

// Texts of a file written in the Windows code page: the list and the pickers show them
// decoded, Edit finds the rule's domain and country (letter case ignored beyond ASCII
// too), and a rule applied unchanged keeps its bytes, through Save as well.
TEST_F(RedirectionPageTest, ShowsWindows1252TextsAndKeepsTheirBytes) {
  IniConfig config(folder_.Write("cp1252.ini", testing::kWindows1252Redirection));
  PanelContext context{config, prompts_, prompts_, system_};
  PageRedirection page(context);
  page.Initialise();
  page.show();
  auto* list = page.findChild<QTreeWidget*>(ControlName(1028));
  QTreeWidgetItem* row = list->topLevelItem(0);
  ASSERT_NE(row, nullptr);
  Texts cells;
  for (int column = 0; column < 4; ++column) cells.push_back(row->text(column).toStdString());
  EXPECT_EQ(cells,
            (Texts{"CAF\xC3\x89.example", "CI", "pr\xC3\xA9sent", "caf\xC3\xA9.example/ci"}));

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
  Opened opened;
  Script(kApply, &opened);
  page.findChild<QPushButton*>(ControlName(1033))->click();
  EXPECT_EQ(opened.domains, Texts{"caf\xC3\xA9.example"});
  EXPECT_EQ(opened.countries, (Texts{"[FR] FRANCE", "[CI] C\xC3\xB4te d'Ivoire"}));
  EXPECT_EQ(opened.domain, 0);
  EXPECT_EQ(opened.country, 1);
  EXPECT_EQ(opened.originalUrl, "pr\xC3\xA9sent");
  EXPECT_EQ(config.countryKeys, Texts{"CI@caf\xE9.example/pr\xE9sent"});
  EXPECT_EQ(config.countryValues, Texts{"caf\xE9.example/ci"});
  ASSERT_EQ(config.Save().ToString(), "OK");
  EXPECT_NE(testing::ReadFile(config.iniPath).find("C\xF4te d'Ivoire=CI"), std::string::npos);
}

}  // namespace
}  // namespace quovara
