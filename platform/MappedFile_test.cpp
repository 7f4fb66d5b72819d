// MappedFile: mapped and positional reads give the same bytes, zeros past the end.
#include "platform/MappedFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>

namespace quovara {
namespace {

// Runs every test twice, with Open told to map the file and told not to, so that both ways of
// reading are held to the same results. Each test works in a temporary folder of its own, filled
// through Write and removed in TearDown. The MappedFile objects are locals of the test bodies, so
// they are closed before the folder goes.
class MappedFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quovara-map-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so pattern holds the real folder name
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (folder_ / name).string();
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a test opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path folder_;
};

TEST_P(MappedFileTest, ReadsInsideAndZeroFillsPastTheEnd) {
  MappedFile file;
  ASSERT_TRUE(file.Open(Write("ten", "0123456789").c_str(), GetParam()));
  // The mapped run needs a temporary folder whose file system supports mmap.
  EXPECT_EQ(file.IsMapped(), GetParam());
  EXPECT_EQ(file.Size(), 10u);
  struct Case {
    uint64_t offset;
    size_t count;
    std::string expected;
  } cases[] = {
      {0, 10, "0123456789"},
      {3, 4, "3456"},
      {8, 4, std::string("89\0\0", 4)},
      {10, 3, std::string(3, '\0')},
      {1ull << 40, 2, std::string(2, '\0')},
      {~0ull - 1, 4, std::string(4, '\0')},  // offset + count overflows 64 bits
      {5, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // Filled with 'x' so that the expected zeros can come only from Read.
    std::string got(c.count, 'x');
    file.Read(c.offset, got.data(), c.count);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_P(MappedFileTest, ViewsOnlyWholeRangesInsideAMap) {
  MappedFile file;
  ASSERT_TRUE(file.Open(Write("ten", "0123456789").c_str(), GetParam()));
  // 2 + 8 is exactly the size of 10, the longest range that can start at 2; one byte later, 3 + 8
  // already passes the end.
  const unsigned char* inside = file.View(2, 8);
  if (GetParam()) {
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inside), 8), "23456789");
  } else {
    EXPECT_EQ(inside, nullptr);
  }
  EXPECT_EQ(file.View(3, 8), nullptr);
  // Even an empty range is refused when its offset lies past the end.
  EXPECT_EQ(file.View(11, 0), nullptr);
  // The sum would wrap round to 1 and seem to fit; View avoids this by comparing count with the
  // size less the offset.
  EXPECT_EQ(file.View(~0ull, 2), nullptr);
}

TEST_P(MappedFileTest, AnEmptyFileOpensAndReadsZeros) {
  MappedFile file;
  ASSERT_TRUE(file.Open(Write("empty", "").c_str(), GetParam()));
  // Open does not try to map a file of size 0, so both runs read by position here.
  EXPECT_FALSE(file.IsMapped());
  // Non-zero at first, to show that Read overwrites them.
  char bytes[4] = {1, 2, 3, 4};
  file.Read(0, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0'));
}

TEST_P(MappedFileTest, MissingFilesAndFoldersDoNotOpen) {
  MappedFile file;
  EXPECT_FALSE(file.Open((folder_ / "missing").c_str(), GetParam()));
  EXPECT_FALSE(file.Open(folder_.c_str(), GetParam()));
  EXPECT_FALSE(file.IsOpen());
}

// A FIFO with no writer or a character device must neither block Open nor open: only a
// regular file is a database.
TEST_P(MappedFileTest, OnlyRegularFilesOpenAndOpenNeverWaits) {
  const std::string fifo = (folder_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* label;
    std::string path;
    int error;
  } cases[] = {
      {"FIFO without a writer", fifo, EINVAL},
      {"character device", "/dev/null", EINVAL},
      {"endless device", "/dev/zero", EINVAL},
      {"folder", folder_.string(), EISDIR},
  };
  for (const auto& c : cases) {
    MappedFile file;
    // Cleared so that a value left by the previous case cannot satisfy the check below.
    errno = 0;
    EXPECT_FALSE(file.Open(c.path.c_str(), GetParam())) << c.label;
    EXPECT_EQ(errno, c.error) << c.label;
    EXPECT_FALSE(file.IsOpen()) << c.label;
  }
}

TEST_P(MappedFileTest, ReopeningReplacesTheFileAndCloseEndsIt) {
  MappedFile file;
  ASSERT_TRUE(file.Open(Write("a", "aaaa").c_str(), GetParam()));
  // Opened again without a Close, since Open itself first releases the file it holds.
  ASSERT_TRUE(file.Open(Write("b", "bb").c_str(), GetParam()));
  char bytes[2];
  file.Read(0, bytes, 2);
  EXPECT_EQ(std::string(bytes, 2), "bb");
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // With neither map nor descriptor, ReadSlow still clears the buffer before it returns.
  file.Read(0, bytes, 2);
  EXPECT_EQ(std::string(bytes, 2), std::string(2, '\0'));
}

// Bool supplies false and true, and the lambda turns them into readable suffixes for the test
// names.
INSTANTIATE_TEST_SUITE_P(MappedAndPositional, MappedFileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Mapped" : "Positional"; });

}  // namespace
}  // namespace quovara
