// Fuzz target: the database reader on a file of any bytes and an address text of any
// bytes. The reader's lookup is compared with the plain binary search over the same bytes
// (the middle row probed, its start and the next start read at every step), on both the
// mapped and the positional-read path.
//
// Input: one flag byte, the address text up to a line feed, then the file's bytes.
#include <cstring>
#include <string>

#include "fuzz/FuzzInput.h"
#include "geodb/AddressText.h"
#include "geodb/GeoDatabase.h"
#include "geodb/GeoDatabaseInternal.h"

namespace quovara::fuzz {
namespace {

// Rows up to this many are checked for ascending starts, which the plain search needs.
constexpr uint32_t kCheckedRows = 4096;

uint32_t RowSize(const GeoDatabase& db) {
  return db.ipVersion == 1 ? db.databaseColumn * 4u + 12u : db.databaseColumn * 4u;
}

// The range start of `row` as the search reads it (32-bit positions, wrapping).
UInt128 Start(const GeoDatabase& db, int64_t row) {
  const uint32_t position = db.indexPosition + static_cast<uint32_t>(row) * RowSize(db);
  if (db.ipVersion == 1) return ReadUInt128(&db, position);
  return UInt128{0, ReadUInt32(&db, position)};
}

// The plain binary search over rows 0 to rowCount (both inclusive): the row whose range
// holds n, or -1.
int64_t PlainRow(const GeoDatabase& db, const UInt128& n) {
  int64_t low = 0, high = db.rowCount;
  while (low <= high) {
    const int64_t mid = (low + high) / 2;
    const UInt128 start = Start(db, mid), next = Start(db, mid + 1);
    if (start <= n && n < next) return mid;
    if (n < start) {
      if (mid == 0) break;
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return -1;
}

// True when the starts of rows 0 to rowCount ascend (each above the one before).
bool StartsAscend(const GeoDatabase& db) {
  for (int64_t row = 0; row < db.rowCount; ++row)
    if (!(Start(db, row) < Start(db, row + 1))) return false;
  return true;
}

bool SameNumber(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameNumber(GeoText a, GeoText b) { return a == b; }

bool SameRecord(const GeoRecord* a, const GeoRecord* b) {
  if (a == nullptr || b == nullptr) return a == b;
#define QUOVARA_RECORD_FIELD(field, member, ...) \
  if (!SameNumber(a->member, b->member)) return false;
#include "geodb/RecordFields.def"
  return true;
}

struct Record {
  GeoRecord* record;
  explicit Record(GeoRecord* r) : record(r) {}
  ~Record() { FreeRecord(record); }
};

void Check(std::string_view address, std::string_view file, bool query) {
  MemoryFile memory(file);
  if (memory.Path().empty()) return;
  GeoDatabase* mapped = nullptr;
  if (!MapDatabase(memory.Path().c_str(), &mapped).ok()) Fail("a memory file did not open");
  // The same file opened again on the positional-read path: the database keeps all that
  // MapDatabase read from the file, and its file is reopened without a map.
  GeoDatabase* positional = nullptr;
  if (!MapDatabase(memory.Path().c_str(), &positional).ok() ||
      !positional->file.Open(memory.Path().c_str(), false) || positional->file.IsMapped())
    Fail("no positional open");

  Record all(GetAll(mapped, address));
  Record allPositional(GetAll(positional, address));
  if (!SameRecord(all.record, allPositional.record)) Fail("mapped and positional reads differ");
  if (query) {
    Record city(GetCity(mapped, address));
    Record cityPositional(GetCity(positional, address));
    if (!SameRecord(city.record, cityPositional.record)) Fail("single-field lookups differ");
    if ((city.record == nullptr) != (all.record == nullptr)) Fail("GetCity and GetAll disagree");
  }

  // The plain search, where the format's rule (ascending starts) holds.
  const bool ipv6 = mapped->ipVersion == 1;
  UInt128 n;
  bool valid;
  if (ipv6) {
    valid = IsValidIPv6(address);
    if (valid) n = IPv6ToNumber(address);
  } else {
    uint32_t v4 = 0;
    valid = ParseIPv4(address, &v4);
    if (v4 == 0xFFFFFFFFu) v4 = 0xFFFFFFFEu;
    n = UInt128{0, v4};
  }
  if (valid && mapped->rowCount <= kCheckedRows && StartsAscend(*mapped)) {
    const int64_t row = n < Start(*mapped, mapped->rowCount) ? PlainRow(*mapped, n) : -1;
    Record expected(row < 0 ? nullptr : GeoRecord::Create(GEO_RECORD_TEXTS));
    if (row >= 0) DecodeRecord(mapped, static_cast<uint32_t>(row), QUERY_ALL, expected.record);
    if (!SameRecord(all.record, expected.record)) Fail("the lookup differs from the plain search");
  }
  CloseDatabase(positional);
  CloseDatabase(mapped);
}

}  // namespace
}  // namespace quovara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quovara::fuzz::ByteReader in(data, size);
  const uint8_t flags = in.Byte();
  const std::string address(in.Until('\n'));
  quovara::fuzz::Check(address, in.Rest(), (flags & 1) != 0);
  return 0;
}
