// WholeFile on the kinds of path a setting can name.
#include "platform/WholeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

// Checks the whole-file reader against real files in a temporary folder that each test gets
// afresh: contents come back byte for byte, and refusals give the exact error code. Most tests go
// through the C++ form, which in turn runs the C reader; one calls the C function directly and so
// has to free the buffer itself.
class WholeFileTest : public ::testing::Test {
 protected:
  testing::TempFolder temp_{"wholefile"};
};

TEST_F(WholeFileTest, ReadsEveryByteOfARegularFile) {
  const std::string big(3 * 4096 + 17, 'x');
  // The explicit length 5 carries the embedded zero into the string; without it the text would end
  // after "a".
  for (const std::string& bytes : {std::string(), std::string("a\0b\r\n", 5), big}) {
    const std::string path = temp_.Write("file", bytes);
    std::string text = "stale";
    EXPECT_EQ(ReadWholeFile(path, text), 0);
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(ReadWholeFile(path, text, QUOVARA_WHOLE_FILE_WRITABLE), 0);
    EXPECT_EQ(text, bytes);
  }
}

TEST_F(WholeFileTest, TheCFormEndsTheBufferWithAZero) {
  const std::string path = temp_.Write("file", "abc");
  char* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(quovara_read_whole_file(path.c_str(), 0, 0, &data, &size), 0);
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(data, "abc");
  free(data);
}

TEST_F(WholeFileTest, RefusesWhatIsNoRegularFile) {
  const std::string fifo = temp_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string plain = temp_.Write("plain", "x");
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {temp_.File("missing"), ENOENT}, {"", ENOENT},
      {temp_.path(), EISDIR},          {fifo, EINVAL},  // would wait for a writer if it were read
      {plain + "/below", ENOTDIR},
  };
  for (const auto& c : cases) {
    // Starting from old content proves that a failed read empties the text.
    std::string text = "stale";
    EXPECT_EQ(ReadWholeFile(c.path, text), c.error) << c.path;
    EXPECT_EQ(text, "") << c.path;
  }
}

TEST_F(WholeFileTest, ALimitRefusesLargerFiles) {
  const std::string path = temp_.Write("file", std::string(100, 'x'));
  std::string text;
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
  EXPECT_EQ(ReadWholeFile(path, text, 0, 100), 0);
  EXPECT_EQ(text.size(), 100u);
  EXPECT_EQ(ReadWholeFile(path, text, 0, 99), EFBIG);
  EXPECT_EQ(text, "");
}

TEST_F(WholeFileTest, WritableAsksForWriteAccess) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string path = temp_.Write("read-only", "x");
  // Mode 0444 denies writing even to the owner, so only the writable open fails.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  std::string text;
  EXPECT_EQ(ReadWholeFile(path, text), 0);
  EXPECT_EQ(ReadWholeFile(path, text, QUOVARA_WHOLE_FILE_WRITABLE), EACCES);
}

}  // namespace
}  // namespace quovara
