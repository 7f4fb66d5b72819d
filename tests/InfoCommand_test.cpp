// quovara info on files the writer makes, and info and lookup on files that cannot be
// databases: the reason on standard error, nothing on standard output, exit status 1.
#include <nlohmann/json.hpp>

#include "geodb/GeoDatabaseWriter.h"
#include "geodb/GeoTestFiles.h"
#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

using nlohmann::json;

// Makes its databases with the writer directly instead of running build-db, so that what `quovara
// info` prints can be checked against the type, date and row count the writer itself was given or
// reports.
class InfoTest : public ToolTest {
 protected:
  // A database of `type` with `ranges` ranges of one address each, dated 2024-05-01; its
  // rows (the ranges and the gaps between them) in *rows.
  std::string Build(int type, bool ipv6, int ranges, uint32_t* rows = nullptr) const {
    GeoDatabaseWriter writer(type, ipv6);
    writer.SetDate(2024, 5, 1);
    GeoRangeValues values;
    values.countryShort = "US";
    values.countryLong = "United States";
    for (int i = 0; i < ranges; ++i) {
      // Addresses 10, 20, 30 and so on: the distance leaves a gap between neighbouring ranges, and
      // the gaps take rows too. The row count is therefore larger than `ranges`.
      const uint32_t at = 10u * (i + 1);
      const GeoWriteStatus status = ipv6 ? writer.AddRange(UInt128{0, at}, UInt128{0, at}, values)
                                         : writer.AddRange(at, at, values);
      // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
      // used in a function that returns a string.
      EXPECT_EQ(status, GeoWriteStatus::kOk);
    }
    // Each call writes the same name, so a second Build in a test replaces the first database. Run
    // the command on one before building the next.
    const std::string path = Path("db.bin");
    EXPECT_TRUE(writer.Write(path).ok());
    if (rows != nullptr) *rows = writer.RowCount();
    return path;
  }
};

TEST_F(InfoTest, DescribesTheHeaderAndTheFieldsOfTheType) {
  // The types differ in which fields they have, not just in how many: type 2 has isp but no
  // region, type 7 has both. The list of fields is compared in order.
  const struct {
    int type;
    bool ipv6;
    int ranges;
    const char* family;
    std::vector<std::string> fields;
  } cases[] = {
      {1, false, 3, "IPv4", {"countryShort", "countryLong"}},
      {2, true, 1, "IPv6", {"countryShort", "countryLong", "isp"}},
      {7, false, 2, "IPv4", {"countryShort", "countryLong", "region", "city", "isp", "domain"}},
      {23,
       true,
       4,
       "IPv6",
       {"countryShort", "countryLong", "region", "city", "isp", "latitude", "longitude", "domain",
        "mcc", "mnc", "mobileBrand", "usageType"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    uint32_t rows = 0;
    const std::string path = Build(c.type, c.ipv6, c.ranges, &rows);
    ToolResult r = Run({"info", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Checked before parsing, since json::parse throws on a second object after the first.
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    const json info = json::parse(r.out);
    EXPECT_EQ(info["file"], path);
    EXPECT_EQ(info["type"], c.type);
    EXPECT_EQ(info["family"], c.family);
    EXPECT_EQ(info["date"], "2024-05-01");
    EXPECT_EQ(info["rows"], rows);
    EXPECT_EQ(info["fields"], json(c.fields));
  }
}

// json::parse keeps an object's keys sorted by name, so the test above cannot see their order.
// Here the raw line is compared, which fixes the order, the spacing and the "columns" value.
TEST_F(InfoTest, TheObjectsKeysInOrder) {
  uint32_t rows = 0;
  ToolResult r = Run({"info", Build(1, false, 1, &rows)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"file\":\"" + Path("db.bin") +
                       "\",\"type\":1,\"family\":\"IPv4\",\"date\":\"2024-05-01\",\"rows\":" +
                       std::to_string(rows) +
                       ",\"columns\":2,\"fields\":[\"countryShort\",\"countryLong\"]}\n");
}

// Files that info and lookup both refuse, with the reason each gives.
TEST_F(InfoTest, FilesThatCannotBeDatabasesAreRefusedOnStandardError) {
  // The type 91 expected for text.bin is the character code of "[", the first byte of that text,
  // read as the database type.
  const struct {
    const char* name;
    std::string bytes;  // empty: no file at all; "-": an empty file
    std::string why;
  } cases[] = {
      {"missing.bin", "", "cannot open the database \"%\": No such file or directory"},
      {"text.bin", "[BaseConfig]\nIPDB=x\n",
       "the database \"%\" is not a database file: database type 91 is not one of 1 to 24"},
      {"empty.bin", "-",
       "the database \"%\" is not a database file: the file has 0 bytes, fewer than the 17 of a "
       "database header"},
      {"cut.bin", FileBytes().Header(1, 2, 1000, 65, 0).Truncate(200).Bytes(),
       "the database \"%\" is not a database file: 1000 rows of 8 bytes from position 65 end "
       "at byte 8068, past the file's 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    if (c.bytes == "-") {
      WriteFile(c.name, "");
    } else if (!c.bytes.empty()) {
      WriteFile(c.name, c.bytes);
    }
    // The "%" stands for the path, which is known only at run time. Each reason must contain one,
    // because replace throws when find gives no position.
    std::string why = c.why;
    why.replace(why.find('%'), 1, path);
    for (const char* command : {"info", "lookup"}) {
      SCOPED_TRACE(command);
      std::vector<std::string> args = {command, path};
      // lookup gets an address as well, since without one it would take its addresses from
      // standard input.
      if (std::string(command) == "lookup") args.push_back("1.0.0.1");
      ToolResult r = Run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "") << "the reader's own message stays out of the results";
      // Both commands must give the same reason; the command's name in front is the one
      // difference.
      EXPECT_EQ(r.err, "quovara " + std::string(command) + ": " + why + "\n");
    }
  }
}

// Uses ToolTest itself, as help needs no database. The texts are searched for, not compared whole,
// so the rest of the help can change freely.
TEST_F(ToolTest, HelpDescribesCheckAndInfo) {
  const struct {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {{"--help"}, "check"},
      {{"--help"}, "info"},
      {{"check", "--help"}, "Exit status 1 when the filter would pass requests on unchanged"},
      {{"info", "--help"}, "\"fields\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ToolResult r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace quovara::testing
