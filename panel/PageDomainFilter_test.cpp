// The Domain Filter page and its "Domain Name" dialog through their Qt widgets: the
// controls, a row selected with the mouse, the dialog's field and buttons, and the bytes
// of a text kept through the window. The behaviour itself is DomainFilterLogic's, tested
// on a recording view.
#include "panel/PageDomainFilter.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "panel/ReportList.h"
#include "panel/logic/ListEntryCheck.h"
#include "panel/logic/testing/DomainFilterSamples.h"
#include "panel/logic/testing/RecordingSystem.h"
#include "panel/testing/ScriptedPrompts.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Texts = std::vector<std::string>;
using testing::ScriptedPrompts;

constexpr const char* kConfigFile = testing::kDomainFilterConfig;

// The page on a configuration in a folder of the test's own, initialised and shown.
class DomainFilterPageTest : public ::testing::Test {
 protected:
  DomainFilterPageTest()
      : config_(folder_.Write("quovara.ini", kConfigFile)),
        context_{config_, prompts_, prompts_, system_},
        page_(context_) {
    page_.Initialise();
    page_.show();
  }

  QTreeWidget* List() { return page_.findChild<QTreeWidget*>(ControlName(1038)); }

  // Reads the texts back from the widget and not from the configuration, so a missing refill after
  // a change shows up as a difference between the two.
  Texts Rows() {
    Texts rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      rows.push_back(List()->topLevelItem(i)->text(0).toStdString());
    }
    return rows;
  }

  // Selects a row as the administrator does, with a click on it.
  void SelectRow(int row) {
    // The click goes to the viewport, since an item view takes its mouse input there and
    // visualItemRect gives viewport coordinates. A failed assertion leaves only this helper, not
    // the test that called it.
    QTreeWidget* list = List();
    QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(list->topLevelItem(row)->isSelected());
  }

  // The button's handler runs to its end inside click(), including a dialog it opens. A test must
  // therefore queue the dialog step before it clicks Add or Edit.
  void Click(int id) { page_.findChild<QPushButton*>(ControlName(id))->click(); }

  // A dialog step: types `text` into the domain field and clicks button `button`.
  static ScriptedPrompts::DialogStep Type(const std::string& text, int button = 1) {
    // Both values are captured by copy because the step runs later, when the arguments of Type are
    // gone. Button 1 accepts the dialog and button 2 cancels it.
    return [text, button](PanelDialog& dialog) {
      dialog.findChild<QLineEdit*>(ControlName(1076))->setText(QString::fromStdString(text));
      dialog.findChild<QPushButton*>(ControlName(button))->click();
    };
  }

  // Compares keys, values and rows with one list, so it fits only when every remaining key equals
  // its value. The entry loaded as shop.key=shop.example.org must be edited or removed first.
  void ExpectDomains(const Texts& domains) {
    EXPECT_EQ(config_.domainKeys, domains);
    EXPECT_EQ(config_.domainValues, domains);
    EXPECT_EQ(Rows(), domains);
  }

  // Members are built in this order and destroyed in reverse. The folder has to exist before the
  // configuration file is written into it, and the page, which keeps a reference to the context,
  // has to go first.
  testing::TempFolder folder_{"domains"};
  IniConfig config_;
  ScriptedPrompts prompts_;
  testing::RecordingSystem system_;
  PanelContext context_;
  PageDomainFilter page_;
};

TEST_F(DomainFilterPageTest, ShowsItsControlsAndTheValuesOfTheDomainList) {
  EXPECT_EQ(page_.Caption().toStdString(), "Domain Filter");
  ASSERT_NE(page_.findChild<QGroupBox*>(), nullptr);
  EXPECT_EQ(page_.findChild<QGroupBox*>()->title().toStdString(), "Domain Filter Settings");
  EXPECT_EQ(page_.findChild<QLabel*>()->text().toStdString(),
            "Quovara ISAPI filter will only process domains listed in list below. Domains not "
            "listed will be ignored, Quovara server variables and redirection will be not "
            "available.");
  const std::pair<int, const char*> buttons[] = {
      {1032, "&Add"}, {1033, "&Edit"}, {1034, "&Remove"}, {1035, "&Clear All"}};
  for (const auto& [id, text] : buttons) {
    QPushButton* button = page_.findChild<QPushButton*>(ControlName(id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->text().toStdString(), text);
  }
  QTreeWidget* list = List();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->columnCount(), 1);
  EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Allowed Domain");
  // The width of Windows, which the list scales to the font in use.
  EXPECT_EQ(qobject_cast<ReportList*>(list)->GivenWidth(0), 470);
  EXPECT_FALSE(list->rootIsDecorated());
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

  // Row i shows value i; loading is no change.
  EXPECT_EQ(Rows(), (Texts{"example.com", "shop.example.org", "third.example.net"}));
  EXPECT_FALSE(config_.modified);
}

TEST_F(DomainFilterPageTest, TheDialogHasItsCaptionFieldAndButtons) {
  // The step runs while Click(1032) is still at work and has to close the dialog itself. If one of
  // its assertions fails, it returns before the cancel click, and the check of closed below fails
  // as well.
  prompts_.Dialog([](PanelDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Domain Name");
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title().toStdString(), "Website Domain");
    EXPECT_EQ(dialog.findChild<QLabel*>()->text().toStdString(), "http://");
    QLineEdit* field = dialog.findChild<QLineEdit*>(ControlName(1076));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->text().isEmpty());
    QPushButton* add = dialog.findChild<QPushButton*>(ControlName(1));
    QPushButton* cancel = dialog.findChild<QPushButton*>(ControlName(2));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(add->text().toStdString(), "&Add");
    EXPECT_TRUE(add->isDefault());
    EXPECT_EQ(cancel->text().toStdString(), "&Cancel");
    cancel->click();
  });
  Click(1032);
  ASSERT_EQ(prompts_.dialogRuns.size(), 1u);
  EXPECT_TRUE(prompts_.dialogRuns[0].closed);
  EXPECT_EQ(prompts_.dialogRuns[0].result, QDialog::Rejected);
  EXPECT_FALSE(config_.modified);
}

TEST_F(DomainFilterPageTest, EditReplacesTheSelectedRowAndLeavesNothingSelected) {
  // Row 1 is the entry whose key and value differ. After the edit both hold the new text, which is
  // why ExpectDomains can compare all three lists.
  SelectRow(1);
  prompts_.Dialog([](PanelDialog& dialog) {
    QLineEdit* field = dialog.findChild<QLineEdit*>(ControlName(1076));
    EXPECT_EQ(field->text().toStdString(), "shop.example.org");  // the row's text
    field->setText(QStringLiteral("Edited.Example/x"));
    dialog.findChild<QPushButton*>(ControlName(1))->click();
  });
  Click(1033);
  ExpectDomains({"example.com", "Edited.Example/x", "third.example.net"});
  EXPECT_TRUE(config_.modified);
  ASSERT_EQ(prompts_.dialogRuns.size(), 1u);
  EXPECT_EQ(prompts_.dialogRuns[0].result, QDialog::Accepted);

  // The list was refilled: Edit and Remove do nothing until a row is selected again (an
  // unscripted dialog would fail the test).
  Click(1033);
  Click(1034);
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(prompts_.dialogRuns.size(), 1u);
}

TEST_F(DomainFilterPageTest, EditAndRemoveWithoutASelectedRowDoNothing) {
  // Nothing has been selected since the page was filled, so both handlers return early. The second
  // round below covers a row that was selected and then released.
  Click(1033);
  Click(1034);
  SelectRow(0);
  List()->clearSelection();  // the row is still current but no longer selected
  Click(1033);
  Click(1034);
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_TRUE(prompts_.dialogRuns.empty());
  EXPECT_FALSE(config_.modified);
}

// A refused domain (the cases are the logic's test's) leaves the window open with the
// text typed, and the message shown.
TEST_F(DomainFilterPageTest, ARefusedDomainLeavesTheDialogOpenWithTheTextTyped) {
  const std::string domain = "a=b.example";
  prompts_.Dialog([&domain](PanelDialog& dialog) {
    QLineEdit* field = dialog.findChild<QLineEdit*>(ControlName(1076));
    field->setText(QString::fromStdString(domain));
    dialog.findChild<QPushButton*>(ControlName(1))->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(field->text().toStdString(), domain);
  });
  Click(1032);
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text,
            ListEntryCheck::Message("The domain", ListEntryCheck::Problem(domain, domain)));
  EXPECT_FALSE(prompts_.dialogRuns.back().closed);
  EXPECT_FALSE(config_.modified);

  // A domain that fits is taken through the window.
  prompts_.Dialog(Type("fits.example"));
  Click(1032);
  EXPECT_EQ(config_.domainValues.back(), "fits.example");
  EXPECT_EQ(Rows(), config_.domainValues);
}

// A domain of a file written in the Windows code page is shown decoded, and an edit that
// changes nothing keeps its bytes.
TEST_F(DomainFilterPageTest, ShowsAWindows1252DomainAndKeepsItsBytes) {
  config_.domainKeys = {"caf\xE9.example"};
  config_.domainValues = config_.domainKeys;
  page_.logic().ReloadDomainList();
  EXPECT_EQ(Rows(), Texts{"caf\xC3\xA9.example"});
  std::string opened;
  prompts_.Dialog([&](PanelDialog& dialog) {
    opened = dialog.findChild<QLineEdit*>(ControlName(1076))->text().toStdString();
    dialog.findChild<QPushButton*>(ControlName(1))->click();
  });
  SelectRow(0);
  Click(1033);
  EXPECT_EQ(opened, "caf\xC3\xA9.example");
  EXPECT_EQ(config_.domainKeys, Texts{"caf\xE9.example"});
  EXPECT_EQ(config_.domainValues, Texts{"caf\xE9.example"});
}

}  // namespace
}  // namespace quovara
