// The relaunch after a restore: the new instance's command line, and the restart mutex
// that makes a second relaunch wait for the first process to end and start nothing, for
// at most ten seconds.
#include "panel/logic/RelaunchApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "panel/logic/testing/RecordingSystem.h"
#include "platform/NamedMutex.h"
#include "platform/testing/MutexHolder.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using testing::RecordingSystem;
using testing::TempFolder;
using Result = RelaunchApplication::Result;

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
      EXPECT_EQ(relaunch.Run(), started ? Result::kStarted : Result::kStartFailed);
      EXPECT_EQ(system_.started,
                (std::vector<std::vector<std::string>>{{system_.programPath, "--Restart"}}));
      EXPECT_EQ(relaunch.commandLine(), system_.programPath + " --Restart");
      EXPECT_TRUE(relaunch.HoldsMutex());
      NamedMutex other;
      EXPECT_EQ(other.Create(RelaunchApplication::kMutexName), NamedMutex::Created::kAlreadyExists);
      // A second run of the same relaunch finds its own mutex and starts nothing.
      EXPECT_EQ(relaunch.Run(), Result::kGaveWay);
      EXPECT_EQ(system_.started.size(), 1u);
    }
    NamedMutex after;
    EXPECT_EQ(after.Create(RelaunchApplication::kMutexName), NamedMutex::Created::kOwned);
  }
  EXPECT_TRUE(system_.paused.empty()) << "no one else held the mutex: no waiting";
}

// Runs `relaunch` while `holder` holds the mutex. Its pauses return at once, so the run
// ends at once; a run that blocks on the lock without a limit is failed and let go
// (the holder ends) instead of hanging the test.
Result RunBesides(RelaunchApplication& relaunch, testing::MutexHolder& holder) {
  std::future<Result> run = std::async(std::launch::async, [&] { return relaunch.Run(); });
  if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the relaunch waits for the lock without a time limit";
    holder.Release();
  }
  return run.get();
}

// A first relaunch's process holds the mutex; a second relaunch waits, trying between
// pauses, until that process has ended, then starts nothing and lets the mutex go.
TEST_F(RelaunchTest, SecondRelaunchWaitsForTheFirstProcessAndStartsNothing) {
  testing::MutexHolder holder;
  ASSERT_TRUE(holder.Start(RelaunchApplication::kMutexName));
  // The first process ends during the third pause.
  system_.onPause = [&] {
    if (system_.paused.size() == 3) {
      EXPECT_TRUE(holder.Join());
    }
  };

  RelaunchApplication relaunch(system_);
  EXPECT_EQ(RunBesides(relaunch, holder), Result::kGaveWay);
  EXPECT_EQ(system_.paused,
            std::vector<std::chrono::milliseconds>(3, RelaunchApplication::kWaitStep));
  EXPECT_TRUE(system_.started.empty());
  EXPECT_FALSE(relaunch.HoldsMutex());
  NamedMutex after;
  EXPECT_EQ(after.Create(RelaunchApplication::kMutexName), NamedMutex::Created::kOwned);
}

// Any local user can hold the lock file in the shared folder: the relaunch waits 10
// seconds (in pauses that return at once here), then gives up, starts nothing and leaves
// the lock to its holder.
TEST_F(RelaunchTest, GivesUpAfterTenSecondsWhenTheLockStaysHeld) {
  testing::MutexHolder holder;
  ASSERT_TRUE(holder.Start(RelaunchApplication::kMutexName));
  RelaunchApplication relaunch(system_);
  EXPECT_EQ(RunBesides(relaunch, holder), Result::kLockHeld);
  std::chrono::milliseconds waited{0};
  for (std::chrono::milliseconds pause : system_.paused) waited += pause;
  EXPECT_EQ(waited, std::chrono::seconds(10));
  EXPECT_TRUE(system_.started.empty());
  EXPECT_FALSE(relaunch.HoldsMutex());
  NamedMutex other;
  EXPECT_EQ(other.Create(RelaunchApplication::kMutexName), NamedMutex::Created::kAlreadyExists);
}

TEST_F(RelaunchTest, AMutexThatCannotBeOpenedStartsNothingWithoutWaiting) {
  std::filesystem::create_directories(NamedMutex::LockFile(RelaunchApplication::kMutexName));
  RelaunchApplication relaunch(system_);
  EXPECT_EQ(relaunch.Run(), Result::kNoMutex);
  EXPECT_TRUE(system_.started.empty());
  EXPECT_TRUE(system_.paused.empty());
  EXPECT_FALSE(relaunch.HoldsMutex());
}

}  // namespace
}  // namespace quovara
