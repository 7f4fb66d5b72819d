// The built QuovaraPanel as an administrator meets it: on a virtual X display (xvfb-run,
// from the xvfb package) with a window manager (openbox), driven by the keyboard
// (xdotool). It starts from the registry and configuration of a machine root of its own;
// testing/panel-under-x.sh starts it, plays one scenario on its windows, prints what it
// saw (with xwininfo and xprop of x11-utils), and ends it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// A screen as Xvfb keeps it in its -fbdir file (the X window dump format, XWD: a header
// of 25 big-endian 32-bit fields, the colour map, then the rows of pixels).
class ScreenDump {
 public:
  explicit ScreenDump(const std::string& bytes) : bytes_(bytes) {
    if (bytes_.size() < 100) return;
    const uint32_t headerSize = Field(0);
    width_ = Field(4);
    height_ = Field(5);
    lsbFirst_ = Field(7) == 0;
    bitsPerPixel_ = Field(11);
    bytesPerLine_ = Field(12);
    for (int i = 0; i < 3; ++i) masks_[i] = Field(14 + i);
    pixels_ = static_cast<size_t>(headerSize) + static_cast<size_t>(Field(19)) * 12;
  }

  // Whether the pixels of 32 bits each are all there.
  bool Valid() const {
    return bitsPerPixel_ == 32 && width_ > 0 &&
           pixels_ + static_cast<size_t>(bytesPerLine_) * height_ <= bytes_.size();
  }

  // The red, green and blue (0 to 255) of the pixel at x, y.
  void Colour(int x, int y, int rgb[3]) const {
    const size_t at = pixels_ + static_cast<size_t>(y) * bytesPerLine_ + static_cast<size_t>(x) * 4;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t byte = static_cast<unsigned char>(bytes_[at + i]);
      value |= lsbFirst_ ? byte << (8 * i) : byte << (8 * (3 - i));
    }
    for (int i = 0; i < 3; ++i) {
      uint32_t mask = masks_[i];
      uint32_t part = value & mask;
      while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        part >>= 1;
      }
      rgb[i] = static_cast<int>(part);
    }
  }

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  uint32_t Field(int index) const {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes_[index * 4 + i]);
    return value;
  }

  const std::string bytes_;
  uint32_t width_ = 0, height_ = 0, bitsPerPixel_ = 0, bytesPerLine_ = 0;
  uint32_t masks_[3] = {0, 0, 0};
  bool lsbFirst_ = true;
  size_t pixels_ = 0;
};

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

  // Plays `scenario` (with the program's `arguments`, and the X server's `serverArgs`);
  // the script's exit status, and what it printed in output_.
  int Play(const std::string& scenario, const std::string& arguments = "",
           const std::string& serverArgs = "") {
    // A display number of its own to start the search from, so that programs run side by
    // side seldom reach for the same one.
    const std::string from = std::to_string(100 + getpid() % 500);
    const std::string server = serverArgs.empty() ? "" : " -s " + Quoted(serverArgs);
    // A scenario takes seconds; one that hangs is ended after a minute.
    return RunShell("timeout 60 xvfb-run -a -n " + from + server + " bash " +
                        Quoted(QUOVARA_PANEL_UNDER_X) + " " + Quoted(scenario) + " " +
                        Quoted(QUOVARA_PANEL_BIN) + " " + arguments,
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

// Ctrl+Tab to the Advanced Configuration page, Alt+U on "Send values in upper case",
// Alt+S, N: the file keeps the values as stored from then on.
TEST_F(PanelUnderX, TheUpperCaseBoxUncheckedWithTheKeyboardIsSaved) {
  EXPECT_EQ(Play("upper-case-off"), 0) << output_;
  EXPECT_TRUE(Printed("saved")) << output_;
  EXPECT_NE(ReadFile(ini_).find("\nUpperCaseValues=0\n"), std::string::npos)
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
// disables, and it is drawn: the screen shows its bar's filled part (the highlight's blue,
// which the main window beneath it has nowhere there).
TEST_F(PanelUnderX, TheRestartWindowIsAboveTheMainWindowAndDrawnWhileTheRestartRuns) {
  const std::string screen = root_.File("screen");
  ASSERT_TRUE(std::filesystem::create_directory(screen));
  EXPECT_EQ(Play("restart-stacking=" + screen, "", "-fbdir " + screen + " -screen 0 1024x768x24"),
            0)
      << output_;
  EXPECT_TRUE(Printed("progress above main")) << output_;
  EXPECT_FALSE(Printed("progress below main")) << output_;

  const size_t at = output_.find("progress window at ");
  ASSERT_NE(at, std::string::npos) << output_;
  int x = 0, y = 0, width = 0, height = 0;
  std::istringstream(output_.substr(at + 19)) >> x >> y >> width >> height;
  const ScreenDump dump(ReadFile(screen + "/during-restart.xwd"));
  ASSERT_TRUE(dump.Valid());
  ASSERT_GT(width, 0);
  ASSERT_LE(static_cast<uint32_t>(x + width), dump.width());
  ASSERT_LE(static_cast<uint32_t>(y + height), dump.height());
  int blue = 0;
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      int rgb[3];
      dump.Colour(column, row, rgb);
      if (rgb[2] - rgb[0] >= 80) ++blue;
    }
  }
  EXPECT_GE(blue, 100) << "the progress bar is not on the screen at " << x << "," << y << " "
                       << width << "x" << height;
}

}  // namespace
}  // namespace quovara
