// End-to-end tests of `quovara build-db`: the errors that name the line (rows over their
// bound and values a message repeats among them), texts holding control bytes, nothing
// left at OUTPUT on failure, how OUTPUT is replaced (links, modes, what is not a regular file,
// standard output), and files that `quovara lookup` reads back field by field.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

using nlohmann::json;

// Tests on one OUTPUT: Build and Lookup both mean out.bin in the test's folder, so a Lookup reads
// what the last successful Build left there.
class BuildDbTest : public ToolTest {
 protected:
  // Builds OUTPUT from `csv` with the extra options; the result of the run.
  ToolResult Build(const std::string& csv, std::vector<std::string> options) {
    std::vector<std::string> args = {"build-db"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(WriteFile("input.csv", csv));
    args.push_back(Path("out.bin"));
    return Run(args);
  }
  // The one JSON line that lookup prints for `address` in OUTPUT.
  json Lookup(const std::string& address, const std::string& fields = "") {
    std::vector<std::string> args = {"lookup"};
    if (!fields.empty()) args.push_back("--fields=" + fields);
    args.push_back(Path("out.bin"));
    args.push_back(address);
    ToolResult r = Run(args);
    // EXPECT and not ASSERT, since ASSERT can return only from a void function. Empty output is
    // therefore caught again below, where lines[0] would be out of range.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    EXPECT_EQ(lines.size(), 1u) << r.out;
    return lines.empty() ? json() : json::parse(lines[0]);
  }
  bool OutputExists() const { return std::filesystem::exists(Path("out.bin")); }
};

const std::string kLong(256, 'x');

// A quoted value of `lines` lines of 1000 bytes each.
std::string QuotedLines(int lines) {
  // Lines of 999 bytes and a line feed: 1100 of them make 1,100,000 bytes, past the bound of
  // 1,048,576, while each line alone stays far below it. That shows the bound is on the row, line
  // feeds in quotes included.
  std::string value = "\"";
  for (int i = 0; i < lines; ++i) value += std::string(999, 'q') + "\n";
  return value + "\"";
}

// The values 0 to count - 1, comma-separated.
std::string Values(int count) {
  std::string values = "0";
  for (int i = 1; i < count; ++i) values += "," + std::to_string(i);
  return values;
}

// Expects a tool's standard error to be one short line of printable bytes, whatever the
// value it names held.
void ExpectOneShortPrintableLine(const std::string& err) {
  EXPECT_LT(err.size(), 600u) << err.substr(0, 600);
  // ASSERT here, because back() on an empty string is undefined.
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n');
  // Leaves out the last byte, the line feed checked above; a line feed before it is below 0x20 and
  // fails, which is what makes the message one line.
  for (size_t i = 0; i + 1 < err.size(); ++i) {
    // char may be signed: without the cast the UTF-8 byte 0xC2 would be negative and fail the
    // lower bound.
    unsigned char byte = static_cast<unsigned char>(err[i]);
    ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << i << " of " << err;
  }
}

TEST_F(BuildDbTest, BadRowsAreNamedByLineAndLeaveNoOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string csv;
    const char* where;    // "input.csv:LINE:"
    // A repeated value is cut to 80 bytes: 100,000 nines and an x are shown as 77 nines and three
    // dots, followed by the full length of 100,001. Escaped control bytes are searched for as
    // text: a backslash, an x and two hex digits.
    std::string message;  // part of the error
    // clang-format off
  } cases[] = {
      {"too few values", {"--type", "1"}, "1,2,AU,Australia\n3,4,AU\n", "input.csv:2:", "too few values"},
      {"too many values", {"--type", "1"}, "1,2,AU,Australia,x\n", "input.csv:1:", "too many values"},
      {"blank lines still count", {"--type", "1"}, "\n\n1,2,AU\n", "input.csv:3:", "too few values"},
      {"quoted line feed", {"--type", "1"}, "1,2,AU,A\n3,4,AU,\"Two\nlines\"\n5,4,AU,Australia\n", "input.csv:2:",
       "countryLong holds a line break"},
      {"quoted carriage return", {"--type", "3"}, "1,2,AU,A,R,C\n3,4,AU,A,R,\"Evil\rSet-Cookie: a=1\"\n",
       "input.csv:2:", "city holds a line break"},
      {"quoted CR LF", {"--type", "3"}, "1,2,AU,A,\"Two\r\nlines\",C\n", "input.csv:1:", "region holds a line break"},
      {"a quoted comma is data", {"--type", "1"}, "1,2,AU,\"A, B\"\n5,4,AU,Australia\n", "input.csv:2:",
       "first address is after the last"},
      {"unreadable address", {"--type", "1"}, "1.2.3.256,1.2.3.4,AU,Australia\n", "input.csv:1:",
       "unreadable address or number \"1.2.3.256\""},
      {"unreadable last", {"--type", "1"}, "1.2.3.0,x,AU,Australia\n", "input.csv:1:", "last: unreadable"},
      {"unreadable number", {"--type", "5"}, "1,2,AU,Australia,R,C,north,1\n", "input.csv:1:",
       "unreadable number \"north\" for latitude"},
      {"unreadable elevation", {"--type", "21"}, "1,2,AU,A,R,C,1,2,Z,T,I,A,25m\n", "input.csv:1:",
       "unreadable number \"25m\" for elevation"},
      {"text over 255 bytes", {"--type", "3"}, "1,2,AU,Australia,R," + kLong + "\n", "input.csv:1:",
       "city is 256 bytes long"},
      {"country code over 2 bytes", {"--type", "1"}, "1,2,AUS,Australia\n", "input.csv:1:",
       "country code \"AUS\""},
      {"out of order", {"--type", "1"}, "10,20,AU,A\n0,5,AU,A\n", "input.csv:2:", "out of order"},
      {"overlap", {"--type", "1"}, "10,20,AU,A\n20,30,AU,A\n", "input.csv:2:", "overlap"},
      {"first after last", {"--type", "1"}, "20,10,AU,A\n", "input.csv:1:", "first address is after the last"},
      {"IPv6 address in an IPv4 file", {"--type", "1"}, "::1,::2,AU,A\n", "input.csv:1:",
       "an IPv6 address (::1) in an IPv4 file"},
      {"number too large for IPv4", {"--type", "1"}, "1,4294967296,AU,A\n", "input.csv:1:",
       "too large for an IPv4 address"},
      {"IPv4 address in an IPv6 file", {"--type", "1", "--ipv6"}, "1.2.3.4,1.2.3.5,AU,A\n", "input.csv:1:",
       "in an IPv6 file"},
      {"unclosed quote", {"--type", "1"}, "1,2,AU,A\n3,4,AU,\"A\n", "input.csv:2:", "quoted field is not closed"},
      {"stray quote", {"--type", "1"}, "1,2,AU,A\"B\n", "input.csv:1:", "double quote"},
      // Rows that no layout has: read no further than their bound.
      {"a row over 1 MiB", {"--type", "1"}, "1,2,AU,A\n3,4,AU,\"" + std::string(1 << 20, 'x') + "\"\n",
       "input.csv:2:", "the row is longer than 1 MiB (1048576 bytes)"},
      {"a line of commas over 1 MiB", {"--type", "1"}, "1,2,AU,A\n" + std::string(1 << 20, ',') + "\n",
       "input.csv:2:", "the row is longer than 1 MiB"},
      {"a quoted value over 1 MiB of lines", {"--type", "1"}, "1,2,AU,A\n\n5,6,AU," + QuotedLines(1100) + "\n",
       "input.csv:3:", "the row is longer than 1 MiB"},
      {"1000 values", {"--type", "1"}, Values(1000) + "\n", "input.csv:1:",
       "too many values: 1000 where type 1 has 4 values"},
      // A value a message repeats: quoted, at most 80 bytes of it, control bytes escaped.
      {"an escape sequence in a number", {"--type", "5"}, "1,2,AU,A,R,C,\x1b]0;owned\x07\x1b[2J,1\n",
       "input.csv:1:", "unreadable number \"\\x1b]0;owned\\x07\\x1b[2J\" for latitude"},
      {"a long number", {"--type", "5"}, "1,2,AU,A,R,C," + std::string(100000, '9') + "x,1\n", "input.csv:1:",
       "unreadable number \"" + std::string(77, '9') + "...\" (100001 bytes) for latitude"},
      {"a long address", {"--type", "1"}, std::string(5000, '1') + ".2,1,AU,A\n", "input.csv:1:",
       "first: unreadable address or number \"" + std::string(77, '1') + "...\" (5002 bytes)"},
      {"an escape sequence in a country code", {"--type", "1"}, "1,2,\xc2\x9b" "2J\xc2\xa0,A\n", "input.csv:1:",
       "the country code \"\\xc2\\x9b" "2J\xc2\xa0\" is longer than 2 bytes"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolResult r = Build(c.csv, c.options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(c.where) + " "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 600);
    ExpectOneShortPrintableLine(r.err);
    // The cases share one folder, so this holds just as long as no case before it has built a
    // file.
    EXPECT_FALSE(OutputExists());
  }
}

// Texts the filter could only send empty are refused as line breaks are; a tab, which a
// header value may hold, is stored.
TEST_F(BuildDbTest, TextsHoldingAControlByteAreRefusedAndATabIsKept) {
  struct Case {
    char byte;
    // The stored cases come last: the first of them leaves out.bin behind, and a refusal after it
    // would fail the check that there is no output.
    const char* refusal;  // nullptr: stored
    // clang-format off
  } cases[] = {
      {'\0', "countryLong holds the control byte \\x00, which a request header cannot carry"},
      {'\x01', "countryLong holds the control byte \\x01, which a request header cannot carry"},
      {'\n', "countryLong holds a line break, which a request header cannot carry"},
      {'\r', "countryLong holds a line break, which a request header cannot carry"},
      {'\x1b', "countryLong holds the control byte \\x1b, which a request header cannot carry"},
      {'\x1f', "countryLong holds the control byte \\x1f, which a request header cannot carry"},
      {'\x7f', "countryLong holds the control byte \\x7f, which a request header cannot carry"},
      {'\t', nullptr},
      {' ', nullptr},
      {'~', nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    // Joined as a char, so that the zero byte gives the three bytes A, NUL, B; in a C string it
    // would end the text.
    const std::string name = std::string("A") + c.byte + "B";
    ToolResult r = Build("1,2,AU,A\n3,4,AU,\"" + name + "\"\n", {"--type", "1"});
    if (c.refusal == nullptr) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Lookup("0.0.0.3", "countryLong").value("countryLong", "?"), name);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quovara build-db: " + Path("input.csv") + ":2: " + c.refusal + "\n");
    EXPECT_FALSE(OutputExists());
  }
}

TEST_F(BuildDbTest, BadOptionsAndFilesAreRefused) {
  struct Case {
    const char* name;
    // 1 and 24 are the ends of the type range, so 0 and 25 are the nearest wrong values;
    // 2026-02-30 has the right shape but names no day in the calendar.
    std::vector<std::string> options;
    const char* message;
    // clang-format off
  } cases[] = {
      {"type 0", {"--type", "0"}, "--type must be 1 to 24"},
      {"type 25", {"--type", "25"}, "--type must be 1 to 24"},
      {"impossible date", {"--type", "1", "--date", "2026-02-30"}, "--date must be"},
      {"year before 2000", {"--type", "1", "--date", "1999-12-31"}, "--date must be"},
      {"date not YYYY-MM-DD", {"--type", "1", "--date", "21.12.2026"}, "--date must be"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolResult r = Build("1,2,AU,Australia\n", c.options);
    EXPECT_EQ(r.status, 2);  // a wrong command line
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(OutputExists());
  }
  // From here the command line is right and the files are wrong, so the status is 1 and no longer
  // 2.
  ToolResult missing = Run({"build-db", "--type", "1", Path("missing.csv"), Path("out.bin")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
  // Blank lines pass without an error of their own, so the refusal comes from having found no
  // range.
  ToolResult empty = Build("\n\n", {"--type", "1"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("holds no ranges"), std::string::npos) << empty.err;
  ToolResult noFolder =
      Run({"build-db", "--type", "1", WriteFile("in.csv", "1,2,AU,A\n"), Path("no/out.bin")});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_NE(noFolder.err.find("cannot write"), std::string::npos) << noFolder.err;
  EXPECT_FALSE(OutputExists());
}

TEST_F(BuildDbTest, FailureKeepsAnOldOutputAndSuccessReplacesIt) {
  WriteFile("out.bin", "old");
  EXPECT_EQ(Build("1,2,AU\n", {"--type", "1"}).status, 1);
  EXPECT_EQ(ReadFile(Path("out.bin")), "old");
  ToolResult r = Build("1,2,AU,Australia\n", {"--type", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress lines when standard error is not a terminal
  EXPECT_NE(ReadFile(Path("out.bin")), "old");
  // The default-built second iterator is the end. The count takes in input.csv, out.bin and the
  // runner's own files; a temporary left by either build would raise it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 5);  // no temporary left
}

TEST_F(BuildDbTest, HeaderCarriesTypeFamilyAndDate) {
  ToolResult r = Build("1,2,AU,Australia\n", {"--type", "1", "--ipv6", "--date", "2026-12-21"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bytes = ReadFile(Path("out.bin"));
  ASSERT_GE(bytes.size(), 17u);
  // Byte 0 is the type; bytes 2 to 4 are the year less 2000, the month and the day: 2026-12-21
  // gives 26, 12, 21.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 26);
  EXPECT_EQ(bytes[3], 12);
  EXPECT_EQ(bytes[4], 21);
  EXPECT_EQ(bytes[13], 1);  // ipVersion 1: IPv6
}

TEST_F(BuildDbTest, AddressesNumbersQuotesAndGaps) {
  // This layout has no comment lines: the text is read as a row and fails.
  std::string csv = "# not a comment: this line is refused\n";
  EXPECT_EQ(Build(csv, {"--type", "1"}).status, 1);
  csv =
      "\xEF\xBB\xBF"  // a byte order mark
      "0.0.0.0,0.255.255.255,\"\",\"\"\r\n"
      "16777216, 1.0.0.255 ,AU,Australia\r\n"
      "\"1.0.1.0\",1.0.1.255,KR,\"Korea, Republic of\"\r\n"
      "2.0.0.0,255.255.255.255,FR,France\r\n";
  ToolResult r = Build(csv, {"--type", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct Case {
    const char* address;
    const char* code;
    const char* name;
    // clang-format off
  } cases[] = {
      {"0.0.0.0", "", ""},
      {"1.0.0.0", "AU", "Australia"},
      {"1.0.0.255", "AU", "Australia"},
      {"1.0.1.7", "KR", "Korea, Republic of"},
      {"1.0.2.0", "-", "-"},  // the gap between 1.0.1.255 and 2.0.0.0
      {"1.255.255.255", "-", "-"},
      {"2.0.0.0", "FR", "France"},
      {"255.255.255.255", "FR", "France"},  // searched as .254; the closing row starts at .255
  };
  // clang-format on
  for (const Case& c : cases) {
    // The default "?" is in no row, so an absent field cannot pass for an empty text or a "-".
    json line = Lookup(c.address, "countryShort,countryLong");
    EXPECT_EQ(line.value("countryShort", "?"), c.code) << c.address;
    EXPECT_EQ(line.value("countryLong", "?"), c.name) << c.address;
  }
}

TEST_F(BuildDbTest, IPv6RangesByAddressAndNumber) {
  // The long decimal numbers are 2001:db8::1:1 and 2001:db8::1:2. The range before them ends at
  // 2001:db8::ffff, so 2001:db8::1:0 alone lies between and makes a gap of one address.
  std::string csv =
      "::,::ffff,-,-\n"
      "2001:db8::,2001:db8::ffff,NL,Netherlands\n"
      "42540766411282592856903984951653892097,42540766411282592856903984951653892098,DE,Germany\n"
      "8000::,ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,JP,Japan\n";
  ToolResult r = Build(csv, {"--type", "1", "--ipv6"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct Case {
    const char* address;
    const char* code;
    // clang-format off
  } cases[] = {
      {"::1", "-"},
      {"2001:db8::7", "NL"},
      {"2001:db8::1:1", "DE"},  // 42540766411282592856903984951653892097
      {"2001:db8::1:3", "-"},   // a gap row
      {"8000::", "JP"},
      {"ffff::1", "JP"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(Lookup(c.address, "countryShort").value("countryShort", "?"), c.code);
  // The all-ones address is the closing row's start: no range holds it.
  EXPECT_EQ(Lookup("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "countryShort"),
            json::parse(R"({"address":"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff","found":false})"));
}

// A type-24 file carries every field; each comes back from lookup as written.
TEST_F(BuildDbTest, EveryFieldOfTypeTwentyFourComesBack) {
  const char* row =
      "AU,Australia,New South Wales,Sydney,Telstra,-33.86,151.2,telstra.com,2000,+10:00,DSL,61,02,"
      "ASXX0112,Sydney,505,01,Telstra,25,ISP";
  // Codes with leading zeros, such as "02" and "01", must come back as texts; latitude, longitude
  // and elevation come back as numbers, and the 25 of the row equals 25.0 here.
  json expected = json::parse(R"({
    "countryShort":"AU","countryLong":"Australia","region":"New South Wales","city":"Sydney",
    "isp":"Telstra","latitude":-33.86,"longitude":151.2,"domain":"telstra.com","zipCode":"2000",
    "timeZone":"+10:00","netSpeed":"DSL","iddCode":"61","areaCode":"02","weatherStationCode":"ASXX0112",
    "weatherStationName":"Sydney","mcc":"505","mnc":"01","mobileBrand":"Telstra","elevation":25.0,
    "usageType":"ISP"})");
  // The same row goes into an IPv4 and an IPv6 file, and the address looked up lies inside the
  // range, not at an end.
  struct Family {
    std::vector<std::string> options;
    std::string first, last, address;
  } families[] = {{{"--type", "24"}, "1.0.0.0", "1.0.0.255", "1.0.0.9"},
                  {{"--type", "24", "--ipv6"}, "2001:db8::", "2001:db8::ff", "2001:db8::9"}};
  for (const Family& f : families) {
    ToolResult r = Build(f.first + "," + f.last + "," + row + "\n", f.options);
    ASSERT_EQ(r.status, 0) << r.err;
    json line = Lookup(f.address);
    json want = expected;
    // lookup also prints the address asked for. With it added the whole line is compared, so a
    // missing or surplus field fails too.
    want["address"] = f.address;
    EXPECT_EQ(line, want) << line.dump();
  }
}

// How OUTPUT is written: one small file of a fixed date, so that runs give equal bytes.
class BuildDbOutputTest : public ToolTest {
 protected:
  static constexpr const char* kCsv = "1,2,AU,Australia\n";
  // `output` goes to the tool as given, so it may be a path or "-". Without --date the header
  // would hold the current day, and runs on two days would differ.
  ToolResult BuildTo(const std::string& output) {
    return Run(
        {"build-db", "--type", "1", "--date", "2026-12-21", WriteFile("input.csv", kCsv), output});
  }
  // The bytes of a run onto a new file.
  std::string Expected() {
    // Removed again after reading, so that Entries() in the tests does not list it.
    ToolResult r = BuildTo(Path("expected.bin"));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string bytes = ReadFile(Path("expected.bin"));
    std::filesystem::remove(Path("expected.bin"));
    return bytes;
  }
  // stat follows links, so for a link this is the mode of its target. The mask drops the file type
  // and keeps the permission bits.
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // The names in the test's folder, apart from the runner's own files and the input.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (!name.starts_with(".std") && name != "input.csv") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(BuildDbOutputTest, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  const std::string expected = Expected();
  WriteFile("real.bin", "old");
  std::filesystem::create_symlink("real.bin", Path("out.bin"));
  ToolResult r = BuildTo(Path("out.bin"));
  ASSERT_EQ(r.status, 0) << r.err;
  // A rename onto out.bin itself would have replaced the link by a regular file; the new bytes
  // must go to real.bin.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("out.bin")));
  EXPECT_EQ(std::filesystem::read_symlink(Path("out.bin")), "real.bin");
  EXPECT_EQ(ReadFile(Path("real.bin")), expected);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.bin", "real.bin"}));  // no temporary left
}

TEST_F(BuildDbOutputTest, KeepsTheModeOfTheFileItReplaces) {
  // Fixed so that the mode of a new file can be foretold: 0666 less 022 is 0644. Put back at the
  // end, since the mask belongs to the whole process.
  const mode_t oldMask = umask(022);
  const std::string expected = Expected();
  WriteFile("out.bin", "old");
  ASSERT_EQ(chmod(Path("out.bin").c_str(), 0444), 0);
  // Read-only for everyone: the folder's write right is what the replacement needs.
  ToolResult r = BuildTo(Path("out.bin"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("out.bin")), expected);
  EXPECT_EQ(ModeOf(Path("out.bin")), 0444u);
  // 0640 is a mode that a new file would not get under this umask, so it must have been taken from
  // the old file.
  ASSERT_EQ(chmod(Path("out.bin").c_str(), 0640), 0);
  EXPECT_EQ(BuildTo(Path("out.bin")).status, 0);
  EXPECT_EQ(ModeOf(Path("out.bin")), 0640u);
  // A new file: 0666 less the umask.
  EXPECT_EQ(BuildTo(Path("new.bin")).status, 0);
  EXPECT_EQ(ModeOf(Path("new.bin")), 0644u);
  umask(oldMask);
}

TEST_F(BuildDbOutputTest, RefusesWhatIsNotARegularFileAndChangesNothing) {
  // Opening a FIFO to write waits for a reader, and none comes here, so the tool has to refuse by
  // kind before opening.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder"));
  WriteFile("folder/inside", "kept");
  // The link is judged by what it leads to, but the message names the link.
  std::filesystem::create_symlink("fifo", Path("fifo-link"));
  // A character device (as /dev/null is) where this machine lets a test make one.
  const bool device = mknod(Path("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Case {
    const char* name;
    const char* kind;
  } cases[] = {{"fifo", "a FIFO"},
               {"fifo-link", "a FIFO"},
               {"folder", "a folder"},
               {"null", "a character device"}};
  const std::vector<std::string> before = Entries();
  for (const Case& c : cases) {
    // Making a device node needs a privilege that the test may not have; the case is then passed
    // over.
    if (std::string(c.name) == "null" && !device) continue;
    SCOPED_TRACE(c.name);
    ToolResult r = BuildTo(Path(c.name));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(Path(c.name) + ": it is " + c.kind + ", not a regular file"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Entries(), before);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(Path("fifo")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("fifo-link")));
  EXPECT_EQ(ReadFile(Path("folder/inside")), "kept");
  if (device) {
    EXPECT_TRUE(std::filesystem::is_character_file(Path("null")));
  }
}

TEST_F(BuildDbOutputTest, DashWritesTheFileToStandardOutputAndTheSummaryToStandardError) {
  ToolResult file = BuildTo(Path("out.bin"));
  ASSERT_EQ(file.status, 0) << file.err;
  // With a file as OUTPUT the summary goes to standard output; below, with "-", the database takes
  // that place and the summary moves to standard error, or it would be mixed into the bytes.
  EXPECT_EQ(file.out, Path("out.bin") + ": type 1 IPv4, 1 ranges in 1 rows\n");
  EXPECT_EQ(file.err, "");
  ToolResult dash = BuildTo("-");
  ASSERT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, ReadFile(Path("out.bin")));
  EXPECT_EQ(dash.err, "standard output: type 1 IPv4, 1 ranges in 1 rows\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.bin"}));  // no file named "-"
}

}  // namespace
}  // namespace quovara::testing
