// The Redirection page and its dialog through their logic, on recording views: the rules
// decoded into the list, the Enable Redirection switch, Add, Edit, Remove and Clear All
// with the dialog scripted, the encoding and trimming of the stored rules, the dialog's
// own checks, and the rules the configuration file cannot hold refused in the dialog.
#include "panel/logic/RedirectionLogic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "panel/logic/DomainFilterLogic.h"
#include "panel/logic/ListEntryCheck.h"
#include "panel/logic/testing/RecordingView.h"
#include "panel/logic/testing/RedirectionSamples.h"
#include "panel/logic/testing/ScriptedAnswers.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Texts = std::vector<std::string>;
using testing::RecordingDialog;
using testing::RecordingPageView;

using testing::Fill;
using testing::kApply;
using testing::kCancel;
using testing::Opened;
constexpr const char* kConfigFile = testing::kRedirectionConfig;
const Texts& kKeys = testing::kRedirectionKeys;
const Texts& kValues = testing::kRedirectionValues;

// The Redirection page's logic, with the Domain Filter page's beside it, each on a
// recording view, on a configuration in a folder of the test's own, initialised.
class RedirectionLogicTest : public ::testing::Test {
 protected:
  RedirectionLogicTest()
      : config_(folder_.Write("quovara.ini", kConfigFile)),
        view_(RedirectionLogic::Table()),
        logic_(view_, config_, prompts_),
        domainsView_(DomainFilterLogic::Table()),
        domains_(domainsView_, config_, prompts_) {
    view_.Route([this](int id) { logic_.OnCommand(id); });
    domainsView_.Route([this](int id) { domains_.OnCommand(id); });
    logic_.Initialise();
    domains_.Initialise();
  }

  void Click(int id) { view_.Click(id); }
  // "Enable Redirection" clicked: it toggles itself, then tells the logic.
  void ToggleEnable() {
    view_.SetChecked(1005, !view_.Checked(1005));
    view_.Click(1005);
  }

  // The rows, each as its four cells joined with "|".
  Texts Rows() {
    Texts rows;
    for (const auto& cells : view_.Get(1028).rows) {
      std::string row;
      for (size_t column = 0; column < 4; ++column) {
        row += (column ? "|" : "") + (column < cells.size() ? cells[column] : std::string());
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Selects a row as the administrator does.
  void SelectRow(int row) { view_.SelectRow(1028, row); }

  bool ButtonsEnabled(bool enabled) {
    return view_.Enabled(1033) == enabled && view_.Enabled(1034) == enabled &&
           view_.Enabled(1035) == enabled;
  }

  // Scripts the next dialog: records how it opened into `opened` (when given), does `fill`
  // and records whether it was still open after into `stayedOpen`.
  void Script(const Fill& fill, Opened* opened = nullptr, bool* stayedOpen = nullptr) {
    view_.Dialog([fill, opened, stayedOpen](RecordingDialog& dialog) {
      if (opened) {
        opened->domains = dialog.Get(1046).items;
        opened->countries = dialog.Get(1039).items;
        opened->domain = dialog.Selection(1046);
        opened->country = dialog.Selection(1039);
        opened->originalUrl = dialog.Text(1040);
        opened->redirectTo = dialog.Text(1041);
      }
      if (fill.domain) dialog.Select(1046, *fill.domain);
      if (fill.country) dialog.Select(1039, *fill.country);
      if (fill.originalUrl) dialog.SetText(1040, *fill.originalUrl);
      if (fill.redirectTo) dialog.SetText(1041, *fill.redirectTo);
      dialog.Click(fill.button);
      if (stayedOpen) *stayedOpen = !dialog.closed;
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

  ::quovara::testing::TempFolder folder_{"redirection"};
  IniConfig config_;
  ::quovara::testing::ScriptedAnswers prompts_;
  RecordingPageView view_;
  RedirectionLogic logic_;
  RecordingPageView domainsView_;
  DomainFilterLogic domains_;
};

TEST_F(RedirectionLogicTest, ShowsTheDecodedRules) {
  EXPECT_EQ(Rows(),
            (Texts{"example.com|FR|shop|example.com/fr", "Example.ORG|us||us.example.org"}));
  EXPECT_TRUE(view_.Checked(1005));
  EXPECT_TRUE(ButtonsEnabled(true));
  EXPECT_FALSE(config_.modified);
}

TEST_F(RedirectionLogicTest, CancelClosesTheDialogWithoutAChange) {
  view_.Dialog([](RecordingDialog& dialog) { dialog.Click(2); });
  Click(1032);
  ASSERT_EQ(view_.dialogRuns.size(), 1u);
  EXPECT_EQ(view_.dialogRuns[0].caption, "Redirection");
  EXPECT_TRUE(view_.dialogRuns[0].closed);
  EXPECT_EQ(view_.dialogRuns[0].result, kRejected);
  ExpectRulesUnchanged();
}

struct SwitchCase {
  const char* stored;
  bool checked;
};

TEST_F(RedirectionLogicTest, EnableRedirectionIsCheckedOnlyForExactlyOne) {
  const SwitchCase cases[] = {{"1", true},   {"0", false},  {"", false},
                              {"01", false}, {"1 ", false}, {"true", false}};
  for (const SwitchCase& c : cases) {
    config_.redirection = c.stored;
    RecordingPageView view(RedirectionLogic::Table());
    RedirectionLogic page(view, config_, prompts_);
    page.Initialise();
    EXPECT_EQ(view.Checked(1005), c.checked) << "\"" << c.stored << "\"";
  }
  EXPECT_FALSE(config_.modified);
}

TEST_F(RedirectionLogicTest, EnableRedirectionStoresTheSwitchAndKeepsTheRules) {
  ToggleEnable();
  EXPECT_FALSE(view_.Checked(1005));
  EXPECT_EQ(config_.redirection, "0");
  EXPECT_TRUE(config_.modified);
  config_.modified = false;
  ToggleEnable();
  EXPECT_EQ(config_.redirection, "1");
  EXPECT_TRUE(config_.modified);
  EXPECT_EQ(config_.countryKeys, kKeys);
  EXPECT_EQ(config_.countryValues, kValues);

  // Unchecked, the rules are still saved; only the switch changes.
  ToggleEnable();
  ASSERT_EQ(config_.Save().ToString(), "OK");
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
TEST_F(RedirectionLogicTest, TheRowsShowTheDecodedKeys) {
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
    logic_.ReloadRedirectionList();
    EXPECT_EQ(Rows(), Texts{c.row}) << c.key;
  }
}

TEST_F(RedirectionLogicTest, EditRemoveAndClearAllNeedANonEmptyKey) {
  const std::pair<Texts, bool> cases[] = {
      {{}, false}, {{""}, false}, {{"", ""}, false}, {{"", "FR@d/x"}, true}};
  for (const auto& [keys, enabled] : cases) {
    config_.countryKeys = keys;
    config_.countryValues = Texts(keys.size(), "v");
    RecordingPageView view(RedirectionLogic::Table());
    RedirectionLogic page(view, config_, prompts_);
    page.Initialise();
    for (int id : {1033, 1034, 1035}) {
      EXPECT_EQ(view.Enabled(id), enabled) << keys.size() << " keys, button " << id;
    }
    EXPECT_EQ(view.RowCount(1028), static_cast<int>(keys.size()));
  }
}

TEST_F(RedirectionLogicTest, AddOpensWithTheListsAndNothingChosen) {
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

TEST_F(RedirectionLogicTest, AddStoresTheRuleWithTheUrlsTrimmed) {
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
    ASSERT_TRUE(view_.dialogRuns.back().closed) << c.what;
    EXPECT_EQ(view_.dialogRuns.back().result, kAccepted) << c.what;
  }
  EXPECT_EQ(Rows().size(), keys.size());
  EXPECT_TRUE(prompts_.messages.empty());
  EXPECT_TRUE(config_.modified);
  EXPECT_TRUE(ButtonsEnabled(true));
}

TEST_F(RedirectionLogicTest, AddEnablesTheButtonsOfAnEmptyList) {
  config_.countryKeys.clear();
  config_.countryValues.clear();
  logic_.ReloadRedirectionList();
  EXPECT_TRUE(ButtonsEnabled(false));
  Script({0, 0, "/", "t"});
  Click(1032);
  EXPECT_EQ(config_.countryKeys, Texts{"FR@example.com/"});
  EXPECT_TRUE(ButtonsEnabled(true));
}

// The redirect target is tested first: empty, the dialog closes storing nothing, whatever
// else is chosen or typed.
TEST_F(RedirectionLogicTest, AnEmptyRedirectTargetClosesWithoutStoringOrAMessage) {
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
  for (const auto& run : view_.dialogRuns) {
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.result, kAccepted);
  }
}

TEST_F(RedirectionLogicTest, ApplyAsksForADomainThenForACountry) {
  bool stayedOpen = false;
  view_.Dialog([](RecordingDialog& dialog) {
    dialog.SetText(1041, "t");
    dialog.Click(1);
    EXPECT_TRUE(!dialog.closed);
    dialog.Select(1039, 0);
    dialog.Click(1);  // a country alone is not enough
    EXPECT_TRUE(!dialog.closed);
    dialog.Select(1039, -1);
    dialog.Select(1046, 1);
    dialog.Click(1);
    EXPECT_TRUE(!dialog.closed);
    // The inputs are still there: choosing the country now stores the rule.
    dialog.Select(1039, 1);
    dialog.Click(1);
  });
  Click(1032);
  EXPECT_EQ(Messages(),
            (Texts{"Warning: Please select a domain name.", "Warning: Please select a domain name.",
                   "Warning: Please select a country."}));
  EXPECT_EQ(config_.countryKeys.back(), "US@example.org/");
  EXPECT_EQ(config_.countryValues.back(), "t");
  EXPECT_TRUE(view_.dialogRuns.back().closed);

  // Left open after a warning, the dialog is cancelled without a change.
  config_.modified = false;
  Script({std::nullopt, 0, "x", "t"}, nullptr, &stayedOpen);
  Click(1032);
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(view_.dialogRuns.back().closed);
  EXPECT_EQ(config_.countryKeys.size(), 3u);
  EXPECT_FALSE(config_.modified);
}

TEST_F(RedirectionLogicTest, EditOpensOnTheRowMatchingDomainAndCountryIgnoringCase) {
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
  EXPECT_EQ(view_.dialogRuns.size(), 1u);

  SelectRow(0);
  Script(kCancel, &opened);
  Click(1033);
  EXPECT_EQ(opened.domain, 0);
  EXPECT_EQ(opened.country, 0);
  EXPECT_EQ(opened.originalUrl, "shop");
  EXPECT_EQ(opened.redirectTo, "example.com/fr");
}

TEST_F(RedirectionLogicTest, EditOfARuleWhoseDomainWasRemovedAsksForADomain) {
  // Remove example.org on the Domain Filter page; its rule stays.
  domainsView_.SelectRow(1038, 1);
  domainsView_.Click(1034);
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
  EXPECT_TRUE(view_.dialogRuns.back().closed);
  EXPECT_EQ(config_.countryKeys, kKeys);
}

TEST_F(RedirectionLogicTest, ACountryCodeNotInTheListLeavesTheCountryPickerEmpty) {
  config_.countryKeys = {"ZZ@example.com/x", "fr@EXAMPLE.COM/y"};
  config_.countryValues = {"t", "u"};
  logic_.ReloadRedirectionList();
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

TEST_F(RedirectionLogicTest, AfterClearAllOfTheDomainsTheDialogRefusesToOpen) {
  domainsView_.Click(1035);
  config_.modified = false;
  Click(1032);
  SelectRow(0);
  Click(1033);
  const std::string refusal =
      "No domain found: Your domain list is empty.\nPlease add your Website domain in Domain "
      "Filter tab.";
  EXPECT_EQ(Messages(), (Texts{refusal, refusal}));
  ASSERT_EQ(view_.dialogRuns.size(), 2u);
  for (const auto& run : view_.dialogRuns) {
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.result, kRejected);
  }
  ExpectRulesUnchanged();
}

TEST_F(RedirectionLogicTest, TheDialogReadsTheListsAtEachOpening) {
  Opened before;
  Script(kCancel, &before);
  Click(1032);
  domainsView_.Dialog([](RecordingDialog& dialog) {
    dialog.SetText(1076, "added.example");
    dialog.Click(1);
  });
  domainsView_.Click(1032);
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

TEST_F(RedirectionLogicTest, RemoveDropsTheRuleAndKeepsTheButtonsAsTheyAre) {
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
  EXPECT_TRUE(view_.dialogRuns.empty());
  // Clear All only sets modified.
  Click(1035);
  EXPECT_TRUE(config_.modified);
  EXPECT_TRUE(config_.countryKeys.empty());
}

TEST_F(RedirectionLogicTest, EditAndRemoveWithoutASelectedRowDoNothing) {
  Click(1033);
  Click(1034);
  SelectRow(1);
  SelectRow(-1);  // the row no longer selected
  Click(1033);
  Click(1034);
  EXPECT_TRUE(view_.dialogRuns.empty());
  ExpectRulesUnchanged();
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(RedirectionLogicTest, ClearAllEmptiesTheRulesAndKeepsTheButtonsEnabled) {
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
  EXPECT_TRUE(view_.dialogRuns.empty());
}

TEST_F(RedirectionLogicTest, TwoEqualRulesAreBothShownAndTheLaterSurvivesTheSave) {
  Script({0, 0, "/shop/", "first"});
  Click(1032);
  Script({0, 0, "shop", "second"});
  Click(1032);
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(config_.countryKeys[2], config_.countryKeys[3]);

  ASSERT_EQ(config_.Save().ToString(), "OK");
  IniConfig reloaded(config_.iniPath);
  EXPECT_EQ(reloaded.countryKeys, kKeys);
  EXPECT_EQ(reloaded.countryValues, (Texts{"second", kValues[1]}));
}

TEST_F(RedirectionLogicTest, OperationsKeepKeysValuesAndRowsInStep) {
  logic_.AddRedirection("d.example", "JP", "\\a\\", "/b/");
  logic_.UpdateRedirection("e.example", "KR", "c", "d", 0);
  logic_.UpdateRedirection("ignored", "XX", "y", "z", 7);  // no such rule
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
TEST_F(RedirectionLogicTest, RefusesARuleTheConfigurationFileCannotHold) {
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
      logic_.ReloadRedirectionList();
      bool stayedOpen = false;
      view_.Dialog([&c, &stayedOpen](RecordingDialog& dialog) {
        dialog.Select(1046, 0);
        dialog.Select(1039, 0);
        dialog.SetText(1040, c.originalUrl);
        dialog.SetText(1041, c.redirectTo);
        dialog.Click(1);
        stayedOpen = !dialog.closed;
        EXPECT_EQ(dialog.Text(1040), c.originalUrl);
        EXPECT_EQ(dialog.Text(1041), c.redirectTo);
        if (stayedOpen) dialog.Click(2);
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
TEST_F(RedirectionLogicTest, RefusesADomainHoldingASlashOrAnAt) {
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
      logic_.ReloadRedirectionList();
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
TEST_F(RedirectionLogicTest, ShowsWindows1252TextsAndKeepsTheirBytes) {
  IniConfig config(folder_.Write("cp1252.ini", testing::kWindows1252Redirection));
  RecordingPageView view(RedirectionLogic::Table());
  RedirectionLogic page(view, config, prompts_);
  view.Route([&page](int id) { page.OnCommand(id); });
  page.Initialise();
  ASSERT_EQ(view.RowCount(1028), 1);
  EXPECT_EQ(view.Get(1028).rows[0],
            (Texts{"CAF\xC3\x89.example", "CI", "pr\xC3\xA9sent", "caf\xC3\xA9.example/ci"}));

  view.SelectRow(1028, 0);
  Opened opened;
  view.Dialog([&opened](RecordingDialog& dialog) {
    opened.domains = dialog.Get(1046).items;
    opened.countries = dialog.Get(1039).items;
    opened.domain = dialog.Selection(1046);
    opened.country = dialog.Selection(1039);
    opened.originalUrl = dialog.Text(1040);
    dialog.Click(1);
  });
  view.Click(1033);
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

// The refusal comes after the dialog's own checks: with no domain chosen the dialog asks
// for one first.
TEST_F(RedirectionLogicTest, TheDialogsOwnChecksComeBeforeTheRefusal) {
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
