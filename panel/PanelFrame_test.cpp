// The panel's frame: the progress window of the web server restart, the Qt form of the
// file pickers' filters, and the check of list entries against what the configuration
// file can hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "iis/RestartWebServer.h"
#include "panel/DialogIISRestart.h"
#include "panel/ListEntryCheck.h"
#include "panel/PanelContext.h"
#include "panel/QtPrompts.h"

namespace quovara {
namespace {

// A service manager whose answers the test sets.
class FakeServices : public ServiceManager {
 public:
  bool Stop(const std::string&) override { return stopResult; }
  bool Start(const std::string&) override { return startResult; }
  bool stopResult = true;
  bool startResult = true;
};

// Records the window's state at each wait of the restart.
struct Observed {
  bool mainEnabled;
  bool windowShown;
  int progress;
  std::string caption;
  std::string status;
};

class RestartWindowTest : public ::testing::TestWithParam<bool> {};

TEST_P(RestartWindowTest, DisablesTheMainWindowAndMovesTheBarToTheEnd) {
  const bool starts = GetParam();
  QWidget mainWindow;
  mainWindow.show();
  DialogIISRestart window(&mainWindow);
  FakeServices services;
  services.startResult = starts;
  std::vector<Observed> seen;
  auto wait = [&](int) {
    QDialog* shown = window.window();
    Observed o{mainWindow.isEnabled(), shown != nullptr && shown->isVisible(), -1, "", ""};
    if (shown) {
      o.progress = shown->findChild<QProgressBar*>(ControlName(1075))->value();
      o.caption = shown->windowTitle().toStdString();
      o.status = shown->findChild<QLabel*>()->text().toStdString();
    }
    seen.push_back(o);
  };
  EXPECT_EQ(RestartWebServer(services, window, "nginx", wait), starts);
  ASSERT_FALSE(seen.empty());
  for (const Observed& o : seen) {
    EXPECT_FALSE(o.mainEnabled);
    EXPECT_TRUE(o.windowShown);
    EXPECT_EQ(o.caption, "Restarting IIS");
    EXPECT_EQ(o.status, "IIS is restarting. Please wait...");
  }
  EXPECT_EQ(seen.back().progress, starts ? 100 : 50);
  EXPECT_TRUE(mainWindow.isEnabled());
  EXPECT_EQ(window.window(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(StartSucceedsOrFails, RestartWindowTest, ::testing::Bool());

TEST(RestartWindow, CapsTheBarAndIgnoresCallsWhileClosed) {
  DialogIISRestart window;
  window.SetProgress(40);  // not open: nothing to move
  window.Open();
  window.SetProgress(250);
  EXPECT_EQ(window.window()->findChild<QProgressBar*>(ControlName(1075))->value(), 100);
  window.Close();
  window.Close();
  EXPECT_EQ(window.window(), nullptr);
}

TEST(RestartWindow, AQuitDuringThePumpIsPostedAgain) {
  DialogIISRestart window;
  window.Open();
  QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
  EXPECT_FALSE(window.PumpMessages());
  // The quit is waiting again for the application's own loop; the next pump sees it too.
  EXPECT_FALSE(window.PumpMessages());
  window.Close();
  // Swallow it for good, so that the test program's own run is not ended.
  QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
  EXPECT_TRUE(DialogIISRestart().PumpMessages());
}

TEST(FileFilter, BecomesQtNameFilters) {
  EXPECT_EQ(
      QtPrompts::FilterFor("Configuration Files(*.ini)|*.ini|All Files(*.*)|*.*||").toStdString(),
      "Configuration Files(*.ini) (*.ini);;All Files(*.*) (*)");
  EXPECT_EQ(QtPrompts::FilterFor("IP DataBase(*.bin)|*.bin|All Files(*.*)|*.*||").toStdString(),
            "IP DataBase(*.bin) (*.bin);;All Files(*.*) (*)");
}

struct EntryCase {
  const char* what;
  std::string key;
  std::string value;
  std::string problem;  // empty: storable
};

TEST(ListEntryCheck, RefusesWhatTheFileCannotGiveBack) {
  const std::string longest(IniConfig::kValueBufferSize - 3, 'x');  // with "=" and "v": 259
  const EntryCase cases[] = {
      {"plain entry", "example.com", "example.com", ""},
      {"blanks and scheme", " http://A.example/ ", "x", ""},
      {"line feed in the key", "a\nb", "v", "it holds a line break"},
      {"carriage return in the value", "k", "a\rb", "it holds a line break"},
      {"NUL in the key", std::string("a\0b", 3), "v", "it holds a line break"},
      {"equals sign in the key", "a=b", "v", "it holds \"=\""},
      {"equals sign in the value", "k", "a=b", ""},
      {"section opener", "[x]", "v", "it begins with \"[\""},
      {"comment opener after blanks", "  ;x", "v", "it begins with \";\""},
      {"line of 259 characters", longest, "v", ""},
      {"line of 260 characters", longest + "y", "v",
       "its line in the configuration file would be longer than 259 characters"},
  };
  for (const EntryCase& c : cases) {
    EXPECT_EQ(ListEntryCheck::Problem(c.key, c.value), c.problem) << c.what;
  }
  EXPECT_EQ(ListEntryCheck::Message("The domain", "it holds \"=\""),
            "The domain cannot be stored in the configuration file: it holds \"=\".");
}

}  // namespace
}  // namespace quovara
