// The search's kept first steps (GeoDatabaseIndex) against the search over the file
// alone: on many random files of each kind, sound and damaged, every lookup finds the
// same row, or none, with and without the index. Also the index's size limit and
// QueryInto, the lookup into a caller's record.
#include "geodb/GeoDatabaseIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "geodb/GeoDatabase.h"
#include "geodb/GeoDatabaseInternal.h"
#include "geodb/GeoTestFiles.h"

namespace quovara {
namespace {

using testing::Db;
using testing::FileBytes;
using testing::Record;
using testing::TempFolder;

// How a file's rows and header are damaged, if at all.
enum class Damage {
  kNone,              // ascending starts, as the format has them
  kRandomStarts,      // starts in no order at all
  kFewStarts,         // long runs of equal starts
  kFewHighHalves,     // ascending, few distinct high 64 bits (IPv6 networks of /64 and less)
  kDescending,        // starts that fall
  kSwappedRows,       // ascending, but with rows swapped here and there
  kTruncated,         // cut anywhere inside its rows
  kRowCountPastEnd,   // rowCount far beyond the rows the file holds
  kRowCountAtTop,     // rowCount 0xFFFFFFFF
  kWrappingPosition,  // indexPosition so high that row positions wrap past 2^32
  kIndexPastEnd,      // indexPosition beyond the end of the file
  kNoColumns,         // databaseColumn 0: every IPv4 row at the same position
};

struct Case {
  const char* name;
  Damage damage;
  bool ipv6;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kIndexPosition = 65;

// A 128-bit start from two 64-bit halves (an IPv4 start has high 0).
struct Start {
  uint64_t high = 0, low = 0;
  friend bool operator<(const Start& a, const Start& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  }
};

// The address text of `s` in the file's family.
std::string AddressText(const Start& s, bool ipv6) {
  char text[64];
  if (ipv6) {
    std::snprintf(text, sizeof text, "%x:%x:%x:%x:%x:%x:%x:%x", unsigned(s.high >> 48),
                  unsigned(s.high >> 32 & 0xFFFF), unsigned(s.high >> 16 & 0xFFFF),
                  unsigned(s.high & 0xFFFF), unsigned(s.low >> 48), unsigned(s.low >> 32 & 0xFFFF),
                  unsigned(s.low >> 16 & 0xFFFF), unsigned(s.low & 0xFFFF));
  } else {
    auto n = static_cast<uint32_t>(s.low);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", n >> 24, n >> 16 & 255, n >> 8 & 255, n & 255);
  }
  return text;
}

Start Plus(Start s, int delta) {
  if (delta > 0 && ++s.low == 0) ++s.high;
  if (delta < 0 && s.low-- == 0) --s.high;
  return s;
}

// A type-1 file whose row r points at the code "r<r>", damaged as `damage` says, with
// zero bytes behind it so that its size gives the index room (1% of it) for 6 to 13
// steps. `starts` gets the starts written, for the addresses to look up.
FileBytes MakeFile(Damage damage, bool ipv6, std::mt19937_64& random, std::vector<Start>* starts) {
  const uint32_t rows = 2000 + random() % 30000;
  const uint32_t rowSize = ipv6 ? 20 : 8;
  auto value = [&random, ipv6] {
    return ipv6 ? Start{random(), random()} : Start{0, random() & 0xFFFFFFFFu};
  };
  starts->assign(rows + 1, Start{});
  for (Start& s : *starts) s = value();
  switch (damage) {
    case Damage::kRandomStarts:
      break;
    case Damage::kFewStarts: {
      Start few[4] = {value(), value(), value(), value()};
      for (Start& s : *starts) s = few[random() % 4];
      std::sort(starts->begin(), starts->end());
      break;
    }
    case Damage::kFewHighHalves: {
      const uint64_t few[3] = {random(), random(), random()};
      for (Start& s : *starts) s.high = ipv6 ? few[random() % 3] : 0;
      std::sort(starts->begin(), starts->end());
      (*starts)[0] = Start{};
      break;
    }
    case Damage::kDescending:
      std::sort(starts->rbegin(), starts->rend());
      break;
    case Damage::kSwappedRows:
      std::sort(starts->begin(), starts->end());
      for (uint32_t i = 0; i < rows / 50; ++i)
        std::swap((*starts)[random() % rows], (*starts)[random() % rows]);
      break;
    default:
      std::sort(starts->begin(), starts->end());
      (*starts)[0] = Start{};
      break;
  }
  FileBytes file;
  uint32_t rowCount = rows;
  if (damage == Damage::kRowCountPastEnd) rowCount = rows * (2 + random() % 1000);
  if (damage == Damage::kRowCountAtTop) rowCount = 0xFFFFFFFFu;
  uint32_t indexPosition = kIndexPosition;
  // Rows from about the middle on wrap round to offset 64.
  if (damage == Damage::kWrappingPosition)
    indexPosition = kIndexPosition - rowSize * (rows / 2 + static_cast<uint32_t>(random() % 100));
  file.Header(1, damage == Damage::kNoColumns ? 0 : 2, rowCount, indexPosition, ipv6 ? 1 : 0);
  const size_t rowOffset = kIndexPosition - 1;
  file.Byte(rowOffset + (rows + 1) * rowSize, 0);
  for (uint32_t r = 0; r <= rows; ++r) {
    const size_t at = rowOffset + r * rowSize;
    const Start& s = (*starts)[r];
    if (ipv6) {
      file.UInt128(at, s.high, s.low);
    } else {
      file.UInt32(at, static_cast<uint32_t>(s.low));
    }
    file.UInt32(at + rowSize - 4, file.AppendText("r" + std::to_string(r)));
  }
  if (damage == Damage::kNoColumns && !ipv6) {
    // All rows read as the header's own bytes: give the address space some variety there.
    file.UInt32(rowOffset, static_cast<uint32_t>((*starts)[rows / 2].low));
  }
  static constexpr size_t kPadding[] = {0, 64 << 10, 512 << 10, 2 << 20};
  file.Byte(file.Size() + kPadding[random() % std::size(kPadding)], 0);
  if (damage == Damage::kIndexPastEnd) file.UInt32(9, static_cast<uint32_t>(file.Size() + 1000));
  if (damage == Damage::kTruncated)
    file.Truncate(rowOffset + random() % ((rows + 1) * static_cast<size_t>(rowSize)));
  return file;
}

// The addresses to look up: at, just below and just above a sample of the starts, the
// ends of the address space, and random ones.
std::vector<std::string> Addresses(const std::vector<Start>& starts, bool ipv6,
                                   std::mt19937_64& random) {
  std::vector<std::string> addresses;
  const Start top = ipv6 ? Start{~0ull, ~0ull} : Start{0, 0xFFFFFFFFu};
  for (const Start& s : {Start{}, Plus(Start{}, 1), top, Plus(top, -1)})
    addresses.push_back(AddressText(s, ipv6));
  for (int i = 0; i < 300; ++i) {
    const Start& s = starts[random() % starts.size()];
    for (int delta : {-1, 0, 1}) {
      Start near = Plus(s, delta);
      if (!ipv6) near = Start{0, near.low & 0xFFFFFFFFu};
      addresses.push_back(AddressText(near, ipv6));
    }
    Start any = ipv6 ? Start{random(), random()} : Start{0, random() & 0xFFFFFFFFu};
    addresses.push_back(AddressText(any, ipv6));
  }
  return addresses;
}

// Both records the same, field by field (or both none).
void ExpectSameRecord(const GeoRecord* expected, const GeoRecord* actual) {
  ASSERT_EQ(expected == nullptr, actual == nullptr);
  if (expected == nullptr) return;
#define QUOVARA_RECORD_FIELD(field, member, ...) EXPECT_EQ(expected->member, actual->member);
#include "geodb/RecordFields.def"
}

constexpr Case kCases[] = {
    {"Sound4", Damage::kNone, false},
    {"Sound6", Damage::kNone, true},
    {"RandomStarts4", Damage::kRandomStarts, false},
    {"RandomStarts6", Damage::kRandomStarts, true},
    {"FewStarts4", Damage::kFewStarts, false},
    {"FewStarts6", Damage::kFewStarts, true},
    {"FewHighHalves6", Damage::kFewHighHalves, true},
    {"Descending4", Damage::kDescending, false},
    {"Descending6", Damage::kDescending, true},
    {"SwappedRows4", Damage::kSwappedRows, false},
    {"SwappedRows6", Damage::kSwappedRows, true},
    {"Truncated4", Damage::kTruncated, false},
    {"Truncated6", Damage::kTruncated, true},
    {"RowCountPastEnd4", Damage::kRowCountPastEnd, false},
    {"RowCountPastEnd6", Damage::kRowCountPastEnd, true},
    {"RowCountAtTop4", Damage::kRowCountAtTop, false},
    {"RowCountAtTop6", Damage::kRowCountAtTop, true},
    {"WrappingPosition4", Damage::kWrappingPosition, false},
    {"WrappingPosition6", Damage::kWrappingPosition, true},
    {"IndexPastEnd4", Damage::kIndexPastEnd, false},
    {"IndexPastEnd6", Damage::kIndexPastEnd, true},
    {"NoColumns4", Damage::kNoColumns, false},
    {"NoColumns6", Damage::kNoColumns, true},
};

class IndexedSearchTest : public ::testing::TestWithParam<Case> {
 protected:
  TempFolder folder_;
};

TEST_P(IndexedSearchTest, FindsWhatTheSearchOverTheFileFinds) {
  const Case& c = GetParam();
  std::mt19937_64 random(14 + static_cast<uint64_t>(c.damage) * 2 + c.ipv6);
  int indexed = 0;
  constexpr int kFiles = 8;
  for (int f = 0; f < kFiles; ++f) {
    SCOPED_TRACE("file " + std::to_string(f));
    std::vector<Start> starts;
    FileBytes bytes = MakeFile(c.damage, c.ipv6, random, &starts);
    const std::string path = folder_.Write("index.bin", bytes.Bytes());
    Db withIndex(OpenDatabase(path.c_str()));
    Db plain(OpenDatabase(path.c_str()));
    ASSERT_NE(withIndex, nullptr);
    ASSERT_NE(plain, nullptr);
    DropSearchIndex(plain.get());
    ASSERT_EQ(plain->index.Levels(), 0);
    EXPECT_LE(withIndex->index.Bytes(), GeoDatabaseIndex::Budget(bytes.Size()));
    indexed += withIndex->index.Levels() >= 6;
    Record into(GeoRecord::Create(GEO_RECORD_TEXTS));
    for (const std::string& address : Addresses(starts, c.ipv6, random)) {
      SCOPED_TRACE("address " + address);
      Record expected(GetCountryShort(plain.get(), address));
      Record actual(GetCountryShort(withIndex.get(), address));
      ExpectSameRecord(expected.get(), actual.get());
      // QueryInto fills a kept record as Query makes a new one.
      Record all(GetAll(withIndex.get(), address));
      const bool found = QueryInto(withIndex.get(), address, QUERY_ALL, into.get());
      ExpectSameRecord(all.get(), found ? into.get() : nullptr);
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Most files are large enough for the index to keep several steps.
  if (c.damage != Damage::kTruncated) {
    EXPECT_GE(indexed, kFiles / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, IndexedSearchTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(GeoDatabaseIndexTest, BudgetIsOnePercentOfTheFileUpToOneMebibyte) {
  struct {
    uint64_t fileSize;
    size_t budget;
  } cases[] = {
      {0, 0}, {99, 0}, {100, 1}, {1'000'000, 10'000}, {104'857'600, 1 << 20}, {1ull << 40, 1 << 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GeoDatabaseIndex::Budget(c.fileSize), c.budget) << c.fileSize;
  }
}

// The walk leaves the search where the search's own first steps would: for a sound
// table of starts 0, 10, 20, ... the rows left hold the address's row.
TEST(GeoDatabaseIndexTest, WalkLeavesTheRowsThatHoldTheAddress) {
  for (uint32_t rows : {1u, 2u, 3u, 7u, 8u, 1000u, 4097u}) {
    for (size_t budget : {size_t{0}, size_t{8}, size_t{64}, size_t{1} << 20}) {
      GeoDatabaseIndex index;
      index.BuildIPv4(rows, budget, [](int64_t row) { return static_cast<uint32_t>(row * 10); });
      EXPECT_LE(index.Bytes(), budget);
      for (uint32_t n = 0; n < rows * 10; n += 7) {
        int64_t base = -1, count = -1;
        index.WalkIPv4(n, &base, &count);
        SCOPED_TRACE(std::to_string(rows) + " rows, budget " + std::to_string(budget) + ", n " +
                     std::to_string(n));
        EXPECT_LE(base, n / 10);
        EXPECT_LT(n / 10, base + count);
        if (budget == 0) {
          EXPECT_EQ(count, rows);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quovara
