// Registry: the store under QUOVARA_ROOT, read without case, empty when anything is missing.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include "platform/testing/TempFolder.h"

#include <filesystem>
#include <fstream>

#include "platform/MachinePaths.h"

namespace quovara {
namespace {

namespace fs = std::filesystem;

// Exercises the registry calls against a real store file in a temporary folder, which SetUp makes
// the root before each test body, so the paths from MachinePaths lead into it. Some tests write
// the store's raw text with WriteStore, to fix exactly what the reader meets; others write through
// SetText and read back with ReadText, which covers both halves together.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { temp_.UseAsRoot(); }
  void WriteStore(const std::string& text) {
    fs::create_directories(root_ + "/etc/quovara");
    testing::WriteFile(root_ + "/etc/quovara/registry.ini", text);
  }

  testing::TempFolder temp_{"registry"};
  // Initialised from temp_, so it must stay declared after it.
  std::string root_ = temp_.path();
};

TEST_F(RegistryTest, MachinePathsHangUnderTheRoot) {
  EXPECT_EQ(MachinePaths::RegistryStore(), root_ + "/etc/quovara/registry.ini");
  EXPECT_EQ(MachinePaths::SystemFolder(), root_ + "/etc/quovara/system");
  // Trailing slashes are dropped from the root, so joined paths hold no doubled slash.
  setenv("QUOVARA_ROOT", (root_ + "//").c_str(), 1);
  EXPECT_EQ(MachinePaths::Root(), root_);
  setenv("QUOVARA_ROOT", "", 1);
  EXPECT_EQ(MachinePaths::RegistryStore(), "/etc/quovara/registry.ini");
  unsetenv("QUOVARA_ROOT");
  EXPECT_EQ(MachinePaths::SystemFolder(), "/etc/quovara/system");
}

TEST_F(RegistryTest, KeyPathsAndValueNamesCompareWithoutCase) {
  WriteStore(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quovara]\r\nMyConfig=/etc/quovara.ini\r\n"
      "InstallDir=/opt/quovara\r\n");
  Registry key;
  // The store spells the key SOFTWARE, so this opens only if sections compare without case.
  ASSERT_TRUE(key.OpenKey("software\\Quovara"));
  std::string text;
  EXPECT_TRUE(key.QueryText("myconfig", text));
  EXPECT_EQ(text, "/etc/quovara.ini");
  EXPECT_EQ(Registry::ReadText("Software\\quovara", "INSTALLDIR"), "/opt/quovara");
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "MyConfig"), "/etc/quovara.ini");
}

TEST_F(RegistryTest, MissingStoreKeyOrValueGivesEmptyText) {
  Registry key;
  EXPECT_FALSE(key.OpenKey("software\\Quovara"));  // no store
  // Starts non-empty to show that QueryText clears its output even when no key is open.
  std::string text = "stale";
  EXPECT_FALSE(key.QueryText("MyConfig", text));
  EXPECT_EQ(text, "");
  WriteStore("[HKEY_LOCAL_MACHINE\\software\\Other]\nMyConfig=x\n");
  // OpenKey loads the store again at each call, so the same object sees the file written since; it
  // fails now because only another key is there.
  EXPECT_FALSE(key.OpenKey("software\\Quovara"));
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "MyConfig"), "");
  WriteStore("[HKEY_LOCAL_MACHINE\\software\\Quovara]\nInstallDir=x\n");
  // The key exists and opens; only the value is missing, which QueryText alone reports.
  EXPECT_TRUE(key.OpenKey("software\\Quovara"));
  EXPECT_FALSE(key.QueryText("MyConfig", text));
  EXPECT_EQ(text, "");
}

TEST_F(RegistryTest, ValuesAreCutToTheBuffer) {
  // 1500 characters meet a buffer of 1024 with its terminating zero, so 1023 remain.
  WriteStore("[HKEY_LOCAL_MACHINE\\software\\Quovara]\nMyConfig=" + std::string(1500, 'p') + "\n");
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "MyConfig"), std::string(1023, 'p'));
}

TEST_F(RegistryTest, SetTextCreatesTheStoreAndGivesBackEveryByte) {
  // Blanks and quotes at the ends survive because SetText adds a pair of quotes of its own and the
  // read removes just one pair.
  const std::string values[] = {"/srv/quovara/quovara.ini", "  spaced  ", "\"quoted\"", "",
                                "a=b;c"};
  for (const std::string& value : values) {
    ASSERT_EQ(Registry::SetText("SOFTWARE\\Quovara", "MyConfig", value), 0);
    EXPECT_EQ(Registry::ReadText("software\\quovara", "myconfig"), value);
  }
  EXPECT_EQ(Registry::SetText("software\\Quovara", "InstallDir", "/opt"), 0);
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "InstallDir"), "/opt");
  // Adding a second value must leave the first as the loop's last pass wrote it.
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "MyConfig"), "a=b;c");
}

// One view here: a value written for the 64-bit view is the one every view reads.
TEST_F(RegistryTest, TheSixtyFourBitViewIsTheOneStore) {
  ASSERT_EQ(Registry::SetText("software\\Quovara", "MyConfig", "/a", Registry::View::k64), 0);
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "MyConfig"), "/a");
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "MyConfig", Registry::View::k64), "/a");
  // Now the other direction: written in the default view, read in the 64-bit one.
  ASSERT_EQ(Registry::SetText("software\\Quovara", "MyConfig", "/b"), 0);
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "MyConfig", Registry::View::k64), "/b");
}

TEST_F(RegistryTest, SetTextRefusesWhatTheStoreCannotHold) {
  EXPECT_EQ(Registry::SetText("software\\Quovara", "MyConfig", "a\nb"), EINVAL);
  EXPECT_EQ(Registry::SetText("software\\Quovara", "My=Config", "a"), EINVAL);
  EXPECT_EQ(Registry::SetText("software\\Quovara", "", "a"), EINVAL);
  // SetText itself checks only the name and value, so this bad key path is refused later, inside
  // the edit, when the folder already exists but before the file is replaced.
  EXPECT_EQ(Registry::SetText("software]\\Quovara", "MyConfig", "a"), EINVAL);
  EXPECT_FALSE(fs::exists(MachinePaths::RegistryStore()));
}

TEST_F(RegistryTest, DeleteValueRemovesOnlyThatValue) {
  ASSERT_EQ(Registry::SetText("software\\Quovara", "MyConfig", "/a"), 0);
  ASSERT_EQ(Registry::SetText("software\\Quovara", "InstallDir", "/b"), 0);
  EXPECT_EQ(Registry::DeleteValue("software\\Quovara", "MYCONFIG"), 0);
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "MyConfig"), "");
  EXPECT_EQ(Registry::ReadText("software\\Quovara", "InstallDir"), "/b");
  // Deleting from a missing key counts as success.
  EXPECT_EQ(Registry::DeleteValue("software\\Missing", "x"), 0);
}

}  // namespace
}  // namespace quovara
