// The reader against files built by GeoDatabaseWriter: every one of the 24 types read
// back field by field, IPv4 and IPv6, and many random addresses on files with many
// ranges compared with a plain in-memory reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "geodb/ColumnTable.h"
#include "geodb/GeoDatabase.h"
#include "geodb/GeoDatabaseInternal.h"
#include "geodb/GeoDatabaseWriter.h"
#include "geodb/GeoTestFiles.h"

namespace quovara {
namespace {

using testing::Db;
using testing::Record;
using testing::TempFolder;

using Lookup = GeoRecord* (*)(GeoDatabase*, std::string_view);

// One record field: where it lives in the record and in the writer's values, its
// column-table row, and its single-field operation.
struct Field {
  const char* name;
  ColumnField column;
  GeoText GeoRecord::*text;
  float GeoRecord::*number;
  std::string GeoRangeValues::*value;
  Lookup lookup;
};

const Field kFields[] = {
    {"countryShort", COLUMN_COUNTRY, &GeoRecord::countryShort, nullptr,
     &GeoRangeValues::countryShort, GetCountryShort},
    {"countryLong", COLUMN_COUNTRY, &GeoRecord::countryLong, nullptr, &GeoRangeValues::countryLong,
     GetCountryLong},
    {"region", COLUMN_REGION, &GeoRecord::region, nullptr, &GeoRangeValues::region, GetRegion},
    {"city", COLUMN_CITY, &GeoRecord::city, nullptr, &GeoRangeValues::city, GetCity},
    {"isp", COLUMN_ISP, &GeoRecord::isp, nullptr, &GeoRangeValues::isp, GetIsp},
    {"latitude", COLUMN_LATITUDE, nullptr, &GeoRecord::latitude, nullptr, GetLatitude},
    {"longitude", COLUMN_LONGITUDE, nullptr, &GeoRecord::longitude, nullptr, GetLongitude},
    {"domain", COLUMN_DOMAIN, &GeoRecord::domain, nullptr, &GeoRangeValues::domain, GetDomain},
    {"zipCode", COLUMN_ZIPCODE, &GeoRecord::zipCode, nullptr, &GeoRangeValues::zipCode, GetZipCode},
    {"timeZone", COLUMN_TIMEZONE, &GeoRecord::timeZone, nullptr, &GeoRangeValues::timeZone,
     GetTimeZone},
    {"netSpeed", COLUMN_NETSPEED, &GeoRecord::netSpeed, nullptr, &GeoRangeValues::netSpeed,
     GetNetSpeed},
    {"iddCode", COLUMN_IDDCODE, &GeoRecord::iddCode, nullptr, &GeoRangeValues::iddCode, GetIddCode},
    {"areaCode", COLUMN_AREACODE, &GeoRecord::areaCode, nullptr, &GeoRangeValues::areaCode,
     GetAreaCode},
    {"weatherStationCode", COLUMN_WEATHERSTATIONCODE, &GeoRecord::weatherStationCode, nullptr,
     &GeoRangeValues::weatherStationCode, GetWeatherStationCode},
    {"weatherStationName", COLUMN_WEATHERSTATIONNAME, &GeoRecord::weatherStationName, nullptr,
     &GeoRangeValues::weatherStationName, GetWeatherStationName},
    {"mcc", COLUMN_MCC, &GeoRecord::mcc, nullptr, &GeoRangeValues::mcc, GetMcc},
    {"mnc", COLUMN_MNC, &GeoRecord::mnc, nullptr, &GeoRangeValues::mnc, GetMnc},
    {"mobileBrand", COLUMN_MOBILEBRAND, &GeoRecord::mobileBrand, nullptr,
     &GeoRangeValues::mobileBrand, GetMobileBrand},
    {"elevation", COLUMN_ELEVATION, nullptr, &GeoRecord::elevation, nullptr, GetElevation},
    {"usageType", COLUMN_USAGETYPE, &GeoRecord::usageType, nullptr, &GeoRangeValues::usageType,
     GetUsageType},
};

// The values of range `id`: texts named after the field and the range, two numbers and
// an elevation text; `region` is shared by all ranges (stored once, read by all).
class RangeValues {
 public:
  explicit RangeValues(int id) : id_(id) {
    for (const Field& f : kFields) {
      if (f.text != nullptr) texts_.push_back(std::string(f.name) + " " + std::to_string(id));
    }
    texts_[0] = "C" + std::to_string(id % 10);  // country codes have two bytes
    texts_[2] = "Shared region";
    elevationText_ = std::to_string(id % 5000) + ".5";
    size_t t = 0;
    for (const Field& f : kFields) {
      if (f.text != nullptr) values_.*f.value = texts_[t++];
    }
    values_.latitude = Latitude();
    values_.longitude = -Latitude() / 2;
    values_.elevation = elevationText_;
  }
  const GeoRangeValues& Values() const { return values_; }

  // The value `field` should have in a record of this range.
  std::string Text(const Field& field) const { return std::string(values_.*field.value); }
  float Number(const Field& field) const {
    if (field.number == &GeoRecord::latitude) return values_.latitude;
    if (field.number == &GeoRecord::longitude) return values_.longitude;
    return static_cast<float>(id_ % 5000) + 0.5f;
  }

 private:
  float Latitude() const { return static_cast<float>(id_ % 180) - 89.75f; }
  int id_;
  std::vector<std::string> texts_;
  std::string elevationText_;
  GeoRangeValues values_;
};

bool HasColumn(int type, const Field& field) {
  return FieldColumn(field.column, static_cast<uint8_t>(type)) != 0;
}

// Checks `record` of a type-`type` file for range values `range` (none: a gap row, whose
// texts are "-" and numbers 0), with only the fields of `mask` read.
void ExpectRecord(const GeoRecord* record, int type, const RangeValues* range, uint32_t mask) {
  ASSERT_NE(record, nullptr);
  for (size_t f = 0; f < std::size(kFields); ++f) {
    const Field& field = kFields[f];
    SCOPED_TRACE(field.name);
    bool read = (mask & (1u << f)) != 0 && HasColumn(type, field);
    if (field.text != nullptr) {
      std::string expected = !read   ? std::string(UNAVAILABLE_TEXT)
                             : range ? range->Text(field)
                                     : "-";
      EXPECT_EQ(record->*field.text, expected);
    } else {
      EXPECT_EQ(record->*field.number, read && range ? range->Number(field) : 0.0f);
    }
  }
}

UInt128 Plus(UInt128 n, uint64_t k) {
  UInt128 sum{n.high, n.low + k};
  if (sum.low < n.low) ++sum.high;
  return sum;
}
UInt128 Minus(UInt128 n, uint64_t k) {
  UInt128 difference{n.high, n.low - k};
  if (n.low < k) --difference.high;
  return difference;
}

std::string IPv4Text(uint32_t n) {
  return std::to_string(n >> 24) + "." + std::to_string((n >> 16) & 255) + "." +
         std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255);
}

// Eight groups, in full or (when `compress`) with the first run of zero groups as "::".
std::string IPv6Text(UInt128 n, bool compress) {
  unsigned groups[8];
  for (int g = 0; g < 8; ++g) {
    uint64_t half = g < 4 ? n.high : n.low;
    groups[g] = static_cast<unsigned>(half >> (48 - 16 * (g % 4))) & 0xFFFF;
  }
  int runStart = -1, runLength = 0;
  for (int g = 0; compress && g < 8 && runStart < 0; ++g) {
    int length = 0;
    while (g + length < 8 && groups[g + length] == 0) ++length;
    if (length >= 2) runStart = g, runLength = length;
  }
  std::string text;
  char piece[8];
  for (int g = 0; g < 8; ++g) {
    if (g == runStart) {
      text += g == 0 ? "::" : ":";
      g += runLength - 1;
      continue;
    }
    std::snprintf(piece, sizeof piece, "%x", groups[g]);
    text += piece;
    if (g < 7) text += ':';
  }
  return text;
}

std::string AddressText(UInt128 n, bool ipv6, bool compress = true) {
  return ipv6 ? IPv6Text(n, compress) : IPv4Text(static_cast<uint32_t>(n.low));
}

// A range and the id of its values.
struct Range {
  UInt128 first, last;
  int id;
};

std::string BuildFile(const TempFolder& folder, int type, bool ipv6,
                      const std::vector<Range>& ranges) {
  GeoDatabaseWriter writer(type, ipv6);
  for (const Range& r : ranges) {
    EXPECT_EQ(writer.AddRange(r.first, r.last, RangeValues(r.id).Values()), GeoWriteStatus::kOk);
  }
  std::string path = folder.File("type" + std::to_string(type) + (ipv6 ? "-v6.bin" : "-v4.bin"));
  const Status status = writer.Write(path);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return path;
}

class RoundTripTest : public ::testing::TestWithParam<bool> {
 protected:
  TempFolder folder_;
};

// Three ranges, a gap before the third, the third running to the top of the space.
TEST_P(RoundTripTest, EveryTypeReadsBackFieldByField) {
  bool ipv6 = GetParam();
  const UInt128 top = ipv6 ? UInt128{~0ull, ~0ull} : UInt128{0, 0xFFFFFFFF};
  const UInt128 base = ipv6 ? UInt128{0x20010db800000000, 0} : UInt128{0, 0x01000000};
  const std::vector<Range> ranges = {
      {base, Plus(base, 0xFFFF), 1},
      {Plus(base, 0x10000), Plus(base, 0x10000), 2},  // a single address
      {ipv6 ? UInt128{0x8000000000000000, 0} : UInt128{0, 0x80000000}, top, 3},
  };
  for (int type = 1; type <= DATABASE_TYPE_COUNT; ++type) {
    SCOPED_TRACE("type " + std::to_string(type));
    Db db(OpenDatabase(BuildFile(folder_, type, ipv6, ranges).c_str()));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->databaseType, type);
    EXPECT_EQ(db->ipVersion, ipv6 ? 1u : 0u);
    for (const Range& r : ranges) {
      RangeValues values(r.id);
      for (UInt128 n : {r.first, r.last}) {
        if (ipv6 && n == top) n = Minus(top, 1);  // the all-ones address is in no range
        std::string address = AddressText(n, ipv6);
        SCOPED_TRACE(address);
        Record all(GetAll(db.get(), address));
        ExpectRecord(all.get(), type, &values, QUERY_ALL);
        for (size_t f = 0; f < std::size(kFields); ++f) {
          Record one(kFields[f].lookup(db.get(), address));
          ExpectRecord(one.get(), type, &values, 1u << f);
        }
      }
    }
    // The gap between the second and third ranges reads as a row of "-" and zeros.
    Record gap(GetAll(db.get(), AddressText(Plus(base, 0x10001), ipv6)));
    ExpectRecord(gap.get(), type, nullptr, QUERY_ALL);
    // Below the first range there is no range.
    EXPECT_EQ(Record(GetAll(db.get(), AddressText(Minus(base, 1), ipv6))), nullptr);
  }
}

// The top address: 255.255.255.255 is searched as 255.255.255.254 and found in a range
// that runs to the top; the all-ones IPv6 address equals the closing start: no range.
TEST_P(RoundTripTest, TheTopAddressOfTheSpace) {
  bool ipv6 = GetParam();
  const UInt128 top = ipv6 ? UInt128{~0ull, ~0ull} : UInt128{0, 0xFFFFFFFF};
  Db db(OpenDatabase(BuildFile(folder_, 1, ipv6, {{UInt128{}, top, 7}}).c_str()));
  ASSERT_NE(db, nullptr);
  Record record(GetAll(db.get(), AddressText(top, ipv6)));
  if (ipv6) {
    EXPECT_EQ(record, nullptr);
  } else {
    ExpectRecord(record.get(), 1, std::make_unique<RangeValues>(7).get(), QUERY_ALL);
  }
  ExpectRecord(Record(GetAll(db.get(), AddressText(Minus(top, 1), ipv6))).get(), 1,
               std::make_unique<RangeValues>(7).get(), QUERY_ALL);
}

// Random ranges, half spread over the whole space and half packed into a narrow window
// (adjacent ranges and one-address gaps), against a sorted list of the same ranges.
TEST_P(RoundTripTest, RandomAddressesMatchAnInMemoryReference) {
  bool ipv6 = GetParam();
  const int type = 24;
  std::mt19937_64 random(ipv6 ? 6 : 4);
  auto draw = [&]() -> UInt128 {
    uint64_t window = 0x100000;
    if (ipv6) {
      if (random() % 2) return UInt128{random(), random()};
      return UInt128{0x2a00000000000000, random() % window};
    }
    if (random() % 2) return UInt128{0, random() & 0xFFFFFFFF};
    return UInt128{0, 0x0A000000 + random() % window};
  };
  std::vector<UInt128> points(40000);
  for (UInt128& p : points) p = draw();
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  std::vector<Range> ranges;
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    // Every third range runs up to the next point: no gap behind it.
    bool adjacent = i + 2 < points.size() && random() % 3 == 0;
    UInt128 last = adjacent ? Minus(points[i + 2], 1) : points[i + 1];
    ranges.push_back({points[i], last, static_cast<int>(ranges.size())});
  }
  Db db(OpenDatabase(BuildFile(folder_, type, ipv6, ranges).c_str()));
  ASSERT_NE(db, nullptr);

  // The reference: the range holding n, a gap between two ranges, or none.
  auto check = [&](UInt128 n) {
    std::string address = AddressText(n, ipv6, random() % 2 == 0);
    SCOPED_TRACE(address);
    UInt128 searched = !ipv6 && n.low == 0xFFFFFFFF ? UInt128{0, 0xFFFFFFFE} : n;
    // A range ends where the next row starts; the closing start of a file whose last
    // range runs to the top is the top itself, which so belongs to no range.
    bool top = ipv6 && n == UInt128{~0ull, ~0ull};
    auto after = std::upper_bound(ranges.begin(), ranges.end(), searched,
                                  [](UInt128 value, const Range& r) { return value < r.first; });
    Record record(GetAll(db.get(), address));
    if (top || after == ranges.begin() ||
        (after == ranges.end() && ranges.back().last < searched)) {
      EXPECT_EQ(record, nullptr);
    } else if (searched <= std::prev(after)->last) {
      RangeValues values(std::prev(after)->id);
      ExpectRecord(record.get(), type, &values, QUERY_ALL);
    } else {
      ExpectRecord(record.get(), type, nullptr, QUERY_ALL);
    }
    return !::testing::Test::HasFailure();
  };
  for (int i = 0; i < 20000; ++i) {
    if (!check(draw())) return;
  }
  for (size_t i = 0; i < ranges.size(); i += 7) {
    for (UInt128 n :
         {ranges[i].first, ranges[i].last, Minus(ranges[i].first, 1), Plus(ranges[i].last, 1)}) {
      if (!check(n)) return;
    }
  }
}

// Lookups share no state: many threads on one GeoDatabase get what one thread gets.
TEST_P(RoundTripTest, ConcurrentLookupsAgreeWithOneThread) {
  bool ipv6 = GetParam();
  std::vector<Range> ranges;
  for (int i = 0; i < 5000; ++i) {
    UInt128 first = ipv6 ? UInt128{static_cast<uint64_t>(i) << 40, 0}
                         : UInt128{0, static_cast<uint64_t>(i) << 16};
    ranges.push_back({first, Plus(first, 0xFFF), i});
  }
  Db db(OpenDatabase(BuildFile(folder_, 24, ipv6, ranges).c_str()));
  ASSERT_NE(db, nullptr);
  std::vector<std::string> addresses;
  std::vector<std::string> expected;
  auto summary = [](const Record& record) {
    return record ? std::string(record->city) + "|" + std::string(record->usageType) : "none";
  };
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    const Range& r = ranges[random() % ranges.size()];
    addresses.push_back(AddressText(Plus(r.first, random() % 0x2000), ipv6));
    Record record(GetAll(db.get(), addresses.back()));
    expected.push_back(summary(record));
  }
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < addresses.size(); ++i) {
        size_t k = (i * 7 + t * 131) % addresses.size();
        Record record(GetAll(db.get(), addresses[k]));
        if (summary(record) != expected[k]) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// A record holds its texts itself: all 17 at their longest (255 bytes each, the country
// code aside) stay intact after the database is closed, and a record decoded twice reads
// the same again.
TEST_P(RoundTripTest, RecordsKeepTheirLongestTextsAfterClosing) {
  bool ipv6 = GetParam();
  std::vector<std::string> texts;
  for (const Field& f : kFields) {
    if (f.text == nullptr) continue;
    size_t length = f.text == &GeoRecord::countryShort ? 2 : 255;
    texts.push_back(std::string(length, static_cast<char>('A' + texts.size())));
  }
  GeoRangeValues values;
  size_t next = 0;
  for (const Field& f : kFields) {
    if (f.text != nullptr) values.*f.value = texts[next++];
  }
  values.elevation = "12.5";
  GeoDatabaseWriter writer(24, ipv6);
  ASSERT_EQ(writer.AddRange(UInt128{}, UInt128{0, 0xFFFF}, values), GeoWriteStatus::kOk);
  const std::string path = folder_.File("long.bin");
  ASSERT_TRUE(writer.Write(path).ok());
  auto expectTexts = [&](const GeoRecord& record) {
    size_t t = 0;
    for (const Field& f : kFields) {
      if (f.text == nullptr) continue;
      SCOPED_TRACE(f.name);
      EXPECT_EQ(record.*f.text, texts[t++]);
    }
    EXPECT_EQ(record.elevation, 12.5f);
  };

  Db db(OpenDatabase(path.c_str()));
  ASSERT_NE(db, nullptr);
  Record decoded(GeoRecord::Create(GEO_RECORD_TEXTS));
  for (int pass = 0; pass < 2; ++pass) {
    DecodeRecord(db.get(), 0, QUERY_ALL, decoded.get());
    expectTexts(*decoded);
  }
  Record first(GetAll(db.get(), AddressText(UInt128{0, 0x1234}, ipv6)));
  Record second(GetAll(db.get(), AddressText(UInt128{0, 0x10}, ipv6)));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  db.reset();
  expectTexts(*first);
  expectTexts(*second);
}

INSTANTIATE_TEST_SUITE_P(Families, RoundTripTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "IPv6" : "IPv4"; });

}  // namespace
}  // namespace quovara
