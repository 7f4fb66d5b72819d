// The Redirection page and its dialog, through their widgets: the rules decoded into the
// list, the Enable Redirection switch, Add, Edit, Remove and Clear All with the dialog
// scripted, the encoding and trimming of the stored rules, the dialog's own checks, and
// the rules the configuration file cannot hold refused in the dialog.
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
#include "panel/testing/ScriptedPrompts.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Texts = std::vector<std::string>;
using testing::ScriptedPrompts;

constexpr const char* kConfigFile =
    "[BaseConfig]\r\n"
    "Redirection=1\r\n"
    "[Country]\r\n"
    "FR@example.com/shop=example.com/fr\r\n"
    "us@Example.ORG/=us.example.org\r\n"
    "[Domain]\r\n"
    "example.com=example.com\r\n"
    "example.org=example.org\r\n"
    "[countryCode]\r\n"
    "FRANCE=FR\r\n"
    "UNITED STATES=US\r\n"
    "GERMANY=DE\r\n";

const Texts kKeys = {"FR@example.com/shop", "us@Example.ORG/"};
const Texts kValues = {"example.com/fr", "us.example.org"};

// What to do in the dialog: pick entries (nullopt leaves a picker as it opened), fill the
// fields, click a button.
struct Fill {
  std::optional<int> domain;
  std::optional<int> country;
  std::optional<std::string> originalUrl;
  std::optional<std::string> redirectTo;
  int button = 1;
};

// Leaves the dialog as it opened and clicks "&Cancel".
const Fill kCancel{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 2};
// Leaves the dialog as it opened and clicks "&Apply".
const Fill kApply{std::nullopt, std::nullopt, std::nullopt, std::nullopt};

// The state of the dialog as it opened.
struct Opened {
  Texts domains;
  Texts countries;
  int domain = -2;
  int country = -2;
  std::string originalUrl;
  std::string redirectTo;
};

// The Redirection page, with the Domain Filter page beside it, on a configuration in a
// folder of the test's own, initialised and shown.
class RedirectionPageTest : public ::testing::Test {
 protected:
  RedirectionPageTest()
      : config_(folder_.Write("quovara.ini", kConfigFile)),
        context_{config_, prompts_, system_},
        page_(context_),
        domains_(context_) {
    page_.Initialise();
    domains_.Initialise();
    page_.show();
  }

  QTreeWidget* List() { return page_.findChild<QTreeWidget*>(ControlName(1028)); }
  QPushButton* Button(int id) { return page_.findChild<QPushButton*>(ControlName(id)); }
  QCheckBox* Enable() { return page_.findChild<QCheckBox*>(ControlName(1005)); }
  void Click(int id) { Button(id)->click(); }

  // The rows, each as its four cells joined with "|".
  Texts Rows() {
    Texts rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = List()->topLevelItem(i);
      std::string row;
      for (int column = 0; column < 4; ++column) {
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
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(list->topLevelItem(row)->isSelected());
  }

  bool ButtonsEnabled(bool enabled) {
    return Button(1033)->isEnabled() == enabled && Button(1034)->isEnabled() == enabled &&
           Button(1035)->isEnabled() == enabled;
  }

  // Scripts the next dialog: records how it opened into `opened` (when given), does `fill`
  // and records whether it was still open after into `stayedOpen`.
  void Script(const Fill& fill, Opened* opened = nullptr, bool* stayedOpen = nullptr) {
    prompts_.Dialog([fill, opened, stayedOpen](PanelDialog& dialog) {
      auto* domain = dialog.findChild<QComboBox*>(ControlName(1046));
      auto* country = dialog.findChild<QComboBox*>(ControlName(1039));
      auto* original = dialog.findChild<QLineEdit*>(ControlName(1040));
      auto* redirect = dialog.findChild<QLineEdit*>(ControlName(1041));
      ASSERT_TRUE(domain && country && original && redirect);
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
      if (stayedOpen) *stayedOpen = dialog.isVisible();
    });
  }

  // The messages shown, as "caption: text"; each of them has an OK button only.
  Texts Messages() {
    Texts shown;
    for (const auto& m : prompts_.messages) {
      EXPECT_EQ(m.buttons, MessageSink::Buttons::kOk) << m.text;
      shown.push_back(m.caption + ": " + m.text);
    }
    return shown;
  }

  void ExpectRulesUnchanged() {
    EXPECT_EQ(config_.countryKeys, kKeys);
    EXPECT_EQ(config_.countryValues, kValues);
    EXPECT_FALSE(config_.modified);
  }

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
    cancel->click();
  });
  Click(1032);
  ASSERT_EQ(prompts_.dialogRuns.size(), 1u);
  EXPECT_TRUE(prompts_.dialogRuns[0].closed);
  EXPECT_EQ(prompts_.dialogRuns[0].result, QDialog::Rejected);
  ExpectRulesUnchanged();
}

struct SwitchCase {
  const char* stored;
  bool checked;
};

TEST_F(RedirectionPageTest, EnableRedirectionIsCheckedOnlyForExactlyOne) {
  const SwitchCase cases[] = {{"1", true},   {"0", false},  {"", false},
                              {"01", false}, {"1 ", false}, {"true", false}};
  for (const SwitchCase& c : cases) {
    config_.redirection = c.stored;
    PageRedirection page(context_);
    page.Initialise();
    EXPECT_EQ(page.findChild<QCheckBox*>(ControlName(1005))->isChecked(), c.checked)
        << "\"" << c.stored << "\"";
  }
  EXPECT_FALSE(config_.modified);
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
  ASSERT_EQ(config_.Save(), 0);
  IniConfig reloaded(config_.iniPath);
  EXPECT_EQ(reloaded.redirection, "0");
  EXPECT_EQ(reloaded.countryKeys, kKeys);
  EXPECT_EQ(reloaded.countryValues, kValues);
}

struct DecodeCase {
  const char* key;
  const char* row;  // domain|country code|original URL|value
};

// Keys as written by the panel, and as a hand-edited file may hold them: without "@"
// before the first "/" the key has no country code, without "/" no original URL.
TEST_F(RedirectionPageTest, TheRowsShowTheDecodedKeys) {
  const DecodeCase cases[] = {
      {"FR@d/shop", "d|FR|shop|v"},
      {"FR@d/", "d|FR||v"},
      {"FR@d/a/b", "d|FR|a/b|v"},
      {"FR@d/mail@home", "d|FR|mail@home|v"},
      {"FR@d/*.html", "d|FR|*.html|v"},
      {"@d/x", "d||x|v"},
      {"FR@/x", "|FR|x|v"},
      {"FR@d", "d|FR||v"},
      {"d/x", "d||x|v"},
      {"junk", "junk|||v"},
      {"d/x@y", "d||x@y|v"},
      {"", "|||v"},
  };
  for (const DecodeCase& c : cases) {
    config_.countryKeys = {c.key};
    config_.countryValues = {"v"};
    page_.logic().ReloadRedirectionList();
    EXPECT_EQ(Rows(), Texts{c.row}) << c.key;
  }
}

TEST_F(RedirectionPageTest, EditRemoveAndClearAllNeedANonEmptyKey) {
  const std::pair<Texts, bool> cases[] = {
      {{}, false}, {{""}, false}, {{"", ""}, false}, {{"", "FR@d/x"}, true}};
  for (const auto& [keys, enabled] : cases) {
    config_.countryKeys = keys;
    config_.countryValues = Texts(keys.size(), "v");
    PageRedirection page(context_);
    page.Initialise();
    for (int id : {1033, 1034, 1035}) {
      EXPECT_EQ(page.findChild<QPushButton*>(ControlName(id))->isEnabled(), enabled)
          << keys.size() << " keys, button " << id;
    }
    EXPECT_EQ(page.findChild<QTreeWidget*>(ControlName(1028))->topLevelItemCount(),
              static_cast<int>(keys.size()));
  }
}

TEST_F(RedirectionPageTest, AddOpensWithTheListsAndNothingChosen) {
  Opened opened;
  Script(kCancel, &opened);
  Click(1032);
  EXPECT_EQ(opened.domains, (Texts{"example.com", "example.org"}));
  EXPECT_EQ(opened.countries, (Texts{"[FR] FRANCE", "[US] UNITED STATES", "[DE] GERMANY"}));
  EXPECT_EQ(opened.domain, -1);
  EXPECT_EQ(opened.country, -1);
  EXPECT_EQ(opened.originalUrl, "");
  EXPECT_EQ(opened.redirectTo, "");
  ExpectRulesUnchanged();
}

struct TrimCase {
  const char* what;
  std::string originalUrl;
  std::string redirectTo;
  std::string key;
  std::string value;
  std::string row;
};

TEST_F(RedirectionPageTest, AddStoresTheRuleWithTheUrlsTrimmed) {
  const TrimCase cases[] = {
      {"outer slashes", "/shop/", "t/", "DE@example.org/shop", "t", "example.org|DE|shop|t"},
      {"inner slashes kept", "/a/b/", "http://x.example/y//", "DE@example.org/a/b",
       "http://x.example/y", "example.org|DE|a/b|http://x.example/y"},
      {"runs of both kinds", "\\/\\/p\\q/\\", "\\\\t/\\", "DE@example.org/p\\q", "t",
       "example.org|DE|p\\q|t"},
      {"original URL of slashes only", "/\\//", "t", "DE@example.org/", "t", "example.org|DE||t"},
      {"empty original URL", "", "t", "DE@example.org/", "t", "example.org|DE||t"},
      {"redirect target of slashes only", "p", "//\\", "DE@example.org/p", "", "example.org|DE|p|"},
      {"wildcard and blanks kept", " /*/ ", " t ", "DE@example.org/ /*/ ", " t ",
       "example.org|DE| /*/ | t "},
      {"equals sign in the target", "p", "/q?a=b/", "DE@example.org/p", "q?a=b",
       "example.org|DE|p|q?a=b"},
  };
  Texts keys = kKeys;
  Texts values = kValues;
  for (const TrimCase& c : cases) {
    Script({1, 2, c.originalUrl, c.redirectTo});
    Click(1032);
    keys.push_back(c.key);
    values.push_back(c.value);
    EXPECT_EQ(config_.countryKeys, keys) << c.what;
    EXPECT_EQ(config_.countryValues, values) << c.what;
    EXPECT_EQ(Rows().back(), c.row) << c.what;
    ASSERT_TRUE(prompts_.dialogRuns.back().closed) << c.what;
    EXPECT_EQ(prompts_.dialogRuns.back().result, QDialog::Accepted) << c.what;
  }
  EXPECT_EQ(Rows().size(), keys.size());
  EXPECT_TRUE(prompts_.messages.empty());
  EXPECT_TRUE(config_.modified);
  EXPECT_TRUE(ButtonsEnabled(true));
}

TEST_F(RedirectionPageTest, AddEnablesTheButtonsOfAnEmptyList) {
  config_.countryKeys.clear();
  config_.countryValues.clear();
  page_.logic().ReloadRedirectionList();
  EXPECT_TRUE(ButtonsEnabled(false));
  Script({0, 0, "/", "t"});
  Click(1032);
  EXPECT_EQ(config_.countryKeys, Texts{"FR@example.com/"});
  EXPECT_TRUE(ButtonsEnabled(true));
}

// The redirect target is tested first: empty, the dialog closes storing nothing, whatever
// else is chosen or typed.
TEST_F(RedirectionPageTest, AnEmptyRedirectTargetClosesWithoutStoringOrAMessage) {
  const Fill fills[] = {
      {std::nullopt, std::nullopt, "/shop", ""},
      {0, std::nullopt, "/shop", ""},
      {0, 1, "/shop", ""},
      {0, 1, "a=b\nc", ""},
  };
  for (const Fill& fill : fills) {
    Script(fill);
    Click(1032);
    SelectRow(0);
    Script(fill);
    Click(1033);
  }
  ExpectRulesUnchanged();
  EXPECT_TRUE(prompts_.messages.empty());
  for (const auto& run : prompts_.dialogRuns) {
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.result, QDialog::Accepted);
  }
}

TEST_F(RedirectionPageTest, ApplyAsksForADomainThenForACountry) {
  bool stayedOpen = false;
  prompts_.Dialog([](PanelDialog& dialog) {
    auto* apply = dialog.findChild<QPushButton*>(ControlName(1));
    dialog.findChild<QLineEdit*>(ControlName(1041))->setText(QStringLiteral("t"));
    apply->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QComboBox*>(ControlName(1039))->setCurrentIndex(0);
    apply->click();  // a country alone is not enough
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QComboBox*>(ControlName(1039))->setCurrentIndex(-1);
    dialog.findChild<QComboBox*>(ControlName(1046))->setCurrentIndex(1);
    apply->click();
    EXPECT_TRUE(dialog.isVisible());
    // The inputs are still there: choosing the country now stores the rule.
    dialog.findChild<QComboBox*>(ControlName(1039))->setCurrentIndex(1);
    apply->click();
  });
  Click(1032);
  EXPECT_EQ(Messages(),
            (Texts{"Warning: Please select a domain name.", "Warning: Please select a domain name.",
                   "Warning: Please select a country."}));
  EXPECT_EQ(config_.countryKeys.back(), "US@example.org/");
  EXPECT_EQ(config_.countryValues.back(), "t");
  EXPECT_TRUE(prompts_.dialogRuns.back().closed);

  // Left open after a warning, the dialog is cancelled without a change.
  config_.modified = false;
  Script({std::nullopt, 0, "x", "t"}, nullptr, &stayedOpen);
  Click(1032);
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(prompts_.dialogRuns.back().closed);
  EXPECT_EQ(config_.countryKeys.size(), 3u);
  EXPECT_FALSE(config_.modified);
}

TEST_F(RedirectionPageTest, EditOpensOnTheRowMatchingDomainAndCountryIgnoringCase) {
  SelectRow(1);  // us@Example.ORG/ -> us.example.org
  Opened opened;
  Script({std::nullopt, std::nullopt, "/new/", "/moved.example/"}, &opened);
  Click(1033);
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
  EXPECT_EQ(prompts_.dialogRuns.size(), 1u);

  SelectRow(0);
  Script(kCancel, &opened);
  Click(1033);
  EXPECT_EQ(opened.domain, 0);
  EXPECT_EQ(opened.country, 0);
  EXPECT_EQ(opened.originalUrl, "shop");
  EXPECT_EQ(opened.redirectTo, "example.com/fr");
}

TEST_F(RedirectionPageTest, EditOfARuleWhoseDomainWasRemovedAsksForADomain) {
  // Remove example.org on the Domain Filter page; its rule stays.
  QTreeWidget* domainList = domains_.findChild<QTreeWidget*>(ControlName(1038));
  domainList->setCurrentItem(domainList->topLevelItem(1));
  domains_.findChild<QPushButton*>(ControlName(1034))->click();
  EXPECT_EQ(config_.domainValues, Texts{"example.com"});
  EXPECT_EQ(config_.countryKeys, kKeys);

  SelectRow(1);
  Opened opened;
  bool stayedOpen = false;
  Script(kApply, &opened, &stayedOpen);
  Click(1033);
  EXPECT_EQ(opened.domains, Texts{"example.com"});
  EXPECT_EQ(opened.domain, -1);
  EXPECT_EQ(opened.country, 1);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(Messages(), Texts{"Warning: Please select a domain name."});

  // With the target emptied, Apply closes without a question and without a change.
  Script({std::nullopt, std::nullopt, std::nullopt, ""});
  Click(1033);
  EXPECT_EQ(prompts_.messages.size(), 1u);
  EXPECT_TRUE(prompts_.dialogRuns.back().closed);
  EXPECT_EQ(config_.countryKeys, kKeys);
}

TEST_F(RedirectionPageTest, ACountryCodeNotInTheListLeavesTheCountryPickerEmpty) {
  config_.countryKeys = {"ZZ@example.com/x", "fr@EXAMPLE.COM/y"};
  config_.countryValues = {"t", "u"};
  page_.logic().ReloadRedirectionList();
  SelectRow(0);
  Opened opened;
  Script(kApply, &opened);
  Click(1033);
  EXPECT_EQ(opened.domain, 0);
  EXPECT_EQ(opened.country, -1);
  EXPECT_EQ(Messages(), Texts{"Warning: Please select a country."});

  SelectRow(1);
  Script(kCancel, &opened);
  Click(1033);
  EXPECT_EQ(opened.domain, 0);
  EXPECT_EQ(opened.country, 0);
}

TEST_F(RedirectionPageTest, AfterClearAllOfTheDomainsTheDialogRefusesToOpen) {
  domains_.findChild<QPushButton*>(ControlName(1035))->click();
  config_.modified = false;
  Click(1032);
  SelectRow(0);
  Click(1033);
  const std::string refusal =
      "No domain found: Your domain list is empty.\nPlease add your Website domain in Domain "
      "Filter tab.";
  EXPECT_EQ(Messages(), (Texts{refusal, refusal}));
  ASSERT_EQ(prompts_.dialogRuns.size(), 2u);
  for (const auto& run : prompts_.dialogRuns) {
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.result, QDialog::Rejected);
  }
  ExpectRulesUnchanged();
}

TEST_F(RedirectionPageTest, TheDialogReadsTheListsAtEachOpening) {
  Opened before;
  Script(kCancel, &before);
  Click(1032);
  prompts_.Dialog([](PanelDialog& dialog) {
    dialog.findChild<QLineEdit*>(ControlName(1076))->setText(QStringLiteral("added.example"));
    dialog.findChild<QPushButton*>(ControlName(1))->click();
  });
  domains_.findChild<QPushButton*>(ControlName(1032))->click();
  config_.countryCodeKeys.push_back("JAPAN");
  config_.countryCodeValues.push_back("JP");
  Opened after;
  Script({2, 3, "p", "t"}, &after);
  Click(1032);
  EXPECT_EQ(before.domains, (Texts{"example.com", "example.org"}));
  EXPECT_EQ(before.countries.size(), 3u);
  EXPECT_EQ(after.domains, (Texts{"example.com", "example.org", "added.example"}));
  EXPECT_EQ(after.countries.back(), "[JP] JAPAN");
  EXPECT_EQ(config_.countryKeys.back(), "JP@added.example/p");
}

TEST_F(RedirectionPageTest, RemoveDropsTheRuleAndKeepsTheButtonsAsTheyAre) {
  SelectRow(0);
  Click(1034);
  EXPECT_EQ(config_.countryKeys, Texts{kKeys[1]});
  EXPECT_EQ(config_.countryValues, Texts{kValues[1]});
  EXPECT_EQ(Rows(), Texts{"Example.ORG|us||us.example.org"});
  EXPECT_TRUE(config_.modified);

  // Nothing is marked after a removal.
  Click(1034);
  EXPECT_EQ(config_.countryKeys.size(), 1u);

  // The last rule goes; the buttons stay enabled and Edit and Remove do nothing.
  SelectRow(0);
  Click(1034);
  EXPECT_TRUE(config_.countryKeys.empty());
  EXPECT_TRUE(config_.countryValues.empty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(ButtonsEnabled(true));
  config_.modified = false;
  Click(1033);
  Click(1034);
  EXPECT_FALSE(config_.modified);
  EXPECT_TRUE(prompts_.dialogRuns.empty());
  // Clear All only sets modified.
  Click(1035);
  EXPECT_TRUE(config_.modified);
  EXPECT_TRUE(config_.countryKeys.empty());
}

TEST_F(RedirectionPageTest, EditAndRemoveWithoutASelectedRowDoNothing) {
  Click(1033);
  Click(1034);
  SelectRow(1);
  List()->clearSelection();
  Click(1033);
  Click(1034);
  EXPECT_TRUE(prompts_.dialogRuns.empty());
  ExpectRulesUnchanged();
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(RedirectionPageTest, ClearAllEmptiesTheRulesAndKeepsTheButtonsEnabled) {
  Click(1035);
  EXPECT_TRUE(config_.countryKeys.empty());
  EXPECT_TRUE(config_.countryValues.empty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(config_.modified);
  EXPECT_TRUE(ButtonsEnabled(true));
  EXPECT_TRUE(prompts_.messages.empty());
  config_.modified = false;
  Click(1033);
  Click(1034);
  EXPECT_FALSE(config_.modified);
  EXPECT_TRUE(prompts_.dialogRuns.empty());
}

TEST_F(RedirectionPageTest, TwoEqualRulesAreBothShownAndTheLaterSurvivesTheSave) {
  Script({0, 0, "/shop/", "first"});
  Click(1032);
  Script({0, 0, "shop", "second"});
  Click(1032);
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(config_.countryKeys[2], config_.countryKeys[3]);

  ASSERT_EQ(config_.Save(), 0);
  IniConfig reloaded(config_.iniPath);
  EXPECT_EQ(reloaded.countryKeys, kKeys);
  EXPECT_EQ(reloaded.countryValues, (Texts{"second", kValues[1]}));
}

TEST_F(RedirectionPageTest, OperationsKeepKeysValuesAndRowsInStep) {
  page_.logic().AddRedirection("d.example", "JP", "\\a\\", "/b/");
  page_.logic().UpdateRedirection("e.example", "KR", "c", "d", 0);
  page_.logic().UpdateRedirection("ignored", "XX", "y", "z", 7);  // no such rule
  EXPECT_EQ(config_.countryKeys, (Texts{"KR@e.example/c", kKeys[1], "JP@d.example/a"}));
  EXPECT_EQ(config_.countryValues, (Texts{"d", kValues[1], "b"}));
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Rows()[0], "e.example|KR|c|d");
  EXPECT_TRUE(config_.modified);
}

struct RefusedRule {
  const char* what;
  std::string originalUrl;
  std::string redirectTo;
  std::string message;
};

// The checks of the configuration file come after the dialog's own and before anything
// is stored; the dialog stays open with its inputs.
TEST_F(RedirectionPageTest, RefusesARuleTheConfigurationFileCannotHold) {
  // "FR@example.com/" + original + "=" + "t": 242 characters of original URL fill 259.
  const std::string longest(242, 'u');
  const RefusedRule cases[] = {
      {"equals sign in the original URL", "/a=b/", "t",
       "The original URL cannot be stored in the configuration file: it holds \"=\"."},
      {"line feed in the original URL", "a\nb", "t",
       "The original URL cannot be stored in the configuration file: it holds a line break."},
      {"carriage return in the original URL", "a\rb", "t=u",
       "The original URL cannot be stored in the configuration file: it holds a line break."},
      {"line feed in the redirect target", "a", "t\nu",
       "The redirect target cannot be stored in the configuration file: it holds a line "
       "break."},
      {"rule line of 260 characters", longest + "u", "t",
       "The rule cannot be stored in the configuration file: its line in the configuration "
       "file would be longer than 259 characters."},
      {"target too long only before its trimming", "", std::string(243, 't') + "//",
       ""},  // the line is checked as stored: 259 characters
      {"rule line of 260 characters in the target", "", std::string(244, 't'),
       "The rule cannot be stored in the configuration file: its line in the configuration "
       "file would be longer than 259 characters."},
  };
  for (const RefusedRule& c : cases) {
    for (bool edit : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (edit ? " (edit)" : " (add)"));
      prompts_.messages.clear();
      config_.countryKeys = kKeys;
      config_.countryValues = kValues;
      config_.modified = false;
      page_.logic().ReloadRedirectionList();
      bool stayedOpen = false;
      prompts_.Dialog([&c, &stayedOpen](PanelDialog& dialog) {
        dialog.findChild<QComboBox*>(ControlName(1046))->setCurrentIndex(0);
        dialog.findChild<QComboBox*>(ControlName(1039))->setCurrentIndex(0);
        auto* original = dialog.findChild<QLineEdit*>(ControlName(1040));
        auto* redirect = dialog.findChild<QLineEdit*>(ControlName(1041));
        original->setText(QString::fromStdString(c.originalUrl));
        redirect->setText(QString::fromStdString(c.redirectTo));
        dialog.findChild<QPushButton*>(ControlName(1))->click();
        stayedOpen = dialog.isVisible();
        EXPECT_EQ(original->text().toStdString(), c.originalUrl);
        EXPECT_EQ(redirect->text().toStdString(), c.redirectTo);
        if (stayedOpen) dialog.findChild<QPushButton*>(ControlName(2))->click();
      });
      if (edit) SelectRow(0);
      Click(edit ? 1033 : 1032);
      if (c.message.empty()) {
        EXPECT_FALSE(stayedOpen);
        EXPECT_TRUE(prompts_.messages.empty());
        EXPECT_TRUE(config_.modified);
        continue;
      }
      EXPECT_TRUE(stayedOpen);
      ASSERT_EQ(prompts_.messages.size(), 1u);
      EXPECT_EQ(prompts_.messages[0].text, c.message);
      EXPECT_EQ(prompts_.messages[0].caption, ListEntryCheck::kCaption);
      EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kOk);
      EXPECT_EQ(prompts_.messages[0].icon, MessageSink::Icon::kWarning);
      ExpectRulesUnchanged();
    }
  }

  // The longest rule line that fits is stored.
  prompts_.messages.clear();
  Script({0, 0, longest, "t"});
  Click(1032);
  EXPECT_EQ(config_.countryKeys.back(), "FR@example.com/" + longest);
  EXPECT_TRUE(prompts_.messages.empty());
}

// The Domain list keeps a domain as typed, but a rule's key is country code "@" domain
// "/" original URL: a chosen domain holding "/" or "@" would split it at the wrong
// place, so the dialog refuses it, in both modes, before anything is stored.
TEST_F(RedirectionPageTest, RefusesADomainHoldingASlashOrAnAt) {
  const struct {
    const char* domain;
    const char* mark;
    const char* place;
  } cases[] = {
      {"http://www.test.net/path", "/", "end"},
      {"www.test.net/path", "/", "end"},
      {"user@www.test.net", "@", "start"},
      {"a@b/c", "@", "start"},
  };
  for (const auto& c : cases) {
    for (bool edit : {false, true}) {
      SCOPED_TRACE(std::string(c.domain) + (edit ? " (edit)" : " (add)"));
      prompts_.messages.clear();
      config_.domainKeys = {"example.com", c.domain};
      config_.domainValues = config_.domainKeys;
      config_.countryKeys = kKeys;
      config_.countryValues = kValues;
      config_.modified = false;
      page_.logic().ReloadRedirectionList();
      bool stayedOpen = false;
      Script({1, 0, "promo", "t"}, nullptr, &stayedOpen);
      if (edit) SelectRow(0);
      Click(edit ? 1033 : 1032);
      EXPECT_TRUE(stayedOpen);
      EXPECT_EQ(Messages(), (Texts{std::string("Warning: This domain cannot be used in a "
                                               "redirection rule: it holds \"") +
                                   c.mark + "\", which marks the " + c.place +
                                   " of the domain in the rule.\nChoose another domain, or "
                                   "change it in the Domain Filter tab."}));
      ASSERT_EQ(prompts_.messages.size(), 1u);
      EXPECT_EQ(prompts_.messages[0].icon, MessageSink::Icon::kWarning);
      ExpectRulesUnchanged();
      EXPECT_EQ(config_.domainValues[1], c.domain) << "the Domain list keeps it as typed";
    }
  }
  // The other domain of the same list is taken.
  prompts_.messages.clear();
  Script({0, 0, "promo", "t"});
  Click(1032);
  EXPECT_TRUE(prompts_.messages.empty());
  EXPECT_EQ(config_.countryKeys.back(), "FR@example.com/promo");
}

// Texts of a file written in the Windows code page: the list and the pickers show them
// decoded, Edit finds the rule's domain and country (letter case ignored beyond ASCII
// too), and a rule applied unchanged keeps its bytes, through Save as well.
TEST_F(RedirectionPageTest, ShowsWindows1252TextsAndKeepsTheirBytes) {
  const std::string file =
      "[Country]\r\n"
      "CI@CAF\xC9.example/pr\xE9sent=caf\xE9.example/ci\r\n"
      "[Domain]\r\n"
      "caf\xE9.example=caf\xE9.example\r\n"
      "[countryCode]\r\n"
      "FRANCE=FR\r\n"
      "C\xF4te d'Ivoire=CI\r\n";
  IniConfig config(folder_.Write("cp1252.ini", file));
  PanelContext context{config, prompts_, system_};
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
  ASSERT_EQ(config.Save(), 0);
  EXPECT_NE(testing::ReadFile(config.iniPath).find("C\xF4te d'Ivoire=CI"), std::string::npos);
}

// The refusal comes after the dialog's own checks: with no domain chosen the dialog asks
// for one first.
TEST_F(RedirectionPageTest, TheDialogsOwnChecksComeBeforeTheRefusal) {
  Script({std::nullopt, 0, "a=b", "t"});
  Click(1032);
  Script({0, std::nullopt, "a=b", "t"});
  Click(1032);
  EXPECT_EQ(Messages(),
            (Texts{"Warning: Please select a domain name.", "Warning: Please select a country."}));
  ExpectRulesUnchanged();
}

}  // namespace
}  // namespace quovara
