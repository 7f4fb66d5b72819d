// The relaunch after a restore: the new instance's command line, and the restart mutex
// that makes a second relaunch wait for the first process to end and start nothing.
#include "panel/RelaunchApplication.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "panel/testing/RecordingSystem.h"
#include "platform/NamedMutex.h"
#include "platform/testing/MutexHolder.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using testing::RecordingSystem;
using testing::TempFolder;

TEST(RelaunchCommandLine, QuotesAPathWithSpacesAndAppendsTheRestartArgument) {
  const struct {
    const char* path;
    const char* commandLine;
  } cases[] = {
      {"/usr/bin/QuovaraPanel", "/usr/bin/QuovaraPanel --Restart"},
      {"/opt/my tools/QuovaraPanel", "\"/opt/my tools/QuovaraPanel\" --Restart"},
      {"", " --Restart"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RelaunchApplication::CommandLine(c.path), c.commandLine);
    // Here each argument is passed whole: no quotes.
    EXPECT_EQ(RelaunchApplication::Arguments(c.path),
              (std::vector<std::string>{c.path, "--Restart"}));
  }
}

class RelaunchTest : public ::testing::Test {
 protected:
  void SetUp() override { root_.UseAsRoot(); }

  TempFolder root_{"relaunch"};
  RecordingSystem system_;
};

TEST_F(RelaunchTest, StartsTheProgramAndHoldsTheMutexUntilItGoes) {
  for (bool started : {true, false}) {
    SCOPED_TRACE(started);
    system_.startResult = started;
    system_.started.clear();
    {
      RelaunchApplication relaunch(system_);
      EXPECT_EQ(relaunch.Run(), started);
      EXPECT_EQ(system_.started,
                (std::vector<std::vector<std::string>>{{system_.programPath, "--Restart"}}));
      EXPECT_EQ(relaunch.commandLine(), system_.programPath + " --Restart");
      EXPECT_TRUE(relaunch.HoldsMutex());
      NamedMutex other;
      EXPECT_EQ(other.Create(RelaunchApplication::kMutexName), NamedMutex::Created::kAlreadyExists);
      // A second run of the same relaunch finds its own mutex and starts nothing.
      EXPECT_FALSE(relaunch.Run());
      EXPECT_EQ(system_.started.size(), 1u);
    }
    NamedMutex after;
    EXPECT_EQ(after.Create(RelaunchApplication::kMutexName), NamedMutex::Created::kOwned);
  }
}

// True when some flock request on the file at `path` is waiting (a "->" line of
// /proc/locks names its inode).
bool SomeoneWaitsFor(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A first relaunch's process holds the mutex; a second relaunch waits until that
// process has ended, then starts nothing and lets the mutex go.
TEST_F(RelaunchTest, SecondRelaunchWaitsForTheFirstProcessAndStartsNothing) {
  testing::MutexHolder holder;
  ASSERT_TRUE(holder.Start(RelaunchApplication::kMutexName));

  RelaunchApplication relaunch(system_);
  std::future<bool> second = std::async(std::launch::async, [&] { return relaunch.Run(); });
  // The second relaunch is waiting on the lock before the first process ends.
  const std::string lockFile = NamedMutex::LockFile(RelaunchApplication::kMutexName);
  for (int i = 0; i < 1000 && !SomeoneWaitsFor(lockFile); ++i) {
    EXPECT_NE(second.wait_for(std::chrono::milliseconds(10)), std::future_status::ready)
        << "the second relaunch did not wait";
  }
  EXPECT_TRUE(SomeoneWaitsFor(lockFile));
  holder.Release();  // the first process ends
  EXPECT_FALSE(second.get());
  EXPECT_TRUE(holder.Join());
  EXPECT_TRUE(system_.started.empty());
  EXPECT_FALSE(relaunch.HoldsMutex());
  NamedMutex after;
  EXPECT_EQ(after.Create(RelaunchApplication::kMutexName), NamedMutex::Created::kOwned);
}

TEST_F(RelaunchTest, AMutexThatCannotBeOpenedStartsNothingWithoutWaiting) {
  std::filesystem::create_directories(NamedMutex::LockFile(RelaunchApplication::kMutexName));
  RelaunchApplication relaunch(system_);
  EXPECT_FALSE(relaunch.Run());
  EXPECT_TRUE(system_.started.empty());
  EXPECT_FALSE(relaunch.HoldsMutex());
}

}  // namespace
}  // namespace quovara
