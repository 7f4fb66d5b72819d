// HeaderCheck: files whose header fits and files that cannot be databases; what each type
// holds; the tools' validating open and the filter's open, and what each reports.
#include "geodb/HeaderCheck.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "geodb/GeoDatabaseWriter.h"
#include "geodb/GeoTestFiles.h"

namespace quovara {
namespace {

using testing::Db;
using testing::FileBytes;

// Each FitCase is written to a temporary folder as a real file and opened twice: OpenDatabase must
// take it whatever its header says, so that CheckHeader can judge it, and OpenValidDatabase must
// then reach the same verdict by itself. The other tests send plain text, junk and the writer's
// own output through the same functions, check the tables of fields and columns per type, and
// compare what the two opens print and return for a path that cannot be read.
struct FitCase {
  const char* label;
  FileBytes file;
  const char* why;  // nullptr: the header fits
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside FitCase; without it
// a failing case would be printed as raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.label; }

// Type 5 IPv4 with 6 columns: 24-byte rows; 2 rows and the closing start from position 65
// end at byte 64 + 48 + 4 = 116.
FileBytes TwoRows(uint8_t type = 5, uint8_t columns = 6, uint32_t rows = 2, uint32_t position = 65,
                  uint32_t ipVersion = 0, size_t size = 116) {
  // The size is set apart from the header's values, so a case can change one and keep the other.
  // Positions count from 1, which puts the row at position 65 at offset 64.
  return FileBytes().Header(type, columns, rows, position, ipVersion).Truncate(size);
}

// An IPv4 row takes 4 bytes a column; an IPv6 row takes 12 more, as its start is 16 bytes wide: 2
// columns make 20. The closing start adds 4 or 16, so 3 IPv6 rows end at 64 + 60 + 16 = 140.
// Position 18 is the first one past the 17 header bytes. In the huge case 64 + 4294967295 * 8 + 4
// is 34359738428; cut to 32 bits it would be 60, which would seem to fit in 200 bytes.
const FitCase kFitCases[] = {
    {"RowsAndClosingStartInsideTheFile", TwoRows(), nullptr},
    {"MoreColumnsThanTheTypeUses", TwoRows(5, 9, 2, 65, 0, 64 + 2 * 36 + 4), nullptr},
    {"NoRowsButTheClosingStart", TwoRows(1, 2, 0, 18, 0, 21), nullptr},
    {"IPv6RowsAndTheirWideClosingStart", TwoRows(1, 2, 3, 65, 1, 64 + 3 * 20 + 16), nullptr},
    {"EmptyFile", FileBytes(), "the file has 0 bytes, fewer than the 17 of a database header"},
    {"ShortHeader", FileBytes().Raw(0, "GIF89a"),
     "the file has 6 bytes, fewer than the 17 of a database header"},
    {"TypeZero", TwoRows(0), "database type 0 is not one of 1 to 24"},
    {"TypeAbove24", TwoRows(25), "database type 25 is not one of 1 to 24"},
    {"TooFewColumnsForTheType", TwoRows(24, 6),
     "database type 24 needs 20 columns, the header gives 6"},
    {"IndexInsideTheHeader", TwoRows(5, 6, 2, 17), "the index position 17 lies inside the header"},
    {"IndexPositionZero", TwoRows(5, 6, 2, 0), "the index position 0 lies inside the header"},
    {"ClosingStartCutOff", TwoRows(5, 6, 2, 65, 0, 115),
     "2 rows of 24 bytes from position 65 end at byte 116, past the file's 115"},
    {"IPv6RowsAreWider", TwoRows(1, 2, 3, 65, 1, 64 + 3 * 8 + 4),
     "3 rows of 20 bytes from position 65 end at byte 140, past the file's 92"},
    {"HugeRowCountDoesNotWrap", TwoRows(1, 2, 0xFFFFFFFF, 65, 0, 200),
     "4294967295 rows of 8 bytes from position 65 end at byte 34359738428, past the file's 200"},
};

class CheckHeaderTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(CheckHeaderTest, SaysWhichValueDoesNotFit) {
  testing::TempFolder folder("header");
  const std::string path = folder.Write("file.bin", GetParam().file.Bytes());
  Db db(OpenDatabase(path.c_str()));
  // Even the empty file must give a handle here. The assertion is fatal because CheckHeader is
  // handed *db next.
  ASSERT_NE(db, nullptr);
  const Status status = CheckHeader(*db, path);
  if (GetParam().why == nullptr) {
    EXPECT_TRUE(status.ok()) << status.ToString();
  } else {
    EXPECT_TRUE(status.IsCorruption()) << status.ToString();
    EXPECT_EQ(status.message(),
              "the database \"" + path + "\" is not a database file: " + GetParam().why);
  }

  // The tools' open refuses exactly the files whose header does not fit, with the same
  // Status, and writes nothing.
  ::testing::internal::CaptureStdout();
  GeoDatabase* valid = nullptr;
  const Status opened = OpenValidDatabase(path.c_str(), &valid);
  // Takes over the handle before the checks, so it is held whatever they find; for a refused file
  // it holds null.
  Db owned(valid);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // The text form covers the code and the message in one comparison.
  EXPECT_EQ(opened.ToString(), status.ToString());
  EXPECT_EQ(valid != nullptr, status.ok());
}

// The label becomes the end of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CheckHeaderTest, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CheckHeader, ATextFileIsNoDatabase) {
  // "\x01\x02 thi": type 1, 2 columns, then a row count and an index position made of
  // letters, far beyond the file.
  testing::TempFolder folder("header");
  Db db(OpenDatabase(folder.Write("notes.bin", "\x01\x02 this is a text file\n").c_str()));
  ASSERT_NE(db, nullptr);
  // The bare name is not the path the file was written to, so the verdict has to come from the
  // open handle. The 23 bytes satisfy the rules on length, type and columns (type 1 needs 2),
  // which leaves the extent of the rows to give the file away.
  const Status status = CheckHeader(*db, "notes.bin");
  EXPECT_TRUE(status.IsCorruption());
  EXPECT_NE(status.message().find("past the file's 23"), std::string::npos) << status.ToString();
}

TEST(OpenValidDatabase, RefusesAJunkFileThatTheFiltersOpenTakes) {
  // Type byte 219 (0xDB), then bytes of no meaning: the filter's open takes any file, the
  // tools' open refuses it.
  testing::TempFolder folder("header");
  // The file has 6 + 40 = 46 bytes, more than a header's 17, so the type byte is the reason for
  // the refusal and not the length.
  const std::string path =
      folder.Write("junk.bin", std::string("\xdb\x13junk", 6) + std::string(40, 'x'));
  ::testing::internal::CaptureStdout();
  Db any(OpenDatabase(path.c_str()));
  GeoDatabase* valid = nullptr;
  const Status status = OpenValidDatabase(path.c_str(), &valid);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // Asserted only after the capture has ended: a fatal failure returns at once and would leave
  // standard output redirected.
  ASSERT_NE(any, nullptr);
  // The type is read as an unsigned byte; as a signed one 0xDB would be -37.
  EXPECT_EQ(any->databaseType, 219);
  EXPECT_EQ(valid, nullptr);
  EXPECT_TRUE(status.IsCorruption()) << status.ToString();
  EXPECT_EQ(status.message(),
            "the database \"" + path +
                "\" is not a database file: database type 219 is not one of 1 to 24");
}

TEST(CheckHeader, EveryFileTheWriterMakesFits) {
  testing::TempFolder folder("header");
  for (int type = 1; type <= 24; ++type) {
    for (bool ipv6 : {false, true}) {
      SCOPED_TRACE(std::to_string(type) + (ipv6 ? " IPv6" : " IPv4"));
      GeoDatabaseWriter writer(type, ipv6);
      GeoRangeValues values;
      values.countryShort = "US";
      values.countryLong = "United States";
      ASSERT_EQ(writer.AddRange(1, 1000, values), GeoWriteStatus::kOk);
      // Every round reuses this name; the Db of the round before has gone out of scope by the time
      // the file is written again.
      const std::string path = folder.File("w.bin");
      ASSERT_TRUE(writer.Write(path).ok());
      GeoDatabase* opened = nullptr;
      const Status status = OpenValidDatabase(path.c_str(), &opened);
      Db db(opened);
      EXPECT_TRUE(status.ok()) << status.ToString();
      EXPECT_NE(db, nullptr);
    }
  }
}

TEST(TypeFields, FollowTheColumnLayout) {
  // Numbers just outside 1 to 24 give an empty set of fields.
  EXPECT_EQ(TypeFields(0), 0u);
  EXPECT_EQ(TypeFields(25), 0u);
  EXPECT_EQ(TypeFields(1), QUERY_COUNTRY_SHORT | QUERY_COUNTRY_LONG);
  EXPECT_EQ(TypeFields(2), QUERY_COUNTRY_SHORT | QUERY_COUNTRY_LONG | QUERY_ISP);
  // A higher type does not simply add to the lower ones: type 2 has the ISP, type 21 does not.
  EXPECT_EQ(TypeFields(21), QUERY_COUNTRY_SHORT | QUERY_COUNTRY_LONG | QUERY_REGION | QUERY_CITY |
                                QUERY_LATITUDE | QUERY_LONGITUDE | QUERY_ZIPCODE | QUERY_TIMEZONE |
                                QUERY_IDDCODE | QUERY_AREACODE | QUERY_ELEVATION);
  EXPECT_EQ(TypeFields(24), QUERY_ALL);
  // The range start counts as a column, so type 1 has one column left, and both country fields
  // come from it.
  EXPECT_EQ(TypeColumns(1), 2);
  EXPECT_EQ(TypeColumns(7), 6);
  EXPECT_EQ(TypeColumns(24), 20);
  EXPECT_EQ(TypeColumns(0), 0);
}

TEST(OpenDatabase, AFileThatCannotBeOpened) {
  // The filter's open writes the reader's message on standard output and hands the reason
  // to its caller; the tools' open writes nothing. Both give the same IOError.
  testing::TempFolder folder("header");
  const std::string missing = folder.File("missing.bin");
  const struct {
    std::string path;
    // These are the system's own texts for ENOENT and EISDIR, so the expected messages depend on
    // the C library's wording.
    const char* reason;
  } cases[] = {{missing, "No such file or directory"}, {folder.path(), "Is a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string message = "cannot open the database \"" + c.path + "\": " + c.reason;
    ::testing::internal::CaptureStdout();
    // Starts as OK, so the IOError found below must have been stored by the call.
    Status why = Status::OK();
    EXPECT_EQ(OpenDatabase(c.path.c_str(), &why), nullptr);
    // The printed line names the path but not the reason, which reaches the caller only through
    // the Status.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Quovara library error in opening database " + c.path + ".\n");
    EXPECT_TRUE(why.IsIOError());
    EXPECT_EQ(why.message(), message);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(OpenDatabase(c.path.c_str()), nullptr);  // the reason not asked for
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Quovara library error in opening database " + c.path + ".\n");

    ::testing::internal::CaptureStdout();
    GeoDatabase* db = nullptr;
    const Status status = OpenValidDatabase(c.path.c_str(), &db);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(db, nullptr);
    EXPECT_TRUE(status.IsIOError());
    EXPECT_EQ(status.message(), message);
  }
}

}  // namespace
}  // namespace quovara
