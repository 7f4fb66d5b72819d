// The mode of the log file QuovaraFilter.so creates, loaded by the in-process host: never
// open to the world whatever the umask (a daemonised nginx runs its workers with umask 0),
// an existing log left as it is, and a web server account granted write through the log
// folder's default ACL able to write the log that another account created.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "filter/testing/FilterSandbox.h"
#include "host/FilterHost.h"
#include "platform/FolderAcl.h"

namespace quovara {
namespace {

using testing::FilterConfig;
using testing::FilterSandbox;

// The process's umask for as long as the object lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

class FilterLogFileTest : public ::testing::Test {
 protected:
  // Loads the filter, logging into `folder`, and unloads it again; the log's permission bits.
  mode_t LoadAndUnload(const std::string& folder) {
    FilterConfig config;
    config.ipdb = sandbox_.WriteSampleDatabase();
    config.logging = folder;
    EXPECT_TRUE(sandbox_.Configure(config));
    FilterHost host;
    std::string error;
    EXPECT_TRUE(host.Load(FilterSandbox::FilterLibrary(), &error)) << error;
    EXPECT_TRUE(host.GetFilterVersion().ok);
    EXPECT_TRUE(host.Unload());
    struct stat st {};
    EXPECT_EQ(stat((folder + "/quovara.log").c_str(), &st), 0) << "no log was written";
    return st.st_mode & 07777;
  }

  FilterSandbox sandbox_;
};

struct UmaskCase {
  const char* label;
  mode_t umask;
  mode_t mode;
};

void PrintTo(const UmaskCase& c, std::ostream* os) { *os << c.label; }

class FilterLogFileMode : public FilterLogFileTest,
                          public ::testing::WithParamInterface<UmaskCase> {};

TEST_P(FilterLogFileMode, NewLogIsNeverOpenToTheWorld) {
  ScopedUmask mask(GetParam().umask);
  EXPECT_EQ(LoadAndUnload(sandbox_.LogFolder()), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Table, FilterLogFileMode,
                         ::testing::Values(UmaskCase{"Umask000", 0, 0660},
                                           UmaskCase{"Umask022", 022, 0640},
                                           UmaskCase{"Umask077", 077, 0600}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FilterLogFileTest, AnExistingLogKeepsItsModeAndIsAppendedTo) {
  ScopedUmask mask(0);
  const std::string log = sandbox_.LogFolder() + "/quovara.log";
  std::ofstream(log) << "kept\n";
  ASSERT_EQ(chmod(log.c_str(), 0604), 0);
  EXPECT_EQ(LoadAndUnload(sandbox_.LogFolder()), 0604);
  ASSERT_FALSE(sandbox_.LogLines().empty());
  EXPECT_EQ(sandbox_.LogLines().front(), "kept");
  EXPECT_GT(sandbox_.LogLines().size(), 2u);
}

// The panel grants the web server account rwx on the log folder, also as its default
// entry. A log created by another account (an administrator's `quovara request`) inherits
// that entry, masked by the mode the filter creates the file with: the account keeps write.
TEST_F(FilterLogFileTest, AccountGrantedTheLogFolderCanWriteALogAnotherCreated) {
  if (getpwnam("nobody") == nullptr) GTEST_SKIP() << "needs the account nobody";
  const std::string folder = sandbox_.Path("acl-logs");
  std::filesystem::create_directory(folder);
  if (!FolderAcl::Grant(folder, "nobody",
                        FolderAcl::kRead | FolderAcl::kWrite | FolderAcl::kSearch)) {
    GTEST_SKIP() << "the temporary folder's file system has no POSIX ACLs";
  }
  ScopedUmask mask(0);
  // Under an ACL the group bits are the mask, the limit of every named entry.
  const mode_t mode = LoadAndUnload(folder);
  EXPECT_EQ(mode & 070, 060) << std::oct << mode;
  EXPECT_EQ(mode & 07, 0) << std::oct << mode;
}

}  // namespace
}  // namespace quovara
