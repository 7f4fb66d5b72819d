// AtomicFile: the target is always the old or the whole new contents, whatever step fails.
#include "platform/AtomicFile.h"

#include <acl/libacl.h>
#include <gtest/gtest.h>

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

// Each test works on path_, a name inside a temporary folder of its own; a test that needs an old
// file there writes it first.
class AtomicFileTest : public ::testing::Test {
 protected:
  static std::string Read(const std::string& path) { return testing::ReadFile(path); }
  static void Write(const std::string& path, const std::string& text) {
    testing::WriteFile(path, text);
  }
  // Masking with 07777 drops the file type bits, so results compare directly with octal modes.
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  // Counts hidden names too, so a leftover temporary file, whose name starts with a dot, shows up
  // as one entry too many.
  size_t FilesInFolder() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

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
