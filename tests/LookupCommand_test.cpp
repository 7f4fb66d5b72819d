// End-to-end tests of `quovara lookup` (and the tool's help): JSON lines from arguments
// and standard input, --fields, and the errors.
#include <nlohmann/json.hpp>

#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

using nlohmann::json;

// Runs `quovara lookup` on a small database and compares the JSON lines it prints. The fixture
// writes a CSV file and turns it into a database with the tool's own `build-db`, so a fault there
// stops these tests in SetUp. The tests then pass addresses as arguments or on standard input,
// choose fields, and check the exit status and messages for wrong calls. The text in this constant
// is what the tool gives for a field the database's type does not hold.
constexpr const char* kUnavailable =
    "This parameter is unavailable for selected data file. Please upgrade the data file.";

// A type-3 IPv4 database of three ranges, built once per test with build-db.
class LookupTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    std::string csv =
        "1.0.0.0,1.0.0.255,AU,Australia,Queensland,Brisbane\n"
        "1.0.1.0,1.0.1.255,CN,China,Fujian,Fuzhou\n"
        "1.0.4.0,1.0.4.255,FR,France,\"Provence, Alpes\",Caf\xE9\n";  // a byte that is not UTF-8
    ToolResult r = Run({"build-db", "--type", "3", WriteFile("in.csv", csv), Path("db.bin")});
    // A fatal failure in SetUp keeps the test body from running, so no test works with an unset
    // db_.
    ASSERT_EQ(r.status, 0) << r.err;
    db_ = Path("db.bin");
  }
  std::vector<json> Parsed(const std::string& out) {
    std::vector<json> lines;
    // json::parse throws on malformed text, so a line that is not valid JSON fails the test here.
    for (const std::string& line : Lines(out)) lines.push_back(json::parse(line));
    return lines;
  }
  std::string db_;
};

TEST_F(LookupTest, OneObjectPerAddressInRecordOrder) {
  ToolResult r = Run({"lookup", db_, "1.0.0.1", "1.0.2.0", "9.9.9.9", "::1"});
  ASSERT_EQ(r.status, 1) << r.err;  // "::1" is no IPv4 address
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u);
  // Keys: address, then the 20 fields in record order.
  EXPECT_EQ(lines[0].rfind(R"({"address":"1.0.0.1","countryShort":"AU","countryLong":"Australia",)"
                           R"("region":"Queensland","city":"Brisbane","isp":")",
                           0),
            0u)
      << lines[0];
  json first = json::parse(lines[0]);
  EXPECT_EQ(first.size(), 21u);
  EXPECT_EQ(first["isp"], kUnavailable);
  EXPECT_EQ(first["latitude"], 0.0);
  EXPECT_EQ(first["usageType"], kUnavailable);
  // The gap between 1.0.1.255 and 1.0.4.0 is a range of "-".
  EXPECT_EQ(json::parse(lines[1])["city"], "-");
  EXPECT_EQ(lines[2], R"({"address":"9.9.9.9","found":false})");
  EXPECT_EQ(json::parse(lines[3])["countryShort"], "INVALID IPV4 ADDRESS");
}

TEST_F(LookupTest, FieldsChooseWhatIsPrinted) {
  struct Case {
    const char* fields;
    std::string expected;
  } cases[] = {
      {"city", R"({"address":"1.0.1.9","city":"Fuzhou"})"},
      {"countryShort,region", R"({"address":"1.0.1.9","countryShort":"CN","region":"Fujian"})"},
      {"region, countryShort,region",
       R"({"address":"1.0.1.9","region":"Fujian","countryShort":"CN"})"},
      {"latitude", R"({"address":"1.0.1.9","latitude":0.0})"},
      {"isp", std::string(R"({"address":"1.0.1.9","isp":")") + kUnavailable + "\"}"},
  };
  for (const Case& c : cases) {
    ToolResult r = Run({"lookup", "--fields", c.fields, db_, "1.0.1.9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expected + "\n") << c.fields;
  }
  // An address that is not found gives the same object whatever fields were asked for.
  ToolResult notFound = Run({"lookup", "--fields=city", db_, "200.0.0.1"});
  EXPECT_EQ(notFound.out, "{\"address\":\"200.0.0.1\",\"found\":false}\n");
}

TEST_F(LookupTest, AddressesFromStandardInput) {
  // Three addresses among five lines: the carriage return and the surrounding blanks are stripped,
  // and the empty line and the one with just a tab are skipped.
  std::string input = "1.0.0.1\r\n\n  1.0.4.4  \n\t\n9.9.9.9";  // no newline at the end
  ToolResult r = Run({"lookup", "--fields", "countryShort", db_}, input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"address\":\"1.0.0.1\",\"countryShort\":\"AU\"}\n"
            "{\"address\":\"1.0.4.4\",\"countryShort\":\"FR\"}\n"
            "{\"address\":\"9.9.9.9\",\"found\":false}\n");
  // Many lines pass through whole and in order.
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += "1.0." + std::to_string(i % 8) + "." + std::to_string(i % 256) + "\n";
  ToolResult big = Run({"lookup", "--fields=countryShort", db_}, many);
  ASSERT_EQ(big.status, 0) << big.err;
  std::vector<std::string> lines = Lines(big.out);
  ASSERT_EQ(lines.size(), 20000u);
  // For i = 19999, 19999 % 8 is 7 and 19999 % 256 is 31. The address lies past the last range, so
  // the check reads "address", which is printed whether or not a range was found.
  EXPECT_EQ(json::parse(lines[19999])["address"], "1.0.7.31");
}

TEST_F(LookupTest, IPv4MappedAddressesAreLookedUpAsTheirIPv4InAnIPv4File) {
  ToolResult r = Run({"lookup", "--fields", "countryShort", db_, "::ffff:1.0.0.1", "::FFFF:1.0.4.4",
                      "::ffff:9.9.9.9", "::ffff:1.0.0", "::ffff:100:1"});
  ASSERT_EQ(r.status, 1) << r.err;  // the last two are no IPv4 addresses
  EXPECT_EQ(r.out,
            "{\"address\":\"::ffff:1.0.0.1\",\"countryShort\":\"AU\"}\n"
            "{\"address\":\"::FFFF:1.0.4.4\",\"countryShort\":\"FR\"}\n"
            "{\"address\":\"::ffff:9.9.9.9\",\"found\":false}\n"
            "{\"address\":\"::ffff:1.0.0\",\"countryShort\":\"INVALID IPV4 ADDRESS\"}\n"
            "{\"address\":\"::ffff:100:1\",\"countryShort\":\"INVALID IPV4 ADDRESS\"}\n");
  // Every field as for the IPv4 text itself.
  ToolResult mapped = Run({"lookup", db_, "::ffff:1.0.1.9"});
  ToolResult plain = Run({"lookup", db_, "1.0.1.9"});
  json m = json::parse(mapped.out);
  json p = json::parse(plain.out);
  EXPECT_EQ(m["address"], "::ffff:1.0.1.9");
  m.erase("address");
  p.erase("address");
  EXPECT_EQ(m, p);
  // An IPv6 file is asked the text as it came, which the reader refuses there.
  ToolResult v6 =
      Run({"build-db", "--type", "1", "--ipv6",
           WriteFile("v6.csv", "::ffff:1.0.0.0,::ffff:1.0.0.255,AU,Australia\n"), Path("v6.bin")});
  ASSERT_EQ(v6.status, 0) << v6.err;
  ToolResult inV6 =
      Run({"lookup", "--fields", "countryShort", Path("v6.bin"), "::ffff:1.0.0.1", "::ffff:100:1"});
  EXPECT_EQ(inV6.out,
            "{\"address\":\"::ffff:1.0.0.1\",\"countryShort\":\"INVALID IPV6 ADDRESS\"}\n"
            "{\"address\":\"::ffff:100:1\",\"countryShort\":\"AU\"}\n");
}

// Addresses given as arguments are checked: a text that is no address of the file's family
// still gets its line, is named on standard error and gives exit status 1. Standard input
// is a batch and exits 0 whatever its lines hold.
TEST_F(LookupTest, ExitStatusTellsAnInvalidAddressArgument) {
  const struct {
    std::vector<std::string> addresses;  // none: `input` on standard input
    std::string input;
    int status;
    size_t lines;
    const char* err;  // part of standard error; "" for none at all
  } cases[] = {
      {{"1.0.0.1", "9.9.9.9"}, "", 0, 2, ""},
      {{"1.0.0.1", "1.0.0.x"}, "", 1, 2, "quovara lookup: \"1.0.0.x\" is not an IPv4 address\n"},
      {{"::1"}, "", 1, 1, "\"::1\" is not an IPv4 address"},
      {{"1.0.0.256", "1.0.0.1"}, "", 1, 2, "\"1.0.0.256\" is not an IPv4 address"},
      {{"\x1b[2J"}, "", 1, 1, "\"\\x1b[2J\" is not an IPv4 address"},
      {{}, "1.0.0.x\n::1\n1.0.0.1\n", 0, 3, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"lookup", "--fields", "countryShort", db_};
    args.insert(args.end(), c.addresses.begin(), c.addresses.end());
    SCOPED_TRACE(c.addresses.empty() ? "stdin: " + c.input : c.addresses.back());
    ToolResult r = Run(args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Lines(r.out).size(), c.lines) << r.out;
    if (*c.err == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
  ToolResult invalid = Run({"lookup", "--fields", "countryShort", db_, "1.0.0.x"});
  EXPECT_EQ(invalid.out, "{\"address\":\"1.0.0.x\",\"countryShort\":\"INVALID IPV4 ADDRESS\"}\n");
}

TEST_F(LookupTest, TextsThatAreNotUtf8StillGiveValidJson) {
  ToolResult r = Run({"lookup", "--fields", "city,region", db_, "1.0.4.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> lines = Parsed(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["city"], "Caf\xEF\xBF\xBD");  // the byte shown as U+FFFD
  EXPECT_EQ(lines[0]["region"], "Provence, Alpes");
}

TEST_F(LookupTest, ErrorsGoToStandardError) {
  // A wrong command line: a name that is no field, or a list that names none.
  const struct {
    const char* fields;
    const char* err;
  } wrong[] = {
      {"city,town", "unknown field \"town\""},
      {"", "--fields names no field"},
      {" , ,", "--fields names no field"},
  };
  for (const auto& w : wrong) {
    SCOPED_TRACE(std::string("--fields '") + w.fields + "'");
    ToolResult r = Run({"lookup", "--fields", w.fields, db_, "1.0.0.1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(w.err), std::string::npos) << r.err;
  }
  ToolResult missing = Run({"lookup", Path("missing.bin"), "1.0.0.1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
  ToolResult noDatabase = Run({"lookup"});
  EXPECT_NE(noDatabase.status, 0);
  EXPECT_NE(noDatabase.err.find("DATABASE"), std::string::npos) << noDatabase.err;
}

TEST_F(ToolTest, HelpDescribesEachCommand) {
  struct Case {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {{"--help"}, "build-db"},
      {{"--help"}, "lookup"},
      {{"lookup", "--help"}, "--fields"},
      {{"build-db", "--help"}, "--ipv6"},
      {{"build-db", "--help"}, "first,last"},
  };
  for (const Case& c : cases) {
    ToolResult r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
  }
  // Calling the tool without a command is an error, unlike asking for help.
  ToolResult none = Run({});
  EXPECT_NE(none.status, 0);
}

}  // namespace
}  // namespace quovara::testing
