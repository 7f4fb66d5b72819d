// The Domain Filter page and its "Domain Name" dialog through their logic, on a recording
// view: the list filled from the configuration, Add, Edit, Remove and Clear All with the
// dialog scripted, and the domains the configuration file cannot hold refused in the
// dialog.
#include "panel/logic/DomainFilterLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "panel/logic/DomainDialogLogic.h"
#include "panel/logic/ListEntryCheck.h"
#include "panel/logic/testing/DomainFilterSamples.h"
#include "panel/logic/testing/RecordingView.h"
#include "panel/logic/testing/ScriptedAnswers.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using Texts = std::vector<std::string>;
using testing::RecordingDialog;
using testing::RecordingPageView;

constexpr int kList = DomainFilterLogic::kIdList;
constexpr int kField = DomainDialogLogic::kIdDomain;

constexpr const char* kConfigFile = testing::kDomainFilterConfig;

// The page's logic on a configuration in a folder of the test's own, initialised.
class DomainFilterLogicTest : public ::testing::Test {
 protected:
  DomainFilterLogicTest()
      : config_(folder_.Write("quovara.ini", kConfigFile)),
        view_(DomainFilterLogic::Table()),
        logic_(view_, config_, prompts_) {
    view_.Route([this](int id) { logic_.OnCommand(id); });
    logic_.Initialise();
  }

  Texts Rows() const { return view_.Column(kList); }

  // A dialog step: types `text` into the domain field and clicks button `button`.
  static RecordingPageView::DialogStep Type(const std::string& text, int button = kIdOk) {
    return [text, button](RecordingDialog& dialog) {
      dialog.SetText(kField, text);
      dialog.Click(button);
    };
  }

  void ExpectDomains(const Texts& domains) {
    EXPECT_EQ(config_.domainKeys, domains);
    EXPECT_EQ(config_.domainValues, domains);
    EXPECT_EQ(Rows(), domains);
  }

  ::quovara::testing::TempFolder folder_{"domains"};
  IniConfig config_;
  ::quovara::testing::ScriptedAnswers prompts_;
  RecordingPageView view_;
  DomainFilterLogic logic_;
};

TEST_F(DomainFilterLogicTest, ShowsTheValuesOfTheDomainList) {
  // Row i shows value i; loading is no change.
  EXPECT_EQ(Rows(), (Texts{"example.com", "shop.example.org", "third.example.net"}));
  EXPECT_FALSE(config_.modified);
}

TEST_F(DomainFilterLogicTest, TheDialogOpensEmptyAndCancelChangesNothing) {
  view_.Dialog([](RecordingDialog& dialog) {
    EXPECT_TRUE(dialog.Text(kField).empty());
    dialog.Click(kIdCancel);
  });
  view_.Click(1032);
  ASSERT_EQ(view_.dialogRuns.size(), 1u);
  EXPECT_EQ(view_.dialogRuns[0].caption, "Domain Name");
  EXPECT_TRUE(view_.dialogRuns[0].closed);
  EXPECT_EQ(view_.dialogRuns[0].result, kRejected);
  EXPECT_FALSE(config_.modified);
}

TEST_F(DomainFilterLogicTest, AddStoresTheDomainExactlyAsTyped) {
  const Texts typed = {"new.example", "http://Shop.Example.COM/path/", " spaced domain ", "a@b/c"};
  Texts keys = config_.domainKeys;
  Texts values = config_.domainValues;
  for (const std::string& domain : typed) {
    view_.Dialog(Type(domain));
    view_.Click(1032);
    keys.push_back(domain);
    values.push_back(domain);
  }
  EXPECT_EQ(config_.domainKeys, keys);
  EXPECT_EQ(config_.domainValues, values);
  EXPECT_EQ(Rows(), values);
  EXPECT_TRUE(config_.modified);
  EXPECT_TRUE(prompts_.messages.empty());
  for (const auto& run : view_.dialogRuns) {
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.result, kAccepted);
  }
}

TEST_F(DomainFilterLogicTest, AnEmptyDomainOrCancelClosesWithoutAChange) {
  const Texts before = config_.domainValues;
  view_.Dialog(Type(""));
  view_.Click(1032);
  view_.Dialog(Type("typed.example", kIdCancel));
  view_.Click(1032);
  view_.SelectRow(kList, 0);
  view_.Dialog(Type(""));
  view_.Click(1033);
  EXPECT_EQ(config_.domainValues, before);
  EXPECT_EQ(Rows(), before);
  EXPECT_FALSE(config_.modified);
  EXPECT_TRUE(prompts_.messages.empty());
  ASSERT_EQ(view_.dialogRuns.size(), 3u);
  EXPECT_EQ(view_.dialogRuns[0].result, kAccepted);
  EXPECT_EQ(view_.dialogRuns[1].result, kRejected);
  EXPECT_EQ(view_.dialogRuns[2].result, kAccepted);
  for (const auto& run : view_.dialogRuns) EXPECT_TRUE(run.closed);
}

TEST_F(DomainFilterLogicTest, TheSameDomainTwiceShowsTwoRowsAndIsSavedOnce) {
  view_.Dialog(Type("twice.example"));
  view_.Click(1032);
  view_.Dialog(Type("twice.example"));
  view_.Click(1032);
  EXPECT_EQ(Rows().size(), 5u);
  EXPECT_EQ(Rows()[3], "twice.example");
  EXPECT_EQ(Rows()[4], "twice.example");

  ASSERT_EQ(config_.Save().ToString(), "OK");
  IniConfig reloaded(config_.iniPath);
  ::quovara::testing::ScriptedAnswers prompts;
  RecordingPageView view(DomainFilterLogic::Table());
  DomainFilterLogic page(view, reloaded, prompts);
  page.Initialise();
  ASSERT_EQ(view.RowCount(kList), 4);
  EXPECT_EQ(view.Column(kList)[3], "twice.example");
}

TEST_F(DomainFilterLogicTest, EditReplacesTheMarkedRowAndLeavesNothingMarked) {
  view_.SelectRow(kList, 1);
  view_.Dialog([](RecordingDialog& dialog) {
    EXPECT_EQ(dialog.Text(kField), "shop.example.org");  // the row's text
    dialog.SetText(kField, "Edited.Example/x");
    dialog.Click(kIdOk);
  });
  view_.Click(1033);
  ExpectDomains({"example.com", "Edited.Example/x", "third.example.net"});
  EXPECT_TRUE(config_.modified);
  ASSERT_EQ(view_.dialogRuns.size(), 1u);
  EXPECT_EQ(view_.dialogRuns[0].result, kAccepted);

  // The list was refilled: Edit and Remove do nothing until a row is selected again (an
  // unscripted dialog would fail the test).
  EXPECT_EQ(view_.SelectionMark(kList), -1);
  view_.Click(1033);
  view_.Click(1034);
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(view_.dialogRuns.size(), 1u);
}

// Without a mark, or with one beyond the entries (a list out of step with the
// configuration), Edit and Remove do nothing.
TEST_F(DomainFilterLogicTest, EditAndRemoveWithoutAMarkedEntryDoNothing) {
  for (int mark : {-1, 3, 7}) {
    SCOPED_TRACE(mark);
    view_.SelectRow(kList, mark);
    view_.Click(1033);
    view_.Click(1034);
  }
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(config_.domainValues.size(), 3u);
  EXPECT_TRUE(view_.dialogRuns.empty());
  EXPECT_FALSE(config_.modified);
}

TEST_F(DomainFilterLogicTest, RemoveDropsTheMarkedEntryAndLeavesNothingMarked) {
  view_.SelectRow(kList, 1);
  view_.Click(1034);
  EXPECT_EQ(config_.domainKeys, (Texts{"example.com", "third.example.net"}));
  EXPECT_EQ(config_.domainValues, (Texts{"example.com", "third.example.net"}));
  EXPECT_EQ(Rows(), (Texts{"example.com", "third.example.net"}));
  EXPECT_TRUE(config_.modified);
  view_.Click(1034);
  EXPECT_EQ(Rows().size(), 2u);

  view_.SelectRow(kList, 1);
  view_.Click(1034);
  view_.SelectRow(kList, 0);
  view_.Click(1034);
  ExpectDomains({});
}

// Remove refills the list from the configuration, so that the rows show the entries even
// where they were out of step.
TEST_F(DomainFilterLogicTest, RemoveRefillsTheList) {
  config_.domainValues.push_back("added.behind.the.list");
  view_.SelectRow(kList, 0);
  view_.Click(1034);
  EXPECT_EQ(Rows(), (Texts{"shop.example.org", "third.example.net", "added.behind.the.list"}));
}

TEST_F(DomainFilterLogicTest, ClearAllEmptiesTheList) {
  view_.Click(1035);
  ExpectDomains({});
  EXPECT_TRUE(config_.modified);
  EXPECT_TRUE(prompts_.messages.empty());
  view_.Dialog(Type("after.example"));
  view_.Click(1032);
  ExpectDomains({"after.example"});
}

TEST_F(DomainFilterLogicTest, OperationsKeepKeysValuesAndRowsInStep) {
  logic_.AddDomain("added.example");
  logic_.UpdateDomain("updated.example", 0);
  logic_.UpdateDomain("ignored.example", 9);  // no such entry
  logic_.UpdateDomain("ignored.example", -1);
  EXPECT_EQ(config_.domainValues,
            (Texts{"updated.example", "shop.example.org", "third.example.net", "added.example"}));
  EXPECT_EQ(config_.domainKeys[0], "updated.example");
  EXPECT_EQ(Rows(), config_.domainValues);
  EXPECT_TRUE(config_.modified);

  config_.domainValues = {"reloaded.example"};
  logic_.ReloadDomainList();
  EXPECT_EQ(Rows(), Texts{"reloaded.example"});
}

struct RefusedDomain {
  const char* what;
  std::string domain;
};

// A domain is kept as key and value of one line; one that the file cannot give back
// whole is refused in the dialog, which stays open with the text typed.
TEST_F(DomainFilterLogicTest, RefusesADomainTheConfigurationFileCannotHold) {
  const RefusedDomain cases[] = {
      {"equals sign", "a=b.example"},
      {"section opener", "[x].example"},
      {"comment opener", ";x.example"},
      {"line feed", "a\nb.example"},
      {"line of 261 characters", std::string(130, 'd')},
  };
  for (const RefusedDomain& c : cases) {
    for (bool edit : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (edit ? " (edit)" : " (add)"));
      prompts_.messages.clear();
      view_.Dialog([&c](RecordingDialog& dialog) {
        dialog.SetText(kField, c.domain);
        dialog.Click(kIdOk);
        EXPECT_FALSE(dialog.closed);
        EXPECT_EQ(dialog.Text(kField), c.domain);
      });
      if (edit) view_.SelectRow(kList, 0);
      view_.Click(edit ? 1033 : 1032);
      ASSERT_EQ(prompts_.messages.size(), 1u);
      EXPECT_EQ(prompts_.messages[0].text,
                ListEntryCheck::Message("The domain", ListEntryCheck::Problem(c.domain, c.domain)));
      EXPECT_EQ(prompts_.messages[0].caption, ListEntryCheck::kCaption);
      EXPECT_EQ(prompts_.messages[0].icon, MessageSink::Icon::kWarning);
      EXPECT_FALSE(view_.dialogRuns.back().closed);
      EXPECT_EQ(config_.domainValues,
                (Texts{"example.com", "shop.example.org", "third.example.net"}));
      EXPECT_FALSE(config_.modified);
    }
  }
  EXPECT_EQ(prompts_.messages[0].text,
            "The domain cannot be stored in the configuration file: its line in the "
            "configuration file would be longer than 259 characters.");

  // The longest domain that fits: 129 + "=" + 129 characters.
  view_.Dialog(Type(std::string(129, 'd')));
  view_.Click(1032);
  EXPECT_EQ(config_.domainValues.back(), std::string(129, 'd'));
  EXPECT_TRUE(config_.modified);
}

// A domain of a file written in the Windows code page is shown decoded, and an edit that
// changes nothing keeps its bytes.
TEST_F(DomainFilterLogicTest, ShowsAWindows1252DomainAndKeepsItsBytes) {
  config_.domainKeys = {"caf\xE9.example"};
  config_.domainValues = config_.domainKeys;
  logic_.ReloadDomainList();
  EXPECT_EQ(Rows(), Texts{"caf\xC3\xA9.example"});
  std::string opened;
  view_.Dialog([&](RecordingDialog& dialog) {
    opened = dialog.Text(kField);
    dialog.Click(kIdOk);
  });
  view_.SelectRow(kList, 0);
  view_.Click(1033);
  EXPECT_EQ(opened, "caf\xC3\xA9.example");
  EXPECT_EQ(config_.domainKeys, Texts{"caf\xE9.example"});
  EXPECT_EQ(config_.domainValues, Texts{"caf\xE9.example"});
}

}  // namespace
}  // namespace quovara
