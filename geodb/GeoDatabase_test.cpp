// The reader on hand-made files: opening, the IPv4 and IPv6 searches with their edge
// cases, field decoding, and damaged files whose header values, pointers and length
// bytes point anywhere.
#include "geodb/GeoDatabase.h"
#include "geodb/GeoDatabaseInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geodb/GeoTestFiles.h"

namespace quovara {
namespace {

using testing::Db;
using testing::FileBytes;
using testing::Record;
using testing::TempFolder;

constexpr uint32_t kIndexPosition = 65;  // row 0 at offset 64
constexpr size_t kIndexOffset = kIndexPosition - 1;
constexpr const char* kInvalid4 = "INVALID4";  // expected: the invalid IPv4 record
constexpr const char* kInvalid6 = "INVALID6";  // expected: the invalid IPv6 record

std::vector<const GeoText*> Texts(const GeoRecord& r) {
  return {&r.countryShort,
          &r.countryLong,
          &r.region,
          &r.city,
          &r.isp,
          &r.domain,
          &r.zipCode,
          &r.timeZone,
          &r.netSpeed,
          &r.iddCode,
          &r.areaCode,
          &r.weatherStationCode,
          &r.weatherStationName,
          &r.mcc,
          &r.mnc,
          &r.mobileBrand,
          &r.usageType};
}

void ExpectAllTexts(const GeoRecord& record, std::string_view text) {
  for (const GeoText* t : Texts(record)) EXPECT_EQ(*t, text);
  EXPECT_EQ(record.latitude, 0);
  EXPECT_EQ(record.longitude, 0);
  EXPECT_EQ(record.elevation, 0);
}

// A type-1 file (country only): row r starts at starts[r], the last entry being the
// closing row, and holds country code "Cr" with the name "Country r".
FileBytes CountryFile(const std::vector<uint32_t>& starts, uint32_t ipVersion = 0) {
  FileBytes file;
  auto rows = static_cast<uint32_t>(starts.size() - 1);
  file.Header(1, 2, rows, kIndexPosition, ipVersion);
  // One spare zero row behind the closing row, then the texts.
  file.Byte(kIndexOffset + (starts.size() + 1) * 8, 0);
  for (size_t r = 0; r < starts.size(); ++r) {
    file.UInt32(kIndexOffset + r * 8, starts[r]);
    if (r == rows) break;  // the closing row's columns are never read
    // Appended rather than "C" + std::to_string(r), on which GCC 12 gives a false
    // -Wrestrict in Release builds.
    uint32_t code = file.AppendText(std::string("C").append(std::to_string(r)));
    file.AppendText("Country " + std::to_string(r));
    file.UInt32(kIndexOffset + r * 8 + 4, code);
  }
  return file;
}

// The same for IPv6: starts are {high, low} halves; rows are 20 bytes.
FileBytes CountryFile6(const std::vector<std::pair<uint64_t, uint64_t>>& starts) {
  FileBytes file;
  auto rows = static_cast<uint32_t>(starts.size() - 1);
  file.Header(1, 2, rows, kIndexPosition, 1);
  file.Byte(kIndexOffset + (starts.size() + 1) * 20, 0);
  for (size_t r = 0; r < starts.size(); ++r) {
    file.UInt128(kIndexOffset + r * 20, starts[r].first, starts[r].second);
    if (r == rows) break;
    // Appended rather than "C" + std::to_string(r), on which GCC 12 gives a false
    // -Wrestrict in Release builds.
    uint32_t code = file.AppendText(std::string("C").append(std::to_string(r)));
    file.AppendText("Country " + std::to_string(r));
    file.UInt32(kIndexOffset + r * 20 + 16, code);
  }
  return file;
}

// Every record a lookup returns is bounded: texts from the file have at most 255 bytes.
void ExpectBoundedRecord(const GeoRecord* record) {
  if (record == nullptr) return;
  for (const GeoText* t : Texts(*record)) {
    EXPECT_TRUE(t->size() <= 255 || *t == UNAVAILABLE_TEXT) << t->size();
  }
}

class GeoDatabaseTest : public ::testing::Test {
 protected:
  Db Open(const FileBytes& file, const char* name = "test.bin") {
    Db db(OpenDatabase(folder_.Write(name, file.Bytes()).c_str()));
    EXPECT_NE(db, nullptr);
    return db;
  }

  // Checks one lookup against `expected`: a country code, kInvalid4/6, or none (nullptr).
  static void ExpectLookup(GeoDatabase* db, std::string_view address, const char* expected) {
    SCOPED_TRACE("address \"" + std::string(address) + "\"");
    Record record(GetAll(db, address));
    if (expected == nullptr) {
      EXPECT_EQ(record, nullptr) << record->countryShort;
    } else if (std::string_view(expected) == kInvalid4) {
      ASSERT_NE(record, nullptr);
      ExpectAllTexts(*record, INVALID_IPV4_TEXT);
    } else if (std::string_view(expected) == kInvalid6) {
      ASSERT_NE(record, nullptr);
      ExpectAllTexts(*record, INVALID_IPV6_TEXT);
    } else {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->countryShort, expected);
      EXPECT_EQ(record->countryLong, "Country " + std::string(expected + 1));
      EXPECT_EQ(record->city, UNAVAILABLE_TEXT);
    }
  }

  TempFolder folder_;
};

TEST_F(GeoDatabaseTest, OpenReadsEveryHeaderValueFromItsOffset) {
  FileBytes file;
  file.Header(24, 20, 0x04030201, 0x08070605, 0x0C0B0A09, 30, 7, 15);
  Db db = Open(file);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->databaseType, 24);
  EXPECT_EQ(db->databaseColumn, 20);
  EXPECT_EQ(db->databaseYear, 30);
  EXPECT_EQ(db->databaseMonth, 7);
  EXPECT_EQ(db->databaseDay, 15);
  EXPECT_EQ(db->rowCount, 0x04030201u);
  EXPECT_EQ(db->indexPosition, 0x08070605u);
  EXPECT_EQ(db->ipVersion, 0x0C0B0A09u);
}

TEST_F(GeoDatabaseTest, ShortFilesOpenWithTheMissingHeaderBytesZero) {
  for (size_t size : {0, 1, 3, 7, 16}) {
    SCOPED_TRACE(size);
    FileBytes file;
    file.Header(5, 6, 0xAABBCCDD, 0x11223344, 1).Truncate(size);
    Db db = Open(file);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->databaseType, size > 0 ? 5 : 0);
    EXPECT_EQ(db->databaseColumn, size > 1 ? 6 : 0);
    EXPECT_EQ(db->rowCount, size >= 9  ? 0xAABBCCDDu
                            : size > 5 ? 0xAABBCCDDu & ((1u << (8 * (size - 5))) - 1)
                                       : 0u);
    EXPECT_EQ(db->ipVersion, size > 13 ? 1u : 0u);
    // No index at all: a valid address is in no range, an invalid one still gets its record.
    ExpectLookup(db.get(), db->ipVersion == 1 ? "::1" : "1.2.3.4", nullptr);
  }
}

TEST_F(GeoDatabaseTest, OpenFailureWritesTheMessageAndReturnsNone) {
  std::string missing = folder_.File("missing.bin");
  for (const std::string& path : {missing, folder_.File("")}) {
    ::testing::internal::CaptureStdout();
    GeoDatabase* db = OpenDatabase(path.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(out, "Quovara library error in opening database " + path + ".\n");
  }
}

TEST_F(GeoDatabaseTest, CloseDatabaseWithNoneDoesNothing) { CloseDatabase(nullptr); }

TEST_F(GeoDatabaseTest, IPv4SearchFindsTheRangeThatHoldsTheAddress) {
  Db db = Open(CountryFile({0, 0x01000000, 0x08000000, 0x08000002, 0x0A000000, 0xFFFFFFFF}));
  struct Case {
    std::string address;
    const char* expected;
    // clang-format off
  } cases[] = {
      {"0.0.0.0", "C0"},
      {"0.255.255.255", "C0"},
      {"1.0.0.0", "C1"},  // a range start belongs to its range
      {"7.255.255.255", "C1"},
      {"8.0.0.1", "C2"},
      {"010.0.0.1", "C2"},  // inet_addr reads 010 as octal: 8.0.0.1
      {"8.0.0.2", "C3"},    // the next range's start belongs to the next range
      {"8.0.0.02", "C3"},
      {"1.2.3.00255", "C1"},  // octal 0255 = 173
      {std::string(100000, '0') + "1.0.0.0", "C1"},
      {"10.0.0.0", "C4"},
      {"255.255.255.254", "C4"},
      {"255.255.255.255", "C4"},  // searched as 255.255.255.254
      {"1.2.3.08", "C4"},         // inet_addr rejects 08: 255.255.255.255
      {"1.2.3.256", kInvalid4},
      {"1.2.3.0256", kInvalid4},
      {"1.2.3", kInvalid4},
      {"1.2.3.4.5", kInvalid4},
      {"1..2.3", kInvalid4},
      {".1.2.3", kInvalid4},
      {"1.2.3.4.", kInvalid4},
      {"1.2.3. 4", kInvalid4},
      {" 1.2.3.4", kInvalid4},
      {"", kInvalid4},
      {"::1", kInvalid4},
      {"0x1.2.3.4", kInvalid4},
      {"1.2.3.-4", kInvalid4},
      {std::string("1.2.3.4\0", 8), kInvalid4},
      {std::string("1.2.\0.4", 7), kInvalid4},
      {"1.2.3.\xff", kInvalid4},
      {std::string(100000, '1'), kInvalid4},
  };
  // clang-format on
  for (const Case& c : cases) ExpectLookup(db.get(), c.address, c.expected);
}

TEST_F(GeoDatabaseTest, IPv4AddressesOutsideEveryRangeGiveNone) {
  Db db = Open(CountryFile({100, 200, 0x0A000000}));
  struct Case {
    const char* address;
    const char* expected;
    // clang-format off
  } cases[] = {
      {"0.0.0.0", nullptr},  {"0.0.0.99", nullptr}, {"0.0.0.100", "C0"},
      {"0.0.0.200", "C1"},   {"9.255.255.255", "C1"}, {"10.0.0.0", nullptr},
      {"255.255.255.255", nullptr}, {"abc", kInvalid4},
  };
  // clang-format on
  for (const Case& c : cases) ExpectLookup(db.get(), c.address, c.expected);
}

TEST_F(GeoDatabaseTest, AnyIpVersionOtherThanOneIsAnIPv4File) {
  for (uint32_t version : {0u, 2u, 4u, 6u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(version);
    Db db = Open(CountryFile({0, 0x80000000, 0xFFFFFFFF}, version));
    ExpectLookup(db.get(), "128.0.0.1", "C1");
    ExpectLookup(db.get(), "::1", kInvalid4);
  }
}

// The closing row only ends the last range. Behind it lies a "next start" far above, and
// its columns point at a text: a search that included the closing row would match it.
TEST_F(GeoDatabaseTest, AnAddressAtOrAboveTheClosingRowIsInNoRange) {
  FileBytes v4 = CountryFile({0, 100, 200});
  uint32_t garbage = v4.AppendText("ZZ");
  v4.AppendText("Garbage");
  v4.UInt32(kIndexOffset + 2 * 8 + 4, garbage).UInt32(kIndexOffset + 3 * 8, 0xFFFFFFF0);
  Db db4 = Open(v4, "v4.bin");
  ExpectLookup(db4.get(), "0.0.0.199", "C1");
  ExpectLookup(db4.get(), "0.0.0.200", nullptr);
  ExpectLookup(db4.get(), "0.0.0.250", nullptr);

  FileBytes v6 = CountryFile6({{0, 0}, {0, 100}, {0, 200}});
  garbage = v6.AppendText("ZZ");
  v6.AppendText("Garbage");
  v6.UInt32(kIndexOffset + 2 * 20 + 16, garbage).UInt128(kIndexOffset + 3 * 20, ~0ull, 0);
  Db db6 = Open(v6, "v6.bin");
  ExpectLookup(db6.get(), "::c7", "C1");
  ExpectLookup(db6.get(), "::c8", nullptr);
  ExpectLookup(db6.get(), "1::", nullptr);
}

TEST_F(GeoDatabaseTest, IPv6SearchComparesStartsAsUnsigned128BitNumbers) {
  Db db = Open(
      CountryFile6({{0, 0}, {0x20010db800000000, 0}, {0x8000000000000000, 0}, {~0ull, ~0ull}}));
  struct Case {
    const char* address;
    const char* expected;
    // clang-format off
  } cases[] = {
      {"::", "C0"},
      {"::1", "C0"},
      {":", "C0"},
      {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", "C0"},
      {"2001:db8::", "C1"},
      {"2001:DB8::1", "C1"},
      {"2001:db8", "C1"},  // missing groups at the end are zero
      {"7fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "C1"},
      {"8000::", "C2"},  // the top half of the space is above the bottom half
      {"8000:", "C2"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", "C2"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", nullptr},  // the closing start: no range
      {"1.2.3.4", kInvalid6},
      {"::ffff:1.2.3.4", kInvalid6},
      {"fe80::1%3", kInvalid6},
      {"::12345", kInvalid6},
      {":: 1", kInvalid6},
      {"", kInvalid6},
      {"1:2:3:4:5:6:7:8:9", kInvalid6},
  };
  // clang-format on
  for (const Case& c : cases) ExpectLookup(db.get(), c.address, c.expected);
}

// The plain binary search over rows 0 to starts.size() - 2 (the last start closes the
// last range): the row it stops at, or -1.
template <typename Number>
int64_t PlainSearch(const std::vector<Number>& starts, const Number& n) {
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(starts.size()) - 2;
  while (low <= high) {
    int64_t mid = (low + high) / 2;
    if (starts[mid] <= n && n < starts[mid + 1]) return mid;
    if (n < starts[mid]) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return -1;
}

// The search finds the row the plain binary search finds on every ordered index, also
// one with repeated starts (empty ranges). On an unordered index, which a damaged file may
// hold, it finds a row that holds the address by the format's rule, or none.
TEST_F(GeoDatabaseTest, SearchFindsTheRowThePlainBinarySearchFinds) {
  std::mt19937 random(11);
  // On an ordered index the row must be `row`; on an unordered one any row r with
  // starts[r] <= n < starts[r + 1], or none.
  auto expect = [](GeoDatabase* db, const std::string& address, const auto& starts, const auto& n,
                   bool ordered) {
    SCOPED_TRACE(address);
    Record record(GetCountryShort(db, address));
    int64_t row = PlainSearch(starts, n);
    if (!ordered) {
      if (record == nullptr) return;
      row = std::stoll(std::string(record->countryShort.substr(1)));
      ASSERT_LT(static_cast<size_t>(row) + 1, starts.size());
      EXPECT_TRUE(starts[row] <= n && n < starts[row + 1]) << "row " << row;
    } else if (row < 0) {
      EXPECT_EQ(record, nullptr);
    } else {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->countryShort, "C" + std::to_string(row));
    }
  };
  for (int f = 0; f < 60; ++f) {
    SCOPED_TRACE("file " + std::to_string(f));
    const size_t rows = 1 + random() % (f < 30 ? 8 : 400);
    const bool ordered = f % 3 != 0;
    // Starts from a few values, so that addresses fall on them and between them.
    std::vector<uint32_t> starts4(rows + 1);
    std::vector<UInt128> starts6(rows + 1);
    for (size_t r = 0; r <= rows; ++r) {
      starts4[r] = (random() % 40) << 24;
      starts6[r] = UInt128{static_cast<uint64_t>(starts4[r]) << 32, random() % 2};
    }
    if (ordered) {
      std::sort(starts4.begin(), starts4.end());
      std::sort(starts6.begin(), starts6.end());
    }
    std::vector<std::pair<uint64_t, uint64_t>> halves;
    for (const UInt128& s : starts6) halves.push_back({s.high, s.low});
    Db v4 = Open(CountryFile(starts4), ("search4-" + std::to_string(f) + ".bin").c_str());
    Db v6 = Open(CountryFile6(halves), ("search6-" + std::to_string(f) + ".bin").c_str());
    for (int i = 0; i < 100; ++i) {
      uint32_t n = ((random() % 42) << 24) + random() % 2;
      std::string text4 = std::to_string(n >> 24) + ".0.0." + std::to_string(n & 255);
      expect(v4.get(), text4, starts4, n, ordered);
      UInt128 n6{static_cast<uint64_t>(n >> 24 << 24) << 32, random() % 3};
      char text6[64];
      std::snprintf(text6, sizeof text6, "%x::%x", static_cast<unsigned>(n6.high >> 48),
                    static_cast<unsigned>(n6.low));
      expect(v6.get(), text6, starts6, n6, ordered);
    }
  }
}

TEST_F(GeoDatabaseTest, CountryNameStandsThreeBytesBehindThePointer) {
  FileBytes file = CountryFile({0, 0xFFFFFFFF});
  // A one-byte code followed by a filler byte, then the name's length byte.
  uint32_t code = file.AppendText("X");
  file.Byte(code + 2, '?');
  file.AppendText("Name");
  file.UInt32(kIndexOffset + 4, code);
  Db db = Open(file);
  Record record(GetAll(db.get(), "1.2.3.4"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->countryShort, "X");
  EXPECT_EQ(record->countryLong, "Name");
}

// A type-21 file (elevation in column 11) whose row r holds texts[r] as its elevation.
FileBytes ElevationFile(const std::vector<std::string>& texts) {
  FileBytes file;
  const uint32_t columns = 11, rowSize = columns * 4;
  auto rows = static_cast<uint32_t>(texts.size());
  file.Header(21, columns, rows, kIndexPosition, 0);
  file.UInt32(kIndexOffset + rows * rowSize, 0xFFFFFFFF);  // closing row
  for (uint32_t r = 0; r < rows; ++r) {
    file.UInt32(kIndexOffset + r * rowSize, r);
    file.UInt32(kIndexOffset + r * rowSize + 40, file.AppendText(texts[r]));
  }
  return file;
}

// The address of row r in ElevationFile's files.
std::string RowAddress(uint32_t r) {
  return std::to_string(r >> 24) + "." + std::to_string((r >> 16) & 255) + "." +
         std::to_string((r >> 8) & 255) + "." + std::to_string(r & 255);
}

TEST_F(GeoDatabaseTest, ElevationIsTheLeadingDecimalNumberOfItsText) {
  struct Case {
    std::string text;
    float value;
    // clang-format off
  } cases[] = {
      {"25", 25},     {"-12.5", -12.5f}, {"  7", 7},       {"\t+3", 3},      {"-", 0},
      {"", 0},        {"1e3", 1000},     {"2.5E-1", 0.25f}, {"12abc", 12},   {"abc", 0},
      {".5", 0.5f},   {"5.", 5},         {"1e", 1},        {"1e+", 1},       {"inf", 0},
      {"nan", 0},     {"0x10", 0},       {"1e999", 0},     {"-1e39", 0},     {"3e38", 3e38f},
      {std::string("12\0" "3", 4), 12},  {"+-1", 0},       {"- 1", 0},       {"8848.86 m", 8848.86f},
      {"123456789012345", 123456789012345.0f}, {"1234567890123456789", 1234567890123456789.0f},
      {"0.000000000000001", 1e-15f},     {"-0.1", -0.1f},  {"000012.50", 12.5f},
  };
  // clang-format on
  std::vector<std::string> texts;
  for (const Case& c : cases) texts.push_back(c.text);
  Db db = Open(ElevationFile(texts));
  for (uint32_t r = 0; r < texts.size(); ++r) {
    SCOPED_TRACE("elevation text \"" + cases[r].text + "\"");
    Record record(GetElevation(db.get(), RowAddress(r)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->elevation, cases[r].value);
    EXPECT_EQ(record->city, UNAVAILABLE_TEXT);
  }
}

// Random decimals of up to 20 digits, with and without fraction and exponent, read as the
// C library's strtod reads them (this test runs in the C locale), then made single.
TEST_F(GeoDatabaseTest, ElevationAgreesWithStrtodOnRandomDecimals) {
  std::mt19937 random(21);
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) {
    std::string text = random() % 3 == 0 ? "-" : "";
    for (unsigned d = random() % 12; d > 0; --d) text += static_cast<char>('0' + random() % 10);
    if (random() % 2 == 0) {
      text += '.';
      for (unsigned d = random() % 10; d > 0; --d) text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 8 == 0) text += "e" + std::to_string(static_cast<int>(random() % 20) - 10);
    texts.push_back(text);
  }
  Db db = Open(ElevationFile(texts));
  for (uint32_t r = 0; r < texts.size(); ++r) {
    SCOPED_TRACE("elevation text \"" + texts[r] + "\"");
    Record record(GetElevation(db.get(), RowAddress(r)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->elevation, static_cast<float>(std::strtod(texts[r].c_str(), nullptr)));
  }
}

TEST_F(GeoDatabaseTest, TextsPastTheEndOfTheFileReadAsZeroBytes) {
  struct Case {
    const char* name;
    uint32_t pointerFromEnd;  // the pointer is file size - this (0: at the end)
    std::string tail;         // bytes written at the pointer, the file ending behind them
    std::string expected;
    // clang-format off
  } cases[] = {
      {"pointer at the end", 0, "", ""},
      {"length byte is the last byte", 0, "\x05", std::string(5, '\0')},
      {"length byte past the remaining bytes", 0, "\xC8" "abc", "abc" + std::string(197, '\0')},
      {"zero length", 0, std::string("\0", 1), ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileBytes file = CountryFile({0, 0xFFFFFFFF});
    auto pointer = static_cast<uint32_t>(file.Size());
    file.Raw(pointer, c.tail);
    file.UInt32(kIndexOffset + 4, pointer);
    Db db = Open(file);
    Record record(GetCountryShort(db.get(), "9.9.9.9"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->countryShort, c.expected);
    EXPECT_EQ(record->countryLong, UNAVAILABLE_TEXT);
  }
}

// Positions are 1-based, text offsets 0-based; values are little-endian.
TEST_F(GeoDatabaseTest, LowLevelReadsTakePositionsAndOffsets) {
  FileBytes file;
  file.Header(1, 2, 0, 0, 0).UInt32(20, 0x11223344).Float(24, -33.86f);
  file.UInt128(28, 0x0102030405060708, 0x090A0B0C0D0E0F10)
      .Raw(44,
           "\x03"
           "abc");
  Db db = Open(file);
  EXPECT_EQ(ReadUInt32(db.get(), 21), 0x11223344u);
  EXPECT_EQ(ReadUInt32(db.get(), 20), 0x22334400u);
  EXPECT_EQ(ReadFloat(db.get(), 25), -33.86f);
  EXPECT_EQ(ReadUInt128(db.get(), 29), (UInt128{0x0102030405060708, 0x090A0B0C0D0E0F10}));
  EXPECT_EQ(ReadText(db.get(), 44), "abc");
  // Read from one byte later, 'a' is the length byte (97): "bc", then zeros past the end.
  EXPECT_EQ(ReadText(db.get(), 45), "bc" + std::string(95, '\0'));
}

TEST_F(GeoDatabaseTest, PointersAndPositionsOutsideTheFileReadAsZero) {
  FileBytes file = CountryFile({0, 0xFFFFFFFF});
  file.UInt32(kIndexOffset + 4, 0xFFFFFFF0);  // country pointer far past the end
  Db db = Open(file);
  Record record(GetAll(db.get(), "1.1.1.1"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->countryShort, "");
  EXPECT_EQ(record->countryLong, "");
  for (uint32_t position : {0u, 1u << 31, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(ReadUInt32(db.get(), position), 0u);
    EXPECT_EQ(ReadFloat(db.get(), position), 0.0f);
    EXPECT_EQ(ReadUInt128(db.get(), position), UInt128{});
  }
  for (uint32_t offset : {1u << 31, 0xFFFFFFFFu}) EXPECT_EQ(ReadText(db.get(), offset), "");
  // A read that starts inside the file and runs past its end keeps the bytes it has.
  auto last = static_cast<uint32_t>(file.Size());
  file.Byte(last - 1, 0x7F);
  Db db2 = Open(file, "tail.bin");
  EXPECT_EQ(ReadUInt32(db2.get(), last), 0x7Fu);
}

// Positions are 32-bit: with 8-byte IPv4 rows, row 2^29 wraps around onto row 0, and
// with 20-byte IPv6 rows row 2^30 does.
TEST_F(GeoDatabaseTest, RowArithmeticWrapsAt32BitsAndStaysInsideTheFile) {
  Db v4 = Open(CountryFile({0, 100, 200}), "v4.bin");
  Db v6 = Open(CountryFile6({{0, 0}, {0, 100}, {0, 200}}), "v6.bin");
  struct Case {
    GeoDatabase* db;
    uint32_t row;
    const char* expected;
    // clang-format off
  } cases[] = {
      {v4.get(), 1u << 29, "C0"}, {v4.get(), (1u << 29) + 1, "C1"},
      {v6.get(), 1u << 30, "C0"}, {v6.get(), (1u << 30) + 1, "C1"},
      // Row 2^32 - 1 lies just before row 0, in the zero bytes behind the header: its
      // pointer is 0, and the text at offset 0 is the type byte 1 and the column byte 2.
      {v4.get(), 0xFFFFFFFF, "\x02"}, {v6.get(), 0xFFFFFFFF, "\x02"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Record record(GeoRecord::Create(1));
    DecodeRecord(c.db, c.row, QUERY_COUNTRY_SHORT, record.get());
    EXPECT_EQ(record->countryShort, c.expected);
  }
}

TEST_F(GeoDatabaseTest, HeaderValuesPointingAnywhereStillGiveAnAnswer) {
  struct Case {
    const char* name;
    size_t offset;  // header offset to overwrite
    int width;      // 1 or 4 bytes
    uint32_t value;
    const char* expected;  // for 1.2.3.4
    // clang-format off
  } cases[] = {
      {"index past the end", 9, 4, 100000, nullptr},
      {"index at position 0", 9, 4, 0, nullptr},
      {"index at the last position", 9, 4, 0xFFFFFFFF, "any"},  // row 1 wraps to offset 6
      {"no columns", 1, 1, 0, nullptr},  // every row at one position: start == next
      {"huge row count", 5, 4, 0xFFFFFFFF, "any"},
      {"type 0", 0, 1, 0, "unavailable"},
      {"type 25", 0, 1, 25, "unavailable"},
      {"type 255", 0, 1, 255, "unavailable"},
      {"255 columns", 1, 1, 255, nullptr},  // row 1 lies past the end: next start 0
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileBytes file = CountryFile({0, 0xFFFFFFFF});
    if (c.width == 1) {
      file.Byte(c.offset, static_cast<uint8_t>(c.value));
    } else {
      file.UInt32(c.offset, c.value);
    }
    Db db = Open(file);
    Record record(GetAll(db.get(), "1.2.3.4"));
    if (c.expected == nullptr) {
      EXPECT_EQ(record, nullptr);
    } else if (std::string_view(c.expected) == "any") {
      ExpectBoundedRecord(record.get());
    } else if (std::string_view(c.expected) == "unavailable") {
      ASSERT_NE(record, nullptr);
      ExpectAllTexts(*record, UNAVAILABLE_TEXT);
    } else {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->countryShort, c.expected);
    }
  }
}

TEST_F(GeoDatabaseTest, EveryTruncationOfAFileStillOpensAndAnswers) {
  FileBytes full = CountryFile({0, 0x01000000, 0x08000000, 0xC0000000, 0xFFFFFFFF});
  for (size_t size = 0; size <= full.Size(); ++size) {
    SCOPED_TRACE(size);
    FileBytes cut = full;
    Db db = Open(cut.Truncate(size));
    for (const char* address : {"0.0.0.0", "1.2.3.4", "9.9.9.9", "200.1.1.1", "255.255.255.255"}) {
      Record record(GetAll(db.get(), address));
      ExpectBoundedRecord(record.get());
    }
  }
}

// Random bytes under random headers: lookups of random addresses end and stay bounded
// (the sanitizer builds catch any read outside the file).
TEST_F(GeoDatabaseTest, RandomFilesNeverMisbehave) {
  std::mt19937 random(20261221);
  const uint32_t interesting[] = {
      0, 1, 2, 16, 17, 18, 64, 65, 100, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFE, 0xFFFFFFFF};
  auto pick = [&]() {
    return random() % 2 ? interesting[random() % std::size(interesting)]
                        : static_cast<uint32_t>(random() % 400);
  };
  for (int i = 0; i < 400; ++i) {
    FileBytes file;
    size_t size = random() % 600;
    for (size_t b = 0; b < size; ++b) file.Byte(b, static_cast<uint8_t>(random()));
    if (size >= 17) {
      file.Byte(0, static_cast<uint8_t>(random() % 27)).Byte(1, static_cast<uint8_t>(pick()));
      file.UInt32(5, pick()).UInt32(9, pick()).UInt32(13, random() % 2);
    }
    Db db = Open(file);
    for (int a = 0; a < 20; ++a) {
      uint32_t n = random();
      std::string v4 = std::to_string(n >> 24) + "." + std::to_string((n >> 16) & 255) + "." +
                       std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255);
      char v6[64];
      std::snprintf(v6, sizeof v6, "%x::%x:%x", static_cast<unsigned>(random() & 0xFFFF),
                    static_cast<unsigned>(random() & 0xFFFF),
                    static_cast<unsigned>(random() & 0xFFFF));
      Record r4(GetAll(db.get(), v4));
      Record r6(GetAll(db.get(), v6));
      ExpectBoundedRecord(r4.get());
      ExpectBoundedRecord(r6.get());
    }
  }
}

}  // namespace
}  // namespace quovara
