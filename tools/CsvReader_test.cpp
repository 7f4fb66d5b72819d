// CsvReader: the bounds that keep its memory small whatever the file holds (the bytes of
// a row, wherever it crosses lines or the pieces the file is read in, and the values
// kept of a row), and the lines it names across those pieces.
#include "tools/CsvReader.h"

#include <gtest/gtest.h>

#include "platform/testing/TempFolder.h"

namespace quovara::tools {
namespace {

constexpr size_t kMax = CsvReader::kMaxRowBytes;

class CsvReaderTest : public ::testing::Test {
 protected:
  // Opens a file of `contents` in `reader`.
  void Open(CsvReader* reader, const std::string& contents) {
    const Status status = reader->Open(folder_.Write("in.csv", contents));
    ASSERT_TRUE(status.ok()) << status.ToString();
  }
  testing::TempFolder folder_{"csv"};
};

// "a," followed by x's: one row of `size` bytes with its line feed.
std::string RowOfBytes(size_t size) { return "a," + std::string(size - 3, 'x') + "\n"; }

TEST_F(CsvReaderTest, ARowOverOneMebibyteEndsTheReadingAtTheLineItStartsOn) {
  std::string quotedLines;  // a quoted value of 1100 lines of 1000 bytes
  for (int i = 0; i < 1100; ++i) quotedLines += std::string(999, 'q') + "\n";
  struct Case {
    const char* name;
    std::string contents;
    uint64_t rows;       // rows read before the end or the error
    uint64_t errorLine;  // 0: a clean end
  } cases[] = {
      {"a row of 1 MiB, its line end included", "1,2\n" + RowOfBytes(kMax) + "3,4\n", 3, 0},
      {"one byte more", "1,2\n" + RowOfBytes(kMax + 1) + "3,4\n", 1, 2},
      {"a quoted value over many lines", "1,2\n\n3,\"" + quotedLines + "\"\n", 1, 3},
      {"blank lines between rows belong to none", std::string(kMax + 10, '\n') + "1,2\n", 1, 0},
      {"blanks before a row belong to none", std::string(kMax + 10, ' ') + "\n1,2\n", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CsvReader reader;
    Open(&reader, c.contents);
    std::vector<std::string> fields;
    uint64_t line = 0, rows = 0;
    while (reader.Next(&fields, &line)) ++rows;
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(reader.errorLine(), c.errorLine) << reader.status().ToString();
    if (c.errorLine != 0)
      EXPECT_EQ(reader.status().ToString(),
                "Corruption: the row is longer than 1 MiB (1048576 bytes), far more than a row "
                "of any layout holds");
    else
      EXPECT_TRUE(reader.status().ok()) << reader.status().ToString();
  }
}

TEST_F(CsvReaderTest, ARowKeepsOneValueMoreThanTheLimitAndCountsTheRest) {
  std::string many = "0";
  for (int i = 1; i < 1000; ++i) many += "," + std::to_string(i);
  CsvReader reader;
  Open(&reader, many + "\na,b\n");
  reader.SetMaxValues(4);
  std::vector<std::string> fields;
  uint64_t line = 0;
  ASSERT_TRUE(reader.Next(&fields, &line)) << reader.status().ToString();
  EXPECT_EQ(fields, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(reader.ValueCount(), 1000u);
  ASSERT_TRUE(reader.Next(&fields, &line)) << reader.status().ToString();
  EXPECT_EQ(fields, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(reader.ValueCount(), 2u);
  EXPECT_EQ(line, 2u);
}

// The file is read in pieces of 64 KiB: rows, quoted line breaks and CR LF pairs cut
// between two pieces still come out whole, each at its line.
TEST_F(CsvReaderTest, RowsCutBetweenTheReadsOfTheFileKeepTheirValuesAndLines) {
  std::string contents = "\xEF\xBB\xBF";
  const int rows = 30000;  // about 600 KiB
  for (int i = 0; i < rows; ++i) contents += std::to_string(i) + ", \"two\r\nlines\",x\r\n";
  contents += "last,\"no line end\"";
  CsvReader reader;
  Open(&reader, contents);
  std::vector<std::string> fields;
  uint64_t line = 0;
  for (int i = 0; i < rows; ++i) {
    ASSERT_TRUE(reader.Next(&fields, &line)) << i << ": " << reader.status().ToString();
    ASSERT_EQ(fields, (std::vector<std::string>{std::to_string(i), "two\r\nlines", "x"}));
    ASSERT_EQ(line, 2u * i + 1);
  }
  ASSERT_TRUE(reader.Next(&fields, &line)) << reader.status().ToString();
  EXPECT_EQ(fields, (std::vector<std::string>{"last", "no line end"}));
  EXPECT_EQ(line, 2u * rows + 1);
  EXPECT_FALSE(reader.Next(&fields, &line));
  EXPECT_TRUE(reader.status().ok());
  EXPECT_EQ(reader.BytesRead(), contents.size());
}

TEST_F(CsvReaderTest, AFileThatCannotBeReadIsAnIOError) {
  const std::string missing = folder_.File("missing.csv");
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {missing, "cannot read " + missing + ": No such file or directory"},
      {folder_.path(), "cannot read " + folder_.path() + ": it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CsvReader reader;
    const Status status = reader.Open(c.path);
    EXPECT_TRUE(status.IsIOError());
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(reader.status().ToString(), status.ToString());
    std::vector<std::string> fields;
    uint64_t line = 0;
    EXPECT_FALSE(reader.Next(&fields, &line));
  }
}

TEST_F(CsvReaderTest, AQuotedFieldLeftOpenIsACorruptionAtItsLine) {
  CsvReader reader;
  Open(&reader, "1,2\n3,\"open\n");
  std::vector<std::string> fields;
  uint64_t line = 0;
  EXPECT_TRUE(reader.Next(&fields, &line));
  EXPECT_FALSE(reader.Next(&fields, &line));
  EXPECT_EQ(reader.status().ToString(), "Corruption: a quoted field is not closed");
  EXPECT_EQ(reader.errorLine(), 2u);
}

}  // namespace
}  // namespace quovara::tools
