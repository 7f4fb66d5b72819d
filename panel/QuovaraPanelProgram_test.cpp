// The built QuovaraPanel on a virtual X display (xvfb-run, from the xvfb package): it
// starts from the registry and configuration of a machine root of its own, stays up and
// shows its main window with its caption. testing/panel-under-x.sh starts it, looks at
// the display with xwininfo and xprop (x11-utils), and ends it.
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

using testing::TempFolder;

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

// Started plainly, and as a relaunch starts it ("--Restart", which changes nothing).
class QuovaraPanelProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(QuovaraPanelProgram, StaysUpAndShowsItsWindowWithItsCaption) {
  if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/xwininfo", X_OK) != 0) {
    GTEST_SKIP() << "needs xvfb-run (xvfb, xauth) and xwininfo (x11-utils)";
  }
  TempFolder root("panel-program");
  root.UseAsRoot();
  const std::string ini = root.Write("quovara.ini", "[BaseConfig]\nIPDB=/data/geo.bin\n");
  ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, ini), 0);

  const std::string caption = "Quovara ISAPI Filter - Control Panel";
  std::string output;
  const int status =
      RunShell("xvfb-run -a bash " + Quoted(QUOVARA_PANEL_UNDER_X) + " " +
                   Quoted(QUOVARA_PANEL_BIN) + " " + Quoted(caption) + " " + GetParam(),
               output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Window id: "), std::string::npos) << output;
  EXPECT_NE(output.find("\"" + caption + "\""), std::string::npos) << output;
  EXPECT_NE(output.find("Map State: IsViewable"), std::string::npos) << output;
  // The title as the window manager reads it, and the program's class.
  EXPECT_NE(output.find("STRING) = \"" + caption + "\"\n"), std::string::npos) << output;
  EXPECT_NE(output.find("WM_CLASS(STRING) = \"QuovaraPanel\""), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Arguments, QuovaraPanelProgram, ::testing::Values("", "--Restart"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "None" : "Restart");
                         });

}  // namespace
}  // namespace quovara
