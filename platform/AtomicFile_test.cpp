// AtomicFile: the target is always the old or the whole new contents, whatever step fails.
#include "platform/AtomicFile.h"

#include <acl/libacl.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/testing/TempFolder.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quovara {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  static std::string Read(const std::string& path) { return testing::ReadFile(path); }
  static void Write(const std::string& path, const std::string& text) {
    testing::WriteFile(path, text);
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  // The account that plays another local user; skips the test where it cannot be one.
  static const passwd* OtherUser() {
    const passwd* pw = getpwnam("nobody");
    if (pw != nullptr && geteuid() == 0) return pw;
    return nullptr;
  }
  static size_t FilesIn(const std::string& folder) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  size_t FilesInFolder() const { return FilesIn(folder_); }

  // Must stay declared before folder_ and path_, whose initialisers call it.
  testing::TempFolder temp_{"atomic"};
  std::string folder_ = temp_.path();
  std::string path_ = temp_.File("quovara.ini");
};

TEST_F(AtomicFileTest, CreatesAMissingFileWithTheUmaskApplied) {
  // The umask belongs to the whole process, so it is put back before any expectation runs. Here
  // 0666 less 027 gives 0640.
  mode_t old = umask(027);
  EXPECT_EQ(AtomicFile().Replace(path_, "new"), 0);
  umask(old);
  EXPECT_EQ(Read(path_), "new");
  EXPECT_EQ(ModeOf(path_), 0640u);
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheFileItReplaces) {
  Write(path_, "old");
  // An unusual mode on purpose: a new file under the common umask 022 would get 0644, so 0604 can
  // only have been copied from the old file. The empty contents also cover a replacement that
  // makes no write call at all.
  ASSERT_EQ(chmod(path_.c_str(), 0604), 0);
  EXPECT_EQ(AtomicFile().Replace(path_, ""), 0);
  EXPECT_EQ(Read(path_), "");
  EXPECT_EQ(ModeOf(path_), 0604u);
}

TEST_F(AtomicFileTest, KeepsTheAccessAclOfTheFileItReplaces) {
  Write(path_, "old");
  acl_t acl = acl_from_text("u::rw-,u:nobody:r--,g::r--,m::r--,o::---");
  ASSERT_NE(acl, nullptr);
  int set = acl_set_file(path_.c_str(), ACL_TYPE_ACCESS, acl);
  acl_free(acl);
  if (set != 0 && errno == ENOTSUP) GTEST_SKIP() << "no ACLs on this file system";
  ASSERT_EQ(set, 0);
  ASSERT_EQ(AtomicFile().Replace(path_, "new"), 0);
  acl_t kept = acl_get_file(path_.c_str(), ACL_TYPE_ACCESS);
  ASSERT_NE(kept, nullptr);
  char* text = acl_to_any_text(kept, nullptr, ',', TEXT_ABBREVIATE);
  // Only the name and the read bit are matched.
  EXPECT_NE(std::string(text).find("u:nobody:r"), std::string::npos) << text;
  acl_free(text);
  acl_free(kept);
}

TEST_F(AtomicFileTest, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  const std::string real = folder_ + "/real.ini";
  Write(real, "old");
  fs::create_symlink(real, path_);
  // The link is resolved before the temporary name is chosen, so the rename lands on real.ini and
  // path_ stays a link.
  EXPECT_EQ(AtomicFile().Replace(path_, "new"), 0);
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(Read(real), "new");
}

// A link at the target is followed only where the kernel lets the caller follow it to
// write (fs.protected_symlinks): in a sticky world-writable folder only the caller's own
// links and the folder owner's. Another user's link there is refused, dangling or not.
TEST_F(AtomicFileTest, FollowsALinkOnlyWhereTheKernelWould) {
  const passwd* other = OtherUser();
  if (other == nullptr) GTEST_SKIP() << "needs root and the account nobody to plant links";
  const struct {
    const char* what;
    mode_t folderMode;
    bool folderIsOthers, linkIsOthers, targetExists;
    int expected;
  } cases[] = {
      {"another user's link in a sticky world-writable folder", 01777, false, true, true, EACCES},
      {"the same, dangling", 01777, false, true, false, EACCES},
      {"the caller's own link there", 01777, false, false, true, 0},
      {"the caller's own dangling link there", 01777, false, false, false, 0},
      {"the folder owner's link there", 01777, true, true, true, 0},
      {"another user's link in a world-writable folder", 0777, false, true, true, 0},
      {"another user's link in a sticky folder", 01775, false, true, true, 0},
  };
  const std::string victim = temp_.File("victim");
  const std::string shared = temp_.File("shared");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(victim);
    if (c.targetExists) Write(victim, "old");
    fs::remove_all(shared);
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
    if (c.folderIsOthers) {
      ASSERT_EQ(chown(shared.c_str(), other->pw_uid, other->pw_gid), 0);
    }
    const std::string link = shared + "/country-ipv4.bin";
    fs::create_symlink(victim, link);
    if (c.linkIsOthers) {
      ASSERT_EQ(lchown(link.c_str(), other->pw_uid, other->pw_gid), 0);
    }

    EXPECT_EQ(AtomicFile().Replace(link, "new"), c.expected);
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.expected == 0) {
      EXPECT_EQ(Read(victim), "new");
    } else if (c.targetExists) {
      EXPECT_EQ(Read(victim), "old");
    } else {
      EXPECT_FALSE(fs::exists(victim)) << "the file a refused link names was made";
    }
    // No temporary file is left beside the link or the file it names.
    EXPECT_EQ(FilesIn(shared), 1u);
    EXPECT_EQ(FilesInFolder(), fs::exists(victim) ? 2u : 1u);
  }
  // A chain is checked link by link: the caller's own link leading to another user's.
  const std::string hop = shared + "/hop";
  fs::create_symlink("country-ipv4.bin", hop);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(shared.c_str(), 0, 0), 0);
  ASSERT_EQ(lchown((shared + "/country-ipv4.bin").c_str(), other->pw_uid, other->pw_gid), 0);
  Write(victim, "old");
  EXPECT_EQ(AtomicFile().Replace(hop, "new"), EACCES);
  EXPECT_EQ(Read(victim), "old");
}

// A dangling link stays: the file it names is made, as writing through the link would.
TEST_F(AtomicFileTest, KeepsADanglingLinkAndMakesTheFileItNames) {
  fs::create_directory(folder_ + "/sub");
  const struct {
    std::string linkText, madeFile;
    int expected;
  } cases[] = {
      {folder_ + "/made.ini", folder_ + "/made.ini", 0},
      {"sub/made.ini", folder_ + "/sub/made.ini", 0},
      {"none/made.ini", "", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linkText);
    fs::remove(path_);
    fs::create_symlink(c.linkText, path_);
    mode_t old = umask(022);
    EXPECT_EQ(AtomicFile().Replace(path_, "new"), c.expected);
    umask(old);
    EXPECT_TRUE(fs::is_symlink(path_));
    if (c.expected != 0) continue;
    EXPECT_EQ(Read(c.madeFile), "new");
    EXPECT_EQ(ModeOf(c.madeFile), 0644u);
  }
  EXPECT_EQ(FilesInFolder(), 3u);  // the link, made.ini, sub
}

// At every step the temporary file shows to each of owner, group and others no more than
// the file it becomes, whatever the umask; a group or owner it does not keep sees nothing.
TEST_F(AtomicFileTest, TheTemporaryFileIsNeverOpenToMoreThanTheFileItBecomes) {
  const passwd* other = OtherUser();
  const struct {
    const char* what;
    bool exists;
    mode_t oldMode, mask;
    bool othersFile;
  } cases[] = {
      {"a new file", false, 0, 027, false},
      {"a private file", true, 0600, 0, false},
      {"a file others may read", true, 0604, 0, false},
      {"another user's group-readable file", true, 0640, 0, true},
      {"another user's set-user-ID program", true, 04750, 0, true},
  };
  bool skipped = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.othersFile && other == nullptr) {
      skipped = true;
      continue;
    }
    fs::remove(path_);
    if (c.exists) {
      Write(path_, "old");
      if (c.othersFile) {
        ASSERT_EQ(chown(path_.c_str(), other->pw_uid, other->pw_gid), 0);
      }
      ASSERT_EQ(chmod(path_.c_str(), c.oldMode), 0);
    }
    const mode_t finalMode = c.exists ? c.oldMode : 0666 & ~c.mask;
    const uid_t finalUid = c.othersFile ? other->pw_uid : geteuid();
    const gid_t finalGid = c.othersFile ? other->pw_gid : getegid();
    size_t seen = 0;
    AtomicFile file([&](AtomicFile::Step) {
      for (const auto& entry : fs::directory_iterator(folder_)) {
        if (entry.path().filename().string().rfind(".", 0) != 0) continue;
        struct stat st {};
        EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
        const mode_t mode = st.st_mode & 0777;
        const mode_t owner = st.st_uid == finalUid ? finalMode & 0700 : 0700;
        const mode_t group = st.st_gid == finalGid ? finalMode & 0070 : 0;
        EXPECT_EQ(mode & ~(owner | group | (finalMode & 0007)), 0u)
            << std::oct << "temporary file mode " << mode << ", owner " << std::dec << st.st_uid
            << ", group " << st.st_gid;
        ++seen;
      }
      return 0;
    });
    mode_t old = umask(c.mask);
    EXPECT_EQ(file.Replace(path_, "new"), 0);
    umask(old);
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(Read(path_), "new");
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, finalMode);
    EXPECT_EQ(st.st_uid, finalUid);
    EXPECT_EQ(st.st_gid, finalGid);
  }
  if (skipped) GTEST_SKIP() << "the cases of another user's file need root and the account nobody";
}

TEST_F(AtomicFileTest, RefusesFoldersAndMissingFolders) {
  EXPECT_EQ(AtomicFile().Replace(folder_, "x"), EISDIR);
  // The failed stat only means there is no old file; ENOENT comes from creating the temporary
  // file, which is not retried for any error but EEXIST.
  EXPECT_EQ(AtomicFile().Replace(folder_ + "/none/quovara.ini", "x"), ENOENT);
  EXPECT_EQ(AtomicFile().Replace("", "x"), ENOENT);
  // A FIFO, reached directly or through a link, is neither written to nor replaced.
  const std::string fifo = folder_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink(fifo, path_);
  EXPECT_EQ(AtomicFile().Replace(fifo, "x"), EINVAL);
  // stat follows the link, so the FIFO behind it is what gets refused.
  EXPECT_EQ(AtomicFile().Replace(path_, "x"), EINVAL);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(path_));
  // The FIFO and the link: refusal comes before a temporary file is created.
  EXPECT_EQ(FilesInFolder(), 2u);
}

// The streamed form writes the pieces in order; a producer's failure leaves the old file.
TEST_F(AtomicFileTest, ReplaceFromWritesThePiecesOrFailsWithTheProducersCode) {
  Write(path_, "old");
  // 8197 bytes, which WriteAll splits into writes of 4096, 4096 and 5.
  const std::string big(2 * AtomicFile::kChunkSize + 5, 'b');
  EXPECT_EQ(AtomicFile().ReplaceFrom(path_,
                                     [&](const AtomicFile::Sink& sink) {
                                       if (int rc = sink("first,")) return rc;
                                       // An empty piece makes no write call and returns 0, so it
                                       // does not end the contents.
                                       if (int rc = sink("")) return rc;
                                       return sink(big);
                                     }),
            0);
  EXPECT_EQ(Read(path_), "first," + big);
  EXPECT_EQ(AtomicFile().ReplaceFrom(path_,
                                     [](const AtomicFile::Sink& sink) {
                                       // This write succeeds; the producer's own ENOMEM is what
                                       // discards the temporary file holding "partial".
                                       sink("partial");
                                       return ENOMEM;
                                     }),
            ENOMEM);
  EXPECT_EQ(Read(path_), "first," + big);
  EXPECT_EQ(FilesInFolder(), 1u);
  // A write that fails ends the contents even when the producer ignores its code.
  size_t call = 0;
  AtomicFile failing([&](AtomicFile::Step s) {
    // The counter moves only on kWrite, because && skips call++ for other steps. Write 0 ("one")
    // passes and write 1 ("two") fails; "three" never reaches the hook, since the sink keeps
    // returning the first error.
    return s == AtomicFile::Step::kWrite && call++ == 1 ? ENOSPC : 0;
  });
  EXPECT_EQ(failing.ReplaceFrom(path_,
                                [](const AtomicFile::Sink& sink) {
                                  sink("one");
                                  sink("two");
                                  sink("three");
                                  // Although the producer reports success, ReplaceFrom checks the
                                  // sink's stored error afterwards and returns ENOSPC.
                                  return 0;
                                }),
            ENOSPC);
  EXPECT_EQ(Read(path_), "first," + big);
  EXPECT_EQ(FilesInFolder(), 1u);
}

// Every step of a replacement, failed or crashed there, leaves the old or the new file.
TEST_F(AtomicFileTest, AnInterruptedReplacementLeavesOneWholeFile) {
  const std::string oldText = "old configuration\n";
  // 3 * 4096 + 17 = 12305 bytes, so three full chunks and one of 17 bytes: four write steps.
  const std::string newText(3 * AtomicFile::kChunkSize + 17, 'n');
  std::vector<AtomicFile::Step> steps;
  Write(path_, oldText);
  // A run without faults records the steps, so the loops below can fail each one by its index.
  ASSERT_EQ(AtomicFile([&](AtomicFile::Step s) {
              steps.push_back(s);
              return 0;
            }).Replace(path_, newText),
            0);
  ASSERT_EQ(steps.size(), 9u);  // create, 4 writes, flush, mode, rename, folder sync
  // Index 0 creates the file, 1 to 4 write, 5 flushes, 6 keeps the mode, 7 renames and 8 syncs the
  // folder.
  const size_t renameAt = 7;
  ASSERT_EQ(steps[renameAt], AtomicFile::Step::kRename);

  for (int fault : {ENOSPC, AtomicFile::kCrash}) {
    for (size_t at = 0; at < steps.size(); ++at) {
      Write(path_, oldText);
      size_t call = 0;
      // Counts every step, so exactly the step with index `at` gets the fault.
      AtomicFile file([&](AtomicFile::Step) { return call++ == at ? fault : 0; });
      int rc = file.Replace(path_, newText);
      // A fault at index 7 stops before the rename is made, so only a fault at index 8 finds the
      // new contents in place.
      bool replaced = at > renameAt;
      EXPECT_EQ(Read(path_), replaced ? newText : oldText) << "fault " << fault << " at " << at;
      if (fault == AtomicFile::kCrash) {
        // This holds at index 8 as well, where the file has already been replaced.
        EXPECT_EQ(rc, ECANCELED);
      } else {
        // A failed folder sync comes after the new file is in place: still a success.
        EXPECT_EQ(rc, replaced ? 0 : ENOSPC) << "at " << at;
        EXPECT_EQ(FilesInFolder(), 1u) << "a temporary file was left at " << at;
      }
      // Crashes at indexes 1 to 7 leave their temporary file behind; it is removed so that each
      // round starts with the target alone.
      for (const auto& entry : fs::directory_iterator(folder_)) {
        if (entry.path() != path_) fs::remove(entry.path());
      }
    }
  }
}

}  // namespace
}  // namespace quovara
