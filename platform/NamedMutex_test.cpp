// NamedMutex: ownership between handles of one process and between processes, the lock
// folder it makes, and the files in that shared folder it refuses to open.
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/testing/MutexHolder.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

using testing::TempFolder;
using Created = NamedMutex::Created;

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override { root_.UseAsRoot(); }
  TempFolder root_{"mutex"};
};

TEST_F(NamedMutexTest, FirstHandleOwnsItInASharedStickyFolder) {
  NamedMutex mutex;
  ASSERT_EQ(mutex.Create("YOUR_RESTART-MUTEX_NAME"), Created::kOwned);
  EXPECT_TRUE(mutex.Owned());
  EXPECT_EQ(NamedMutex::Folder(), root_.path() + "/run/lock");
  EXPECT_EQ(NamedMutex::LockFile("YOUR_RESTART-MUTEX_NAME"),
            root_.path() + "/run/lock/quovara-YOUR_RESTART-MUTEX_NAME.lock");
  struct stat st {};
  ASSERT_EQ(stat(NamedMutex::Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  ASSERT_EQ(lstat(NamedMutex::LockFile("YOUR_RESTART-MUTEX_NAME").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(NamedMutexTest, NamesThatAreNoFileNameStayInTheFolder) {
  EXPECT_EQ(NamedMutex::LockFile("Global\\a/../b"),
            root_.path() + "/run/lock/quovara-Global_a_.._b.lock");
  NamedMutex mutex;
  EXPECT_EQ(mutex.Create("Global\\a/../b"), Created::kOwned);
  NamedMutex unnamed;
  EXPECT_EQ(unnamed.Create(""), Created::kFailed);
  EXPECT_EQ(unnamed.error(), EINVAL);
}

TEST_F(NamedMutexTest, SecondHandleFindsItOwnedUntilTheFirstReleases) {
  NamedMutex first, second, other;
  ASSERT_EQ(first.Create("m"), Created::kOwned);
  EXPECT_EQ(second.Create("m"), Created::kAlreadyExists);
  EXPECT_FALSE(second.Owned());
  EXPECT_EQ(other.Create("another"), Created::kOwned) << "names are separate mutexes";
  first.Release();
  EXPECT_TRUE(second.Wait());
  EXPECT_TRUE(second.Owned());
  EXPECT_EQ(first.Create("m"), Created::kAlreadyExists);
  second.Close();
  EXPECT_TRUE(first.Wait());
}

TEST_F(NamedMutexTest, ClosingTheHandleReleasesIt) {
  {
    NamedMutex first;
    ASSERT_EQ(first.Create("m"), Created::kOwned);
  }
  NamedMutex second;
  EXPECT_EQ(second.Create("m"), Created::kOwned);
}

TEST_F(NamedMutexTest, WaitWithoutAnOpenHandleFails) {
  NamedMutex mutex;
  EXPECT_FALSE(mutex.Wait());
  EXPECT_EQ(mutex.error(), EBADF);
}

// Another process holds the mutex until the test lets it go: this process finds it
// taken, and its wait ends when that process has ended.
TEST_F(NamedMutexTest, WaitEndsWhenTheOwningProcessEnds) {
  testing::MutexHolder holder;
  ASSERT_TRUE(holder.Start("m"));
  NamedMutex mutex;
  EXPECT_EQ(mutex.Create("m"), Created::kAlreadyExists);
  holder.Release();  // the child ends
  EXPECT_TRUE(mutex.Wait());
  EXPECT_TRUE(holder.Join());
}

// A wait that does not block: it finds the mutex busy while another process holds it and
// takes it once that process has ended.
TEST_F(NamedMutexTest, TryWaitTakesItOnlyWhenNoOneHoldsIt) {
  NamedMutex closed;
  EXPECT_EQ(closed.TryWait(), NamedMutex::Tried::kFailed);
  EXPECT_EQ(closed.error(), EBADF);

  testing::MutexHolder holder;
  ASSERT_TRUE(holder.Start("m"));
  NamedMutex mutex;
  EXPECT_EQ(mutex.Create("m"), Created::kAlreadyExists);
  EXPECT_EQ(mutex.TryWait(), NamedMutex::Tried::kBusy);
  EXPECT_FALSE(mutex.Owned());
  holder.Release();
  EXPECT_TRUE(holder.Join());  // the child has ended, and its lock with it
  EXPECT_EQ(mutex.TryWait(), NamedMutex::Tried::kOwned);
  EXPECT_TRUE(mutex.Owned());
  EXPECT_EQ(mutex.TryWait(), NamedMutex::Tried::kOwned) << "owned already";
}

// What another user may leave at the lock file's path in the shared folder: a link is
// not followed and a pipe or a folder is not waited on; each fails at once.
TEST_F(NamedMutexTest, RefusesWhatIsNoRegularFileAtTheLockPath) {
  std::filesystem::create_directories(NamedMutex::Folder());
  const std::string target = root_.Write("target", "");
  const struct {
    const char* name;
    int (*make)(const std::string& path, const std::string& target);
    int error;
  } cases[] = {
      {"link",
       [](const std::string& p, const std::string& t) { return symlink(t.c_str(), p.c_str()); },
       ELOOP},
      {"fifo", [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0666); },
       EINVAL},
      {"folder", [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0755); },
       EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.make(NamedMutex::LockFile(c.name), target), 0);
    NamedMutex mutex;
    EXPECT_EQ(mutex.Create(c.name), Created::kFailed);
    EXPECT_EQ(mutex.error(), c.error);
    EXPECT_FALSE(mutex.Owned());
    EXPECT_FALSE(mutex.Wait());
  }
}

TEST_F(NamedMutexTest, FailsWhenTheLockFolderCannotBeMade) {
  root_.Write("run", "a file where the folder belongs");
  NamedMutex mutex;
  EXPECT_EQ(mutex.Create("m"), Created::kFailed);
  EXPECT_EQ(mutex.error(), ENOTDIR);
}

}  // namespace
}  // namespace quovara
