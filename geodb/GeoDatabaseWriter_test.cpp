// Tests of GeoDatabaseWriter: the bytes it writes, read back directly from the file
// image (not through the reader), and the ranges it refuses.
#include "geodb/GeoDatabaseWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

// A file image with the format's low-level reads: positions are 1-based, offsets 0-based.
class Image {
 public:
  explicit Image(std::string bytes) : bytes_(std::move(bytes)) {}
  // at() throws std::out_of_range past the end, so a wrong pointer in the image ends the test with
  // an error instead of comparing stray memory.
  uint8_t Byte(size_t offset) const { return static_cast<uint8_t>(bytes_.at(offset)); }
  // Builds the number from its highest byte (i = 3) down to its lowest, so the bytes 44 33 22 11
  // give 0x11223344. The "- 1" turns the 1-based position into the offset Byte takes.
  uint32_t U32At(size_t position) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | Byte(position - 1 + i);
    return v;
  }
  // The four 32-bit words lie lowest first: positions p to p + 7 hold the low half, p + 8 to p +
  // 15 the high half.
  UInt128 U128At(size_t position) const {
    UInt128 n;
    n.low = U32At(position) | static_cast<uint64_t>(U32At(position + 4)) << 32;
    n.high = U32At(position + 8) | static_cast<uint64_t>(U32At(position + 12)) << 32;
    return n;
  }
  // A text is a length byte followed by that many bytes. substr cuts at the end of the image, so a
  // text that runs past it comes back shorter and fails the comparison.
  std::string Text(size_t offset) const { return bytes_.substr(offset + 1, Byte(offset)); }
  uint8_t Type() const { return Byte(0); }
  uint8_t Columns() const { return Byte(1); }
  // Position 6 is offset 5, right behind the five single bytes for type, columns, year, month and
  // day.
  uint32_t Rows() const { return U32At(6); }
  uint32_t IndexPosition() const { return U32At(10); }
  bool IPv6() const { return U32At(14) == 1; }
  // Columns() counts the range start as one 4-byte column. An IPv6 start takes 16 bytes, hence 12
  // more: a type 1 row has 8 bytes for IPv4 and 20 for IPv6.
  size_t RowSize() const { return Columns() * 4 + (IPv6() ? 12 : 0); }
  // The result is a 1-based position for U32At and U128At, not an offset for Byte or Text. Passing
  // r == Rows() is valid and gives the closing row, which the header's count leaves out.
  size_t RowPosition(uint32_t r) const { return IndexPosition() + r * RowSize(); }
  // The 32-bit value of column c (c >= 2) of row r.
  uint32_t Column(uint32_t r, int c) const {
    return U32At(RowPosition(r) + (IPv6() ? 12 : 0) + 4 * (c - 1));
  }
  // Widens an IPv4 start to a UInt128 with a zero high half, so the tests compare both families
  // the same way.
  UInt128 Start(uint32_t r) const {
    return IPv6() ? U128At(RowPosition(r)) : UInt128{0, U32At(RowPosition(r))};
  }
  // Searches the whole image, header and index included, and steps on by one byte after a hit, so
  // overlapping occurrences count too. The needle must therefore not be part of another stored
  // text.
  size_t Count(std::string_view needle) const {
    size_t n = 0;
    for (size_t at = bytes_.find(needle); at != std::string::npos; at = bytes_.find(needle, at + 1))
      ++n;
    return n;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so work
// only in void functions. After a failure the caller goes on with whatever bytes there are.
Image Serialized(const GeoDatabaseWriter& writer) {
  std::string bytes;
  EXPECT_TRUE(writer.Serialize(&bytes).ok());
  return Image(bytes);
}

// Copies both texts into the values, which own them. The fields not set here stay empty texts or
// zero numbers.
GeoRangeValues Country(std::string_view code, std::string_view name) {
  GeoRangeValues v;
  v.countryShort = code;
  v.countryLong = name;
  return v;
}

TEST(GeoDatabaseWriterTest, HeaderOfEachFamily) {
  struct Case {
    int type;
    bool ipv6;
    int columns;
  } cases[] = {{1, false, 2}, {7, false, 6},  {24, false, 20},
               {1, true, 2},  {19, true, 11}, {24, true, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << (c.ipv6 ? " IPv6" : " IPv4"));
    GeoDatabaseWriter writer(c.type, c.ipv6);
    writer.SetDate(2026, 12, 21);
    // The first range starts at 5 rather than 0 to show that the space below it gets no gap row:
    // the file has one row, and its start is 5.
    ASSERT_EQ(writer.AddRange(UInt128{0, 5}, UInt128{0, 9}, Country("DE", "Germany")),
              GeoWriteStatus::kOk);
    Image image = Serialized(writer);
    EXPECT_EQ(image.Type(), c.type);
    EXPECT_EQ(image.Columns(), c.columns);
    EXPECT_EQ(image.Byte(2), 26);  // year - 2000
    EXPECT_EQ(image.Byte(3), 12);
    EXPECT_EQ(image.Byte(4), 21);
    EXPECT_EQ(image.Rows(), 1u);
    // The header takes 64 bytes, so row 0 is at offset 64, which is position 65.
    EXPECT_EQ(image.IndexPosition(), 65u);
    EXPECT_EQ(image.U32At(14), c.ipv6 ? 1u : 0u);
    EXPECT_EQ(image.Start(0), (UInt128{0, 5}));
    EXPECT_EQ(image.Start(1), (UInt128{0, 10}));  // the closing row ends the last range
    // The text area follows the index and its closing row.
    EXPECT_EQ(image.Column(0, 2), 64 + 2 * image.RowSize());
  }
}

// A reader finds the name at pointer + 3: one length byte and two code bytes. Shorter codes must
// be padded to keep that distance, so "X" needs one filler byte and the empty code two.
TEST(GeoDatabaseWriterTest, CountryNameStandsThreeBytesBehindThePointer) {
  GeoDatabaseWriter writer(1, false);
  ASSERT_EQ(writer.AddRange(0u, 9u, Country("DE", "Germany")), GeoWriteStatus::kOk);
  ASSERT_EQ(writer.AddRange(10u, 19u, Country("X", "One letter")), GeoWriteStatus::kOk);
  ASSERT_EQ(writer.AddRange(20u, 29u, Country("", "")), GeoWriteStatus::kOk);
  Image image = Serialized(writer);
  struct Row {
    uint32_t row;
    std::string code, name;
  } rows[] = {{0, "DE", "Germany"}, {1, "X", "One letter"}, {2, "", ""}};
  for (const Row& r : rows) {
    // The column's value is used as it stands as a 0-based offset, unlike the index position in
    // the header, which is 1-based.
    uint32_t p = image.Column(r.row, 2);
    EXPECT_EQ(image.Text(p), r.code);
    EXPECT_EQ(image.Text(p + 3), r.name);
  }
}

TEST(GeoDatabaseWriterTest, GapsBetweenRangesBecomeDashRows) {
  GeoDatabaseWriter writer(5, false);
  GeoRangeValues a = Country("AU", "Australia");
  a.region = "New South Wales";
  a.city = "Sydney";
  a.latitude = -33.86f;
  a.longitude = 151.2f;
  ASSERT_EQ(writer.AddRange(100u, 199u, a), GeoWriteStatus::kOk);
  ASSERT_EQ(writer.AddRange(300u, 399u, a), GeoWriteStatus::kOk);
  ASSERT_EQ(writer.AddRange(400u, 499u, a), GeoWriteStatus::kOk);  // adjacent: no gap row
  // Three ranges and one gap row for 200 to 299. The closing row is not counted.
  EXPECT_EQ(writer.RowCount(), 4u);
  Image image = Serialized(writer);
  // The gap row starts one past the previous range's last address (199 + 1). The fifth start, 500,
  // belongs to the closing row.
  const uint32_t starts[] = {100, 200, 300, 400, 500};
  for (uint32_t r = 0; r < 5; ++r)
    EXPECT_EQ(image.Start(r), (UInt128{0, starts[r]})) << "row " << r;
  // Row 1 is the gap: "-" texts and zero numbers.
  EXPECT_EQ(image.Text(image.Column(1, 2)), "-");
  // The gap's code "-" has a single byte, so it is padded like any short code and the name still
  // stands at + 3.
  EXPECT_EQ(image.Text(image.Column(1, 2) + 3), "-");
  EXPECT_EQ(image.Text(image.Column(1, 3)), "-");
  EXPECT_EQ(image.Text(image.Column(1, 4)), "-");
  // In type 5, columns 5 and 6 hold latitude and longitude as numbers, so the gap stores zero
  // itself and not a pointer to "-".
  EXPECT_EQ(image.Column(1, 5), 0u);
  EXPECT_EQ(image.Column(1, 6), 0u);
  // Latitude and longitude are the numbers' bit patterns, not texts.
  EXPECT_EQ(image.Column(0, 5), std::bit_cast<uint32_t>(-33.86f));
  // Row 2 is the second range added, since the gap took row 1.
  EXPECT_EQ(image.Column(2, 6), std::bit_cast<uint32_t>(151.2f));
}

// The closing row starts one past the last address, but stays at the family's highest address when
// there is no number above it. The last case checks the carry: a low half of all ones goes to 0
// and adds 1 to the high half.
TEST(GeoDatabaseWriterTest, ClosingRowAtTheTopOfEachFamily) {
  struct Case {
    bool ipv6;
    UInt128 first, last, closing;
    // clang-format off
  } cases[] = {
      {false, {0, 0}, {0, 0xFFFFFFFF}, {0, 0xFFFFFFFF}},
      {false, {0, 0xFFFFFF00}, {0, 0xFFFFFFFE}, {0, 0xFFFFFFFF}},
      {false, {0, 7}, {0, 7}, {0, 8}},
      {true, {0, 0}, {~0ull, ~0ull}, {~0ull, ~0ull}},
      {true, {0x8000000000000000ull, 0}, {0x8000000000000000ull, ~0ull}, {0x8000000000000001ull, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    GeoDatabaseWriter writer(1, c.ipv6);
    ASSERT_EQ(writer.AddRange(c.first, c.last, Country("US", "United States")),
              GeoWriteStatus::kOk);
    Image image = Serialized(writer);
    EXPECT_EQ(image.Start(0), c.first);
    EXPECT_EQ(image.Start(1), c.closing);
  }
}

// A range of the last address alone would start where the closing row starts and hold
// nothing: it is left out, the file ends with the range before, and nothing may follow.
TEST(GeoDatabaseWriterTest, TheLastAddressAloneIsLeftOutAndEndsTheRanges) {
  const GeoRangeValues us = Country("US", "United States");
  for (bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
    const UInt128 top = ipv6 ? UInt128{~0ull, ~0ull} : UInt128{0, 0xFFFFFFFF};
    const UInt128 belowTop = ipv6 ? UInt128{~0ull, ~0ull - 1} : UInt128{0, 0xFFFFFFFE};
    GeoDatabaseWriter writer(1, ipv6);
    ASSERT_EQ(writer.AddRange(UInt128{0, 1}, UInt128{0, 2}, us), GeoWriteStatus::kOk);
    // The range adds no row, yet the writer remembers it as the previous range. The next two calls
    // depend on that.
    EXPECT_EQ(writer.AddRange(top, top, us), GeoWriteStatus::kNeverFound);
    EXPECT_EQ(writer.RowCount(), 1u);
    // 5 to 6 lies above the only stored range, 1 to 2, and would be accepted if the top address
    // had not been remembered. Its start is now below the previous start.
    EXPECT_EQ(writer.AddRange(UInt128{0, 5}, UInt128{0, 6}, us), GeoWriteStatus::kOutOfOrder);
    // The same range gives kOverlap the second time, so the overlap is found before the case of
    // the lone last address.
    EXPECT_EQ(writer.AddRange(top, top, us), GeoWriteStatus::kOverlap);
    Image image = Serialized(writer);
    EXPECT_EQ(image.Rows(), 1u);
    // The closing row follows the stored range (2 + 1 = 3). Leaving out the top address must not
    // produce a gap row from 3 upwards either.
    EXPECT_EQ(image.Start(1), (UInt128{0, 3}));
    // A range that ends at the top but starts below it is written.
    GeoDatabaseWriter wide(1, ipv6);
    EXPECT_EQ(wide.AddRange(belowTop, top, us), GeoWriteStatus::kOk);
    EXPECT_EQ(wide.RowCount(), 1u);
  }
}

TEST(GeoDatabaseWriterTest, IPv6StartIsSixteenLittleEndianBytes) {
  GeoDatabaseWriter writer(1, true);
  // The halves differ, so swapped halves or bytes in the wrong order show up. The low half's 1
  // comes first in the file, and 0x20010db8 ends the sixteen bytes as b8 0d 01 20.
  UInt128 first{0x20010db800000000ull, 0x0000000000000001ull};
  ASSERT_EQ(writer.AddRange(first, first, Country("NL", "Netherlands")), GeoWriteStatus::kOk);
  Image image = Serialized(writer);
  const uint8_t expected[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xb8, 0x0d, 0x01, 0x20};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(image.Byte(64 + i), expected[i]) << "byte " << i;
  // Column 2 sits at byte 16 of the 20-byte row.
  EXPECT_EQ(image.RowSize(), 20u);
  EXPECT_EQ(image.Text(image.U32At(65 + 16)), "NL");
}

// Every field of every type lands in its column: a distinct value per field, read back.
TEST(GeoDatabaseWriterTest, EveryTypeFieldByField) {
  for (bool ipv6 : {false, true}) {
    for (int type = 1; type <= 24; ++type) {
      SCOPED_TRACE(::testing::Message() << "type " << type << (ipv6 ? " IPv6" : " IPv4"));
      // All fields are set for every type, so the smaller types also show that the writer accepts
      // and ignores values they have no column for.
      GeoRangeValues v = Country("CA", "Canada");
      v.region = "region";
      v.city = "city";
      v.isp = "isp";
      v.latitude = 45.5f;
      v.longitude = -73.5f;
      v.domain = "domain";
      v.zipCode = "zipCode";
      v.timeZone = "timeZone";
      v.netSpeed = "netSpeed";
      v.iddCode = "iddCode";
      v.areaCode = "areaCode";
      v.weatherStationCode = "weatherStationCode";
      v.weatherStationName = "weatherStationName";
      v.mcc = "mcc";
      v.mnc = "mnc";
      v.mobileBrand = "mobileBrand";
      v.elevation = "25";
      v.usageType = "usageType";
      GeoDatabaseWriter writer(type, ipv6);
      ASSERT_EQ(writer.AddRange(UInt128{0, 1}, UInt128{0, 2}, v), GeoWriteStatus::kOk);
      Image image = Serialized(writer);
      ASSERT_EQ(image.Columns(), GeoDatabaseWriter::ColumnCount(type));
      // clang-format off
      const char* names[kGeoFieldCount] = {"CA",       "Canada",   "region",  "city",    "isp",
                                           nullptr,    nullptr,    "domain",  "zipCode", "timeZone",
                                           "netSpeed", "iddCode",  "areaCode", "weatherStationCode",
                                           "weatherStationName", "mcc", "mnc", "mobileBrand", "25",
                                           "usageType"};
      // clang-format on
      int seen = 0;
      // Takes f both as the GeoField value and as the index into names, so names must keep the
      // enum's order. The two nullptr entries stand for latitude and longitude, which are compared
      // as numbers and never through names.
      for (int f = 0; f < kGeoFieldCount; ++f) {
        GeoField field = static_cast<GeoField>(f);
        int c = GeoDatabaseWriter::Column(type, field);
        // Column 0 means this type lacks the field, so there is nothing to read back.
        if (c == 0) continue;
        ++seen;
        uint32_t value = image.Column(0, c);
        if (field == GeoField::kLatitude) {
          EXPECT_EQ(value, std::bit_cast<uint32_t>(45.5f));
        } else if (field == GeoField::kLongitude) {
          EXPECT_EQ(value, std::bit_cast<uint32_t>(-73.5f));
        } else if (field == GeoField::kCountryLong) {
          // The country name has the same column as the code, so its text is reached from the
          // code's pointer.
          EXPECT_EQ(image.Text(value + 3), names[f]);
        } else {
          EXPECT_EQ(image.Text(value), names[f]) << "field " << f;
        }
      }
      // The range start is a column without a field, and the country column makes up for it with
      // two fields, so the two counts agree. Type 1 has 2 columns and the 2 country fields.
      EXPECT_EQ(seen, image.Columns());  // the country column serves two fields
    }
  }
}

// Fixed column numbers check the layout itself, which the test above cannot do because it asks
// Column where to look. The ISP, for instance, moves from column 3 in type 2 to 7 in type 6 and 9
// in type 24. A missing field and an invalid type both give 0.
TEST(GeoDatabaseWriterTest, LayoutOfSomeTypes) {
  struct Case {
    int type;
    GeoField field;
    int column;
    // clang-format off
  } cases[] = {
      {2, GeoField::kIsp, 3},       {6, GeoField::kIsp, 7},         {7, GeoField::kDomain, 6},
      {13, GeoField::kNetSpeed, 8}, {21, GeoField::kElevation, 11}, {23, GeoField::kUsageType, 12},
      {24, GeoField::kIsp, 9},      {24, GeoField::kUsageType, 20}, {1, GeoField::kRegion, 0},
      {25, GeoField::kCountryShort, 0},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(GeoDatabaseWriter::Column(c.type, c.field), c.column) << "type " << c.type;
}

TEST(GeoDatabaseWriterTest, EachDistinctTextIsStoredOnce) {
  GeoDatabaseWriter writer(3, false);
  for (uint32_t i = 0; i < 1000; ++i) {
    GeoRangeValues v = Country("FR", "France");
    std::string region = "Region " + std::to_string(i % 10);
    v.region = region;
    v.city = "Paris";
    // Each range starts right behind the one before, so there are no gap rows and row i is range
    // i.
    ASSERT_EQ(writer.AddRange(i * 10, i * 10 + 9, v), GeoWriteStatus::kOk);
  }
  Image image = Serialized(writer);
  EXPECT_EQ(image.Count("France"), 1u);
  EXPECT_EQ(image.Count("Paris"), 1u);
  EXPECT_EQ(image.Count("Region 7"), 1u);
  // Rows 3 and 993 both hold "Region 3", so their pointers must be equal.
  EXPECT_EQ(image.Column(3, 3), image.Column(993, 3));
  // A text shared by two fields is stored once as well.
  GeoDatabaseWriter shared(3, false);
  GeoRangeValues v = Country("LU", "Luxembourg");
  v.region = "Luxembourg";
  v.city = "Luxembourg";
  ASSERT_EQ(shared.AddRange(0u, 1u, v), GeoWriteStatus::kOk);
  Image s = Serialized(shared);
  // Columns 3 and 4 are region and city. Equal pointers show that texts are shared across fields,
  // not only within one column.
  EXPECT_EQ(s.Column(0, 3), s.Column(0, 4));
}

TEST(GeoDatabaseWriterTest, EmptyAndLongestTexts) {
  GeoDatabaseWriter writer(3, false);
  // 255 is the largest length that fits the single length byte.
  std::string longest(255, 'x');
  GeoRangeValues v = Country("IT", "Italy");
  v.region = "";
  v.city = longest;
  ASSERT_EQ(writer.AddRange(0u, 1u, v), GeoWriteStatus::kOk);
  Image image = Serialized(writer);
  // An empty text is stored as a zero length byte of its own. It does not turn into the "-" of gap
  // rows.
  EXPECT_EQ(image.Byte(image.Column(0, 3)), 0);
  EXPECT_EQ(image.Text(image.Column(0, 4)), longest);
}

TEST(GeoDatabaseWriterTest, RefusedRangesLeaveTheWriterUnchanged) {
  // One byte over the limit. The cases hold views of this string, so it must be declared before
  // them and outlive them.
  std::string tooLong(256, 'y');
  struct Case {
    const char* name;
    bool ipv6;
    UInt128 first, last;
    std::string_view code, city;
    GeoWriteStatus expected;
    // clang-format off
  } cases[] = {
      {"IPv6 address in an IPv4 file", false, {0, 0x100000000}, {0, 0x100000000}, "DE", "", GeoWriteStatus::kNotIPv4},
      {"IPv6 last in an IPv4 file", false, {0, 200}, {1, 0}, "DE", "", GeoWriteStatus::kNotIPv4},
      {"first after last", false, {0, 200}, {0, 199}, "DE", "", GeoWriteStatus::kFirstAfterLast},
      {"before the previous range", false, {0, 50}, {0, 60}, "DE", "", GeoWriteStatus::kOutOfOrder},
      {"inside the previous range", false, {0, 150}, {0, 250}, "DE", "", GeoWriteStatus::kOverlap},
      {"at the previous range's end", false, {0, 199}, {0, 250}, "DE", "", GeoWriteStatus::kOverlap},
      {"text over 255 bytes", false, {0, 200}, {0, 300}, "DE", tooLong, GeoWriteStatus::kTextTooLong},
      {"country code over 2 bytes", false, {0, 200}, {0, 300}, "DEU", "", GeoWriteStatus::kCountryCodeTooLong},
      {"IPv6 overlap", true, {0, 150}, {0, 250}, "DE", "", GeoWriteStatus::kOverlap},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeoDatabaseWriter writer(3, c.ipv6);
    // Every case gets a fresh writer holding 100 to 199, which the cases' names call the previous
    // range.
    ASSERT_EQ(writer.AddRange(UInt128{0, 100}, UInt128{0, 199}, Country("DE", "Germany")),
              GeoWriteStatus::kOk);
    std::string before = Serialized(writer).bytes();
    GeoRangeValues v = Country(c.code, "Germany");
    v.city = c.city;
    EXPECT_EQ(writer.AddRange(c.first, c.last, v), c.expected);
    // Comparing whole files shows that the refused range left no row, gap row or new text behind,
    // and that the closing row still starts at 200.
    EXPECT_EQ(Serialized(writer).bytes(), before);
    // The writer goes on accepting good ranges.
    EXPECT_EQ(writer.AddRange(UInt128{0, 200}, UInt128{0, 300}, Country("DE", "Germany")),
              GeoWriteStatus::kOk);
  }
}

TEST(GeoDatabaseWriterTest, TypeOutsideOneToTwentyFourIsRefused) {
  for (int type : {0, 25, -1, 255}) {
    GeoDatabaseWriter writer(type, false);
    EXPECT_FALSE(writer.IsValid());
    EXPECT_EQ(writer.AddRange(0u, 1u, Country("DE", "Germany")), GeoWriteStatus::kBadType);
    std::string bytes;
    const Status status = writer.Serialize(&bytes);
    EXPECT_TRUE(status.IsInvalidArgument());
    EXPECT_EQ(status.message(), "the database type must be 1 to 24");
    // Write and WriteTo must report the same status as Serialize, so an invalid type is not
    // mistaken for a file error.
    EXPECT_EQ(writer.Write("never-written.bin").ToString(), status.ToString());
    EXPECT_EQ(writer.WriteTo(stdout).ToString(), status.ToString());
  }
}

TEST(GeoDatabaseWriterTest, NoRangesGivesAnEmptyIndex) {
  GeoDatabaseWriter writer(1, false);
  Image image = Serialized(writer);
  EXPECT_EQ(image.Rows(), 0u);
  // A type 1 IPv4 row has two 4-byte columns. The closing row is written even without ranges, and
  // there are no texts behind it.
  EXPECT_EQ(image.bytes().size(), 64u + 8u);  // header and the closing row
}

class GeoDatabaseWriterFileTest : public ::testing::Test {
 protected:
  static std::string Contents(const std::filesystem::path& path) {
    // Inside namespace quovara, testing:: names the project's own helpers. gtest's namespace needs
    // the leading ::, as in the base class above.
    return testing::ReadFile(path.string());
  }
  // Counts the entries directly in the test's folder, so a temporary file left beside the
  // destination raises the number.
  size_t EntryCount() const {
    return std::distance(std::filesystem::directory_iterator(dir_),
                         std::filesystem::directory_iterator{});
  }
  // Must stay declared before dir_, whose initializer calls temp_.path(): members are initialized
  // in the order of their declaration.
  testing::TempFolder temp_{"writer"};
  std::filesystem::path dir_ = temp_.path();
};

TEST_F(GeoDatabaseWriterFileTest, WritesTheSerializedBytesAndReplacesAnOldFile) {
  GeoDatabaseWriter writer(1, false);
  ASSERT_EQ(writer.AddRange(0u, 9u, Country("DE", "Germany")), GeoWriteStatus::kOk);
  std::string path = (dir_ / "db.bin").string();
  // The unnamed stream is closed at the end of this statement, so the old contents are in the file
  // before Write replaces it.
  std::ofstream(path) << "old contents";
  const Status status = writer.Write(path);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(Contents(path), Serialized(writer).bytes());
  EXPECT_EQ(EntryCount(), 1u);  // no temporary file left behind
}

TEST_F(GeoDatabaseWriterFileTest, FailureLeavesNothingBehind) {
  GeoDatabaseWriter writer(1, false);
  ASSERT_EQ(writer.AddRange(0u, 9u, Country("DE", "Germany")), GeoWriteStatus::kOk);
  // The parent folder does not exist, so the temporary file, which belongs in the destination's
  // folder, cannot be created there.
  const std::string missing = (dir_ / "missing" / "db.bin").string();
  Status status = writer.Write(missing);
  EXPECT_TRUE(status.IsIOError());
  EXPECT_EQ(status.message(), "cannot write " + missing + ": No such file or directory");
  // The destination is a folder: refused, and no temporary file is left.
  const std::string folder = (dir_ / "folder").string();
  std::filesystem::create_directory(folder);
  status = writer.Write(folder);
  EXPECT_TRUE(status.IsInvalidArgument());
  EXPECT_EQ(status.message(),
            "cannot write " + folder + ": it is a folder, not a regular file; nothing was changed");
  EXPECT_EQ(GeoDatabaseWriter::CheckDestination(folder).ToString(), status.ToString());
  // The one entry is the folder made above. Neither failed call left a temporary file, and the
  // first did not create "missing".
  EXPECT_EQ(EntryCount(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder"));
}

TEST_F(GeoDatabaseWriterFileTest, WriteToAStreamGivesTheSerializedBytes) {
  GeoDatabaseWriter writer(1, false);
  ASSERT_EQ(writer.AddRange(0u, 9u, Country("DE", "Germany")), GeoWriteStatus::kOk);
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  const Status status = writer.WriteTo(stream);
  ASSERT_TRUE(status.ok()) << status.ToString();
  // The stream began empty at position 0, so its position after WriteTo is the number of bytes
  // written.
  std::string bytes(static_cast<size_t>(std::ftell(stream)), '\0');
  // C requires repositioning between writing and reading on the same stream, and the read must
  // start at the first byte.
  std::rewind(stream);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), stream), bytes.size());
  std::fclose(stream);
  EXPECT_EQ(bytes, Serialized(writer).bytes());
}

}  // namespace
}  // namespace quovara
