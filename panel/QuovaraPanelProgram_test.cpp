// The built QuovaraPanel as an administrator meets it: on a virtual X display (xvfb-run,
// from the xvfb package) with a window manager (openbox), driven by the keyboard
// (xdotool). It starts from the registry and configuration of a machine root of its own;
// testing/panel-under-x.sh starts it, plays one scenario on its windows, prints what it
// saw (with xwininfo and xprop of x11-utils), and ends it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/QuovaraKey.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using testing::ReadFile;
using testing::TempFolder;

constexpr const char* kCaption = "Quovara ISAPI Filter - Control Panel";
constexpr const char* kConfig =
    "[BaseConfig]\nIPDB=/data/geo.bin\n[Domain]\nexample.com=example.com\n";

// Runs `command` with /bin/sh; its exit status, with standard output and error in `output`.
int RunShell(const std::string& command, std::string& output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The program on a machine root of its own, whose web service does not exist (so that a
// restart only shows its window and fails), under the window manager.
class PanelUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xwininfo", "/usr/bin/xprop",
                             "/usr/bin/xdotool", "/usr/bin/openbox"}) {
      if (access(tool, X_OK) != 0) {
        GTEST_SKIP() << "needs " << tool << " (packages xvfb, xauth, x11-utils, xdotool, openbox)";
      }
    }
    root_.UseAsRoot();
    ini_ = root_.Write("quovara.ini", kConfig);
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, ini_), 0);
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kWebServiceName,
                                "quovara-test-absent-service"),
              0);
  }

  // Plays `scenario` (with the program's `arguments`); the script's exit status, and
  // what it printed in output_.
  int Play(const std::string& scenario, const std::string& arguments = "") {
    // A display number of its own to start the search from, so that programs run side by
    // side seldom reach for the same one.
    const std::string from = std::to_string(100 + getpid() % 500);
    return RunShell("xvfb-run -a -n " + from + " bash " + Quoted(QUOVARA_PANEL_UNDER_X) + " " +
                        Quoted(scenario) + " " + Quoted(QUOVARA_PANEL_BIN) + " " + arguments,
                    output_);
  }

  bool Printed(const std::string& text) const { return output_.find(text) != std::string::npos; }

  TempFolder root_{"panel-program"};
  std::string ini_;
  std::string output_;
};

// Started plainly, and as a relaunch starts it ("--Restart", which changes nothing).
class QuovaraPanelProgram : public PanelUnderX,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(QuovaraPanelProgram, StaysUpAndShowsItsWindowWithItsCaption) {
  EXPECT_EQ(Play("shows", GetParam()), 0) << output_;
  const std::string caption = kCaption;
  EXPECT_TRUE(Printed("Window id: ")) << output_;
  EXPECT_TRUE(Printed("\"" + caption + "\"")) << output_;
  EXPECT_TRUE(Printed("Map State: IsViewable")) << output_;
  // The title as the window manager reads it, and the program's class.
  EXPECT_TRUE(Printed("STRING) = \"" + caption + "\"\n")) << output_;
  EXPECT_TRUE(Printed("WM_CLASS(STRING) = \"QuovaraPanel\"")) << output_;
}

INSTANTIATE_TEST_SUITE_P(Arguments, QuovaraPanelProgram, ::testing::Values("", "--Restart"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "None" : "Restart");
                         });

// Ctrl+Tab to the Domain Filter page, Alt+A, the domain typed, Enter, Alt+S, N.
TEST_F(PanelUnderX, ADomainTypedWithTheKeyboardAloneIsSaved) {
  EXPECT_EQ(Play("add-domain=keyboard.example"), 0) << output_;
  EXPECT_TRUE(Printed("saved")) << output_;
  EXPECT_NE(ReadFile(ini_).find("\nkeyboard.example=keyboard.example\n"), std::string::npos)
      << ReadFile(ini_) << output_;
}

// A domain added, not saved, then Escape: the Exit question, answered N, and the panel
// still runs with nothing written.
TEST_F(PanelUnderX, EscapeWithAnUnsavedEditAsksAndNoKeepsThePanel) {
  EXPECT_EQ(Play("escape-unsaved"), 0) << output_;
  EXPECT_TRUE(Printed("asked: Exit without save?")) << output_;
  EXPECT_TRUE(Printed("still running")) << output_;
  EXPECT_EQ(ReadFile(ini_), kConfig);
}

// Alt+S, Y: while the restart runs, its progress window stays above the main window it
// disables.
TEST_F(PanelUnderX, TheRestartWindowIsAboveTheMainWindowWhileTheRestartRuns) {
  EXPECT_EQ(Play("restart-stacking"), 0) << output_;
  EXPECT_TRUE(Printed("progress above main")) << output_;
  EXPECT_FALSE(Printed("progress below main")) << output_;
}

}  // namespace
}  // namespace quovara
