// Tests of the Advanced page and its page-extension dialog through their logic, on a
// recording view: the list kept in step with the configuration's MIMEType lists, the
// logging switch and the two pickers, and the refusal of entries the configuration file
// cannot hold.
#include "panel/logic/AdvancedConfigurationLogic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/logic/testing/AdvancedConfigurationSamples.h"
#include "panel/logic/testing/RecordingView.h"
#include "panel/logic/testing/ScriptedAnswers.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;
using testing::RecordingDialog;
using testing::RecordingPageView;

using WanderingPrompts = testing::WanderingPrompts<testing::ScriptedAnswers>;

class AdvancedLogicTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(prompts_.Done()) << "scripted answers left over";
    fs::current_path(startFolder_);
  }

  // Sets the MIMEType lists from "name|extension" rows.
  void SetList(const Rows& rows) { testing::SetMimeTypes(config_, rows); }

  // Builds the page's logic on a new view and runs its initialisation.
  AdvancedConfigurationLogic& Open() {
    page_.reset();
    view_ = std::make_unique<RecordingPageView>(AdvancedConfigurationLogic::Table());
    page_ = std::make_unique<AdvancedConfigurationLogic>(*view_, config_, prompts_);
    view_->Route([this](int id) { page_->OnCommand(id); });
    page_->Initialise();
    return *page_;
  }

  void Click(int id) { view_->Click(id); }
  // "Enable logging" clicked: it toggles itself, then tells the logic.
  void ClickLogging() {
    view_->SetChecked(1016, !view_->Checked(1016));
    view_->Click(1016);
  }
  bool LoggingChecked() { return view_->Checked(1016); }
  std::string LogField() { return view_->Text(1017); }
  std::string DatabaseField() { return view_->Text(1043); }

  // The rows shown, as "name|extension".
  Rows Shown() {
    Rows rows;
    for (const auto& cells : view_->Get(1031).rows) {
      rows.push_back((cells.size() > 0 ? cells[0] : "") + "|" + (cells.size() > 1 ? cells[1] : ""));
    }
    return rows;
  }
  // The configuration's lists, as "key|value"; a test that the rows are in step.
  Rows Stored() {
    EXPECT_EQ(config_.mimeTypeKeys.size(), config_.mimeTypeValues.size());
    Rows rows;
    for (size_t i = 0; i < config_.mimeTypeValues.size(); ++i)
      rows.push_back(config_.mimeTypeKeys[i] + "|" + config_.mimeTypeValues[i]);
    EXPECT_EQ(rows, Shown()) << "rows and configuration out of step";
    return rows;
  }

  // Clicks row `row` as the administrator does (with `add`, Ctrl held: the other rows
  // stay selected); the row clicked last carries the mark.
  void ClickRow(int row, bool add = false) {
    static_cast<void>(add);
    view_->SelectRow(1031, row);
  }

  // Scripts the next page-extension dialog: type the texts and press `button` (1 Apply,
  // 2 Cancel). `seen` receives the texts the dialog opened with.
  void Dialog(const std::string& name, const std::string& extension, int button = 1,
              std::vector<std::string>* seen = nullptr) {
    view_->Dialog([=](RecordingDialog& dialog) {
      if (seen != nullptr) {
        seen->push_back(dialog.Text(1044));
        seen->push_back(dialog.Text(1042));
      }
      dialog.SetText(1044, name);
      dialog.SetText(1042, extension);
      dialog.Click(button);
    });
  }

  std::vector<RecordingPageView::DialogRun>& DialogRuns() { return view_->dialogRuns; }

  const fs::path startFolder_ = fs::current_path();
  testing::TempFolder temp_{"panel-advanced"};
  IniConfig config_{temp_.File("quovara.ini")};
  WanderingPrompts prompts_;
  std::unique_ptr<RecordingPageView> view_;
  std::unique_ptr<AdvancedConfigurationLogic> page_;
};

// ---- the controls and the initialisation ----

TEST_F(AdvancedLogicTest, StartsFromTheConfiguration) {
  const struct {
    const char* label;
    std::string logging;
    std::string ipdb;
    Rows rows;
    bool checked;
  } cases[] = {
      {"empty", "", "", {}, false},
      {"logging and database",
       "/var/log/quovara",
       "/opt/quovara/geo.bin",
       {"text/html|.htm", "text/html|.html", "application/x-asp|.ASP"},
       true},
      {"database only, rows kept in list order", "", "/db/x.dat", {"b|.b", "a|.a", "A|.a"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    config_.logging = c.logging;
    config_.ipdb = c.ipdb;
    SetList(c.rows);
    Open();
    EXPECT_EQ(LoggingChecked(), c.checked);
    EXPECT_EQ(LogField(), c.logging);
    EXPECT_EQ(DatabaseField(), c.ipdb);
    EXPECT_EQ(Shown(), c.rows);
    EXPECT_EQ(Stored(), c.rows);
    EXPECT_FALSE(config_.modified);
  }
}

// The IPv6 database's field shows IPDB6; "Send values in upper case" is checked unless
// UpperCaseValues is "0" (a file without the key upper-cases, as before).
TEST_F(AdvancedLogicTest, TheIPv6DatabaseAndTheUpperCaseBoxStartFromTheConfiguration) {
  const struct {
    const char* ipdb6;
    const char* upperCaseValues;
    bool checked;
  } cases[] = {
      {"", "", true},
      {"/opt/quovara/geo6.bin", "0", false},
      {"", "1", true},
      {"", "no", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ipdb6) + ", " + c.upperCaseValues);
    config_.ipdb6 = c.ipdb6;
    config_.upperCaseValues = c.upperCaseValues;
    Open();
    EXPECT_EQ(view_->Text(1101), c.ipdb6);
    EXPECT_EQ(view_->Checked(1103), c.checked);
    EXPECT_FALSE(config_.modified);
  }
}

// The box toggles itself; unchecked stores "0", checked again "1", and Save keeps it.
TEST_F(AdvancedLogicTest, TheUpperCaseBoxStoresZeroOrOne) {
  Open();
  for (const char* stored : {"0", "1", "0"}) {
    SCOPED_TRACE(stored);
    config_.modified = false;
    view_->SetChecked(1103, !view_->Checked(1103));
    Click(1103);
    EXPECT_EQ(config_.upperCaseValues, stored);
    EXPECT_EQ(view_->Checked(1103), std::string(stored) == "1");
    EXPECT_TRUE(config_.modified);
  }
  ASSERT_EQ(config_.Save().ToString(), "OK");
  EXPECT_EQ(IniConfig(config_.iniPath).upperCaseValues, "0");
}

// ---- the page-extension list ----

// An extension "*" admits every page: the list shows it as "every page", the
// configuration and the dialog keep "*", and a second one is a duplicate.
TEST_F(AdvancedLogicTest, TheEveryPageEntryIsShownAsEveryPage) {
  SetList({"text/html|.htm"});
  Open();
  Dialog("all pages", "*");
  Click(1032);
  EXPECT_EQ(config_.mimeTypeValues, (Rows{".htm", "*"}));
  EXPECT_EQ(Shown(), (Rows{"text/html|.htm", "all pages|every page"}));
  Dialog("again", "*");
  Click(1032);
  EXPECT_EQ(config_.mimeTypeValues, (Rows{".htm", "*"}));

  ClickRow(1);
  std::vector<std::string> seen;
  Dialog("every page", "*", 1, &seen);
  Click(1033);
  EXPECT_EQ(seen, (Rows{"all pages", "*"}));
  EXPECT_EQ(Shown(), (Rows{"text/html|.htm", "every page|every page"}));
  // Only the entry "*" itself reads so.
  Dialog("x", "*.asp");
  Click(1032);
  EXPECT_EQ(Shown().back(), "x|*.asp");
}

TEST_F(AdvancedLogicTest, AddAppendsUnlessTheExtensionIsThereInAnyCase) {
  const struct {
    const char* label;
    std::string name;
    std::string extension;
    bool added;
    bool asked = false;  // the name is in the list: the administrator is asked, and goes on
  } cases[] = {
      {"new extension", "text/plain", ".txt", true},
      {"same extension in capitals", "text/x", ".HTM", false},
      {"same extension in mixed case", "text/x", ".Asp", false},
      {"letters beyond ASCII in another case", "text/x", ".\xC3\x84SPX", false},
      {"without the leading dot", "text/x", "htm", true},
      {"same name, new extension", "text/html", ".shtml", true, true},
      {"kept as typed: blanks and case", " Text/X ", ".HtMx ", true},
      {"an \"=\" in the extension can be stored", "text/x", "a=b", true},
      {"empty name", "", ".new", false},
      {"empty extension", "text/x", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetList({"text/html|.htm", "application/x-asp|.asp", "text/y|.\xC3\xA4spx"});
    config_.modified = false;
    prompts_.messages.clear();
    Open();
    if (c.asked) prompts_.Reply(MessageSink::Answer::kYes);
    Dialog(c.name, c.extension);
    Click(1032);
    ASSERT_EQ(DialogRuns().size(), 1u);
    EXPECT_TRUE(DialogRuns()[0].closed);
    EXPECT_EQ(DialogRuns()[0].result, kAccepted);
    Rows expected = {"text/html|.htm", "application/x-asp|.asp", "text/y|.\xC3\xA4spx"};
    if (c.added) expected.push_back(c.name + "|" + c.extension);
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(config_.modified, c.added);
    // A refused duplicate extension is dropped silently.
    EXPECT_EQ(prompts_.messages.size(), c.asked ? 1u : 0u);
    DialogRuns().clear();
  }
}

TEST_F(AdvancedLogicTest, CancelChangesNothing) {
  SetList({"text/html|.htm"});
  Open();
  Dialog("text/plain", ".txt", 2);
  Click(1032);
  ClickRow(0);
  Dialog("text/plain", ".txt", 2);
  Click(1033);
  ASSERT_EQ(DialogRuns().size(), 2u);
  for (const auto& run : DialogRuns()) {
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.result, kRejected);
  }
  EXPECT_EQ(Stored(), (Rows{"text/html|.htm"}));
  EXPECT_FALSE(config_.modified);
}

TEST_F(AdvancedLogicTest, EditOpensOnTheMarkedRowAndAcceptsADuplicate) {
  SetList({"text/html|.htm", "application/x-asp|.asp", "text/plain|.txt"});
  Open();
  Click(1033);  // nothing selected: no dialog
  EXPECT_TRUE(DialogRuns().empty());

  // Three rows selected, the last click on the middle one: that row is edited.
  ClickRow(0);
  ClickRow(2, true);
  ClickRow(1, true);
  std::vector<std::string> seen;
  Dialog("text/asp", ".htm", 1, &seen);
  Click(1033);
  EXPECT_EQ(seen, (std::vector<std::string>{"application/x-asp", ".asp"}));
  EXPECT_EQ(Stored(), (Rows{"text/html|.htm", "text/asp|.htm", "text/plain|.txt"}));
  EXPECT_TRUE(config_.modified);

  // Emptied texts leave the row as it was.
  config_.modified = false;
  ClickRow(2);
  Dialog("", ".new");
  Click(1033);
  EXPECT_EQ(Stored(), (Rows{"text/html|.htm", "text/asp|.htm", "text/plain|.txt"}));
  EXPECT_FALSE(config_.modified);
}

TEST_F(AdvancedLogicTest, RemoveTakesOnlyTheMarkedRow) {
  SetList({"a|.a", "b|.b", "c|.c", "d|.d"});
  Open();
  Click(1034);  // nothing selected
  EXPECT_EQ(Stored().size(), 4u);
  EXPECT_FALSE(config_.modified);

  ClickRow(0);
  ClickRow(3, true);
  ClickRow(2, true);
  Click(1034);
  EXPECT_EQ(Stored(), (Rows{"a|.a", "b|.b", "d|.d"}));
  EXPECT_TRUE(config_.modified);
  // Nothing carries the mark until a row is chosen again.
  EXPECT_EQ(view_->SelectionMark(1031), -1);
  Click(1034);
  EXPECT_EQ(Stored(), (Rows{"a|.a", "b|.b", "d|.d"}));
  ClickRow(1);
  Click(1034);
  EXPECT_EQ(Stored(), (Rows{"a|.a", "d|.d"}));
  EXPECT_TRUE(prompts_.messages.empty());  // no confirmation is asked
}

TEST_F(AdvancedLogicTest, ClearAllEmptiesTheListAndTheSavedFile) {
  SetList({"text/html|.htm", "application/x-asp|.asp"});
  Open();
  Click(1037);
  EXPECT_EQ(Stored(), Rows{});
  EXPECT_TRUE(config_.modified);
  Dialog("text/plain", ".txt");
  Click(1032);  // the list goes on from empty
  EXPECT_EQ(Stored(), (Rows{"text/plain|.txt"}));
  Click(1037);
  ASSERT_EQ(config_.Save().ToString(), "OK");
  std::vector<std::string> keys, values;
  EXPECT_EQ(config_.ReadList(IniConfig::kMIMEType, keys, values), 0u);
  EXPECT_TRUE(prompts_.messages.empty());
}

struct RefusalCase {
  const char* label;
  std::string name;
  std::string extension;
  std::string message;
};

TEST_F(AdvancedLogicTest, DialogRefusesWhatTheFileCannotHoldAndStaysOpen) {
  const std::string kStem = " cannot be stored in the configuration file: ";
  const std::string kTooLong =
      "its line in the configuration file would be longer than 259 characters.";
  const RefusalCase cases[] = {
      {"\"=\" in the name", "text=html", ".htm", "The MIME type name" + kStem + "it holds \"=\"."},
      {"name opening a section", "[BaseConfig]", ".htm",
       "The MIME type name" + kStem + "it begins with \"[\"."},
      {"name opening a comment after blanks", "  ;text", ".htm",
       "The MIME type name" + kStem + "it begins with \";\"."},
      {"name too long for any extension", std::string(258, 'n'), ".",
       "The MIME type name" + kStem + kTooLong},
      {"extension too long for any name", "t", std::string(258, 'e'),
       "The page extension" + kStem + kTooLong},
      {"line break in the extension", "text/html", ".htm\n[BaseConfig]",
       "The page extension" + kStem + "it holds a line break."},
      {"the two together too long", std::string(200, 'n'), std::string(60, 'e'),
       "The entry" + kStem + kTooLong},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    SetList({"text/html|.htm"});
    config_.modified = false;
    Open();
    ClickRow(0);
    for (int button : {1032, 1033}) {
      SCOPED_TRACE(button == 1032 ? "add" : "edit");
      prompts_.messages.clear();
      bool stayedOpen = false;
      view_->Dialog([&](RecordingDialog& dialog) {
        dialog.SetText(1044, c.name);
        dialog.SetText(1042, c.extension);
        dialog.Click(1);
        stayedOpen = !dialog.closed;
        // The texts are still there to be corrected; the administrator gives up.
        EXPECT_EQ(dialog.Text(1044), c.name);
        dialog.Click(2);
      });
      Click(button);
      EXPECT_TRUE(stayedOpen);
      ASSERT_EQ(prompts_.messages.size(), 1u);
      EXPECT_EQ(prompts_.messages[0].text, c.message);
      EXPECT_EQ(prompts_.messages[0].caption, "Warning");
      EXPECT_EQ(Stored(), (Rows{"text/html|.htm"}));
      EXPECT_FALSE(config_.modified);
    }
  }
}

TEST_F(AdvancedLogicTest, DialogTakesACorrectedEntryAfterARefusal) {
  Open();
  view_->Dialog([](RecordingDialog& dialog) {
    EXPECT_EQ(dialog.Text(1044), "");
    EXPECT_EQ(dialog.Text(1042), "");
    dialog.SetText(1044, "text=plain");
    dialog.SetText(1042, ".txt");
    dialog.Click(1);
    EXPECT_FALSE(dialog.closed);
    dialog.SetText(1044, "text/plain");
    dialog.Click(1);
  });
  Click(1032);
  ASSERT_EQ(DialogRuns().size(), 1u);
  EXPECT_TRUE(DialogRuns()[0].closed);
  EXPECT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(Stored(), (Rows{"text/plain|.txt"}));
  EXPECT_TRUE(config_.modified);
}

// The file keeps one entry per MIME type name (compared as it compares names: ASCII
// letters without case), so a second row with a name in the list is stored only when the
// administrator goes on after a warning; going back leaves the dialog open with its texts.
TEST_F(AdvancedLogicTest, ANameInTheListIsStoredOnlyWhenTheAdministratorGoesOn) {
  const struct {
    const char* label;
    int button;  // 1032 add, 1033 edit of row 1
    std::string name;
    std::string extension;
    std::optional<MessageSink::Answer> answer;  // none: no question
    Rows stored;
  } cases[] = {
      {"add, same name, go on",
       1032,
       "HTML page",
       ".html",
       MessageSink::Answer::kYes,
       {"HTML page|.htm", "Script|.asp", "\xC3\x84 page|.a", "HTML page|.html"}},
      {"add, name in other case, go back",
       1032,
       "html PAGE",
       ".html",
       MessageSink::Answer::kNo,
       {"HTML page|.htm", "Script|.asp", "\xC3\x84 page|.a"}},
      {"add, name differing beyond ASCII only (the file keeps both)",
       1032,
       "\xC3\xA4 page",
       ".x",
       std::nullopt,
       {"HTML page|.htm", "Script|.asp", "\xC3\x84 page|.a", "\xC3\xA4 page|.x"}},
      {"add, extension there already: dropped without a question",
       1032,
       "HTML page",
       ".HTM",
       std::nullopt,
       {"HTML page|.htm", "Script|.asp", "\xC3\x84 page|.a"}},
      {"edit to another row's name, go on",
       1033,
       "HTML Page",
       ".asp",
       MessageSink::Answer::kYes,
       {"HTML page|.htm", "HTML Page|.asp", "\xC3\x84 page|.a"}},
      {"edit to another row's name, go back",
       1033,
       "html page",
       ".asp",
       MessageSink::Answer::kNo,
       {"HTML page|.htm", "Script|.asp", "\xC3\x84 page|.a"}},
      {"edit keeping the row's own name",
       1033,
       "SCRIPT",
       ".aspx",
       std::nullopt,
       {"HTML page|.htm", "SCRIPT|.aspx", "\xC3\x84 page|.a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetList({"HTML page|.htm", "Script|.asp", "\xC3\x84 page|.a"});
    config_.modified = false;
    prompts_.messages.clear();
    Open();
    if (c.button == 1033) ClickRow(1);
    if (c.answer) prompts_.Reply(*c.answer);
    bool stayedOpen = false;
    view_->Dialog([&](RecordingDialog& dialog) {
      dialog.SetText(1044, c.name);
      dialog.SetText(1042, c.extension);
      dialog.Click(1);
      stayedOpen = !dialog.closed;
      if (stayedOpen) {
        EXPECT_EQ(dialog.Text(1044), c.name);
        dialog.Click(2);
      }
    });
    Click(c.button);
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(stayedOpen, c.answer == MessageSink::Answer::kNo);
    if (!c.answer) {
      EXPECT_TRUE(prompts_.messages.empty());
      continue;
    }
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              "Another row already has the MIME type name \"" + c.name +
                  "\".\nThe configuration file keeps one page extension per MIME type name: on "
                  "Save, only the last row with this name is kept.\nDo you want to go on?");
    EXPECT_EQ(prompts_.messages[0].caption, "Warning");
    EXPECT_EQ(prompts_.messages[0].buttons, MessageSink::Buttons::kYesNo);
    EXPECT_EQ(prompts_.messages[0].icon, MessageSink::Icon::kWarning);
  }
}

// Texts of a file written in the Windows code page are shown decoded, and the rows keep
// their bytes: an edit that changes nothing stores them as they were, and an extension
// typed in UTF-8 is the same extension as its Windows-1252 form.
TEST_F(AdvancedLogicTest, ShowsWindows1252TextsAndKeepsTheirBytes) {
  SetList(
      {"Page fran\xE7"
       "aise|.\xE9t"});
  config_.logging = "/var/log/\xE9t\xE9";
  Open();
  EXPECT_EQ(Shown(), Rows{"Page fran\xC3\xA7"
                          "aise|.\xC3\xA9t"});
  EXPECT_EQ(LogField(), "/var/log/\xC3\xA9t\xC3\xA9");

  ClickRow(0);
  std::vector<std::string> seen;
  view_->Dialog([&](RecordingDialog& dialog) {
    seen.push_back(dialog.Text(1044));
    dialog.Click(1);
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

// ---- logging ----

TEST_F(AdvancedLogicTest, LoggingBoxStoresOnlyTheSwitchingOff) {
  const struct {
    const char* label;
    std::string logging;
    // After each click: the box, the field and Logging.
    std::vector<std::string> after;
  } cases[] = {
      {"off: checking alone stores nothing", "", {"checked||", "unchecked||"}},
      {"on: unchecking empties both", "/var/log/q", {"unchecked||", "checked||"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    config_.logging = c.logging;
    Open();
    for (const std::string& expected : c.after) {
      config_.modified = false;
      ClickLogging();
      EXPECT_EQ((LoggingChecked() ? "checked|" : "unchecked|") + LogField() + "|" + config_.logging,
                expected);
      EXPECT_TRUE(config_.modified);
    }
  }
}

TEST_F(AdvancedLogicTest, ChosenLogFolderIsStoredWhateverTheBox) {
  Open();
  prompts_.Folder(std::nullopt);  // cancelled
  prompts_.Folder("");            // no file-system path
  Click(114);
  Click(114);
  EXPECT_EQ(config_.logging, "");
  EXPECT_FALSE(config_.modified);

  prompts_.Folder("/srv/logs");
  Click(114);
  EXPECT_EQ(config_.logging, "/srv/logs");
  EXPECT_EQ(LogField(), "/srv/logs");
  EXPECT_FALSE(LoggingChecked());  // the box is left alone
  EXPECT_TRUE(config_.modified);
  EXPECT_EQ(prompts_.folderTitles,
            std::vector<std::string>(3, "Select folder to save your log file."));

  // Next start, the box shows logging on; checking it now keeps the folder.
  Open();
  EXPECT_TRUE(LoggingChecked());
  EXPECT_EQ(LogField(), "/srv/logs");
  ClickLogging();
  EXPECT_EQ(config_.logging, "");
  EXPECT_EQ(LogField(), "");
}

TEST_F(AdvancedLogicTest, CheckingTheBoxThenChoosingAFolderTurnsLoggingOn) {
  Open();
  ClickLogging();
  prompts_.Folder("/srv/logs");
  Click(114);
  EXPECT_TRUE(LoggingChecked());
  EXPECT_EQ(config_.logging, "/srv/logs");
  ClickLogging();  // and unchecking drops it again
  EXPECT_EQ(config_.logging, "");
}

// A picked log folder or database file that the file could not give back whole (the
// reader cuts a value to 259 characters, drops the blanks and the quotes around it, and a
// line break would end it) is refused before it is stored, with the reason.
TEST_F(AdvancedLogicTest, RefusesAPickedPathTheFileCannotGiveBackWhole) {
  const std::string longest = "/" + std::string(258, 'p');
  const std::string kDrops = "the configuration file drops the blanks or quotes around it";
  const struct {
    const char* label;
    std::string path;
    std::string problem;  // empty: stored
  } cases[] = {
      {"259 characters", longest, ""},
      {"260 characters", longest + "x",
       "it is 260 characters long, and the configuration file reads back at most 259"},
      {"362 characters", "/" + std::string(361, 'p'),
       "it is 362 characters long, and the configuration file reads back at most 259"},
      {"a line break", "/srv/a\nb", "it holds a line break"},
      {"a blank at the end", "/srv/logs ", kDrops},
      {"a tab at the start", "\t/srv/logs", kDrops},
      {"in double quotes", "\"/srv/logs\"", kDrops},
      {"in single quotes", "'/srv/logs'", kDrops},
      {"a quote at one end only", "\"/srv/logs", ""},
      {"blanks inside", "/srv/my logs", ""},
  };
  const struct {
    const char* what;
    int button;
    std::string IniConfig::*value;
    int field;
    const char* old;
  } pickers[] = {
      {"The log folder", 114, &IniConfig::logging, 1017, "/old/logs"},
      {"The database file", 1000, &IniConfig::ipdb, 1043, "/old/geo.bin"},
      {"The IPv6 database file", 1102, &IniConfig::ipdb6, 1101, "/old/geo6.bin"},
  };
  for (const auto& picker : pickers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(picker.what) + ", " + c.label);
      config_.logging = "/old/logs";
      config_.ipdb = "/old/geo.bin";
      config_.ipdb6 = "/old/geo6.bin";
      config_.modified = false;
      prompts_.messages.clear();
      Open();
      if (picker.button == 114) {
        prompts_.Folder(c.path);
      } else {
        prompts_.File(c.path);
      }
      Click(picker.button);
      const std::string shown = view_->Text(picker.field);
      if (c.problem.empty()) {
        EXPECT_TRUE(prompts_.messages.empty());
        EXPECT_EQ(config_.*picker.value, c.path);
        EXPECT_EQ(shown, c.path);
        ASSERT_EQ(config_.Save().ToString(), "OK");
        EXPECT_EQ(IniConfig(config_.iniPath).*picker.value, c.path) << "read back whole";
        continue;
      }
      ASSERT_EQ(prompts_.messages.size(), 1u);
      EXPECT_EQ(prompts_.messages[0].text,
                std::string(picker.what) +
                    " cannot be stored in the configuration file: " + c.problem + ".");
      EXPECT_EQ(prompts_.messages[0].caption, "Warning");
      EXPECT_EQ(prompts_.messages[0].icon, MessageSink::Icon::kWarning);
      EXPECT_EQ(config_.logging, "/old/logs");
      EXPECT_EQ(config_.ipdb, "/old/geo.bin");
      EXPECT_EQ(config_.ipdb6, "/old/geo6.bin");
      EXPECT_EQ(shown, picker.old);
      EXPECT_FALSE(config_.modified);
    }
  }
}

// ---- the database ----

TEST_F(AdvancedLogicTest, DatabasePickerStoresTheChosenPathAndKeepsTheFolder) {
  config_.ipdb = "/opt/quovara/old.bin";
  config_.ipdb6 = "/opt/quovara/old6.bin";
  Open();
  const std::string here = fs::current_path().string();
  prompts_.wanderTo = temp_.path();
  prompts_.File(std::nullopt);
  Click(1000);
  EXPECT_EQ(config_.ipdb, "/opt/quovara/old.bin");
  EXPECT_EQ(DatabaseField(), "/opt/quovara/old.bin");
  EXPECT_FALSE(config_.modified);

  fs::current_path(here);
  prompts_.File("/data/geo/quovara.dat");  // no ".bin": stored all the same
  Click(1000);
  EXPECT_EQ(config_.ipdb, "/data/geo/quovara.dat");
  EXPECT_EQ(DatabaseField(), "/data/geo/quovara.dat");
  EXPECT_TRUE(config_.modified);
  EXPECT_EQ(fs::current_path().string(), here);  // restored after the picker moved it

  // The IPv6 database's picker is the same picker, for IPDB6 alone.
  config_.modified = false;
  prompts_.File("/data/geo/quovara6.bin");
  Click(1102);
  EXPECT_EQ(config_.ipdb6, "/data/geo/quovara6.bin");
  EXPECT_EQ(view_->Text(1101), "/data/geo/quovara6.bin");
  EXPECT_EQ(config_.ipdb, "/data/geo/quovara.dat");
  EXPECT_TRUE(config_.modified);
  EXPECT_EQ(fs::current_path().string(), here);

  ASSERT_EQ(prompts_.fileChoices.size(), 3u);
  for (const auto& choice : prompts_.fileChoices) {
    EXPECT_FALSE(choice.save);
    EXPECT_EQ(choice.filter, "IP DataBase(*.bin)|*.bin|All Files(*.*)|*.*||");
    EXPECT_EQ(choice.defaultSuffix, "TXT");
    EXPECT_EQ(choice.startFolder, here);
  }
}

}  // namespace
}  // namespace quovara
