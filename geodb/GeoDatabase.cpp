// GeoDatabase: opening a database file, the IPv4 and IPv6 searches, row decoding and the
// low-level reads. All reads go through the file's MappedFile, which never reads outside
// the file and gives zero bytes past its end; position arithmetic is 32-bit and wraps, as
// the format's positions are 32-bit values.
#include "geodb/GeoDatabase.h"

#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "geodb/AddressText.h"
#include "geodb/ColumnTable.h"
#include "geodb/GeoDatabaseInternal.h"
#include "geodb/HeaderCheck.h"

namespace quovara {
namespace {

// What a record field holds and how its column is read.
enum class FieldKind : uint8_t { kText, kCountryName, kNumber, kElevation };

struct FieldReader {
  uint32_t bit;
  ColumnField column;
  FieldKind kind;
  GeoText GeoRecord::*text;
  float GeoRecord::*number;
};

// The reader of a field: how it is read follows from its member's type and its place.
constexpr FieldReader Reader(uint32_t bit, ColumnField column, FieldPlace place,
                             GeoText GeoRecord::*text) {
  FieldKind kind = place == FieldPlace::kCountryName ? FieldKind::kCountryName : FieldKind::kText;
  return {bit, column, kind, text, nullptr};
}
constexpr FieldReader Reader(uint32_t bit, ColumnField column, FieldPlace place,
                             float GeoRecord::*number) {
  FieldKind kind = place == FieldPlace::kColumn ? FieldKind::kNumber : FieldKind::kElevation;
  return {bit, column, kind, nullptr, number};
}

// The record's 20 fields in record order.
constexpr FieldReader FIELD_READERS[] = {
#define QUOVARA_RECORD_FIELD(field, member, type, place, mask, bit, lookup, header, tool, row) \
  Reader(mask, row, FieldPlace::place, &GeoRecord::member),
#include "geodb/RecordFields.def"
};

// Field f of FIELD_READERS has query bit 1 << f, so a bit's position finds its field.
static_assert([] {
  for (size_t f = 0; f < std::size(FIELD_READERS); ++f) {
    if (FIELD_READERS[f].bit != 1u << f) return false;
  }
  return (1u << std::size(FIELD_READERS)) - 1 == QUERY_ALL;
}());

// The query bits of the fields that files of each type 0 to 24 hold.
constexpr std::array<uint32_t, DATABASE_TYPE_COUNT + 1> TYPE_FIELDS = [] {
  std::array<uint32_t, DATABASE_TYPE_COUNT + 1> fields{};
  for (int type = 0; type <= DATABASE_TYPE_COUNT; ++type) {
    for (const FieldReader& field : FIELD_READERS) {
      if (FieldColumn(field.column, static_cast<uint8_t>(type)) != 0) fields[type] |= field.bit;
    }
  }
  return fields;
}();

// The query bits of the text fields.
constexpr uint32_t TEXT_FIELDS = [] {
  uint32_t fields = 0;
  for (const FieldReader& field : FIELD_READERS) {
    if (field.text != nullptr) fields |= field.bit;
  }
  return fields;
}();

// The query bits of `mask` whose fields a file of `type` holds: those a decoding reads.
uint32_t FieldsRead(uint8_t type, uint32_t mask) {
  return type <= DATABASE_TYPE_COUNT ? mask & TYPE_FIELDS[type] : 0;
}

// The field of the lowest bit set in `bits` (not 0).
const FieldReader& LowestField(uint32_t bits) { return FIELD_READERS[std::countr_zero(bits)]; }

// The byte offset of the 1-based `position`; position 0 wraps to the top of the 32-bit
// range, past the end of any file that 32-bit positions can address.
uint64_t OffsetOf(uint32_t position) { return static_cast<uint32_t>(position - 1u); }

// The 32-bit little-endian value of the 4 bytes at `bytes`.
uint32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t LoadUInt32(const MappedFile& file, uint64_t offset) {
  unsigned char bytes[4];
  file.Read(offset, bytes, sizeof bytes);
  return LittleEndian32(bytes);
}

// The single-precision number whose little-endian bit pattern `bits` holds.
float FloatFromBits(uint32_t bits) {
  float value;
  static_assert(sizeof value == sizeof bits);
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint8_t LoadByte(const MappedFile& file, uint64_t offset) {
  unsigned char byte;
  file.Read(offset, &byte, 1);
  return byte;
}

bool IsIPv6File(const GeoDatabase* db) { return db->ipVersion == 1; }

// The bytes a range start has beyond a column's 4: 12 for the wider IPv6 start, else 0.
uint32_t StartWidening(const GeoDatabase* db) { return IsIPv6File(db) ? 12u : 0u; }

// Bytes per index row: 4 per column, plus the wider IPv6 range start's.
uint32_t RowSize(const GeoDatabase* db) { return db->databaseColumn * 4u + StartWidening(db); }

// The 1-based position of row `row` (32-bit, wrapping).
uint32_t RowPosition(const GeoDatabase* db, uint32_t row) {
  return db->indexPosition + row * RowSize(db);
}

// The 1-based position of column `column` (2 or more) of row `row`.
uint32_t ColumnPosition(const GeoDatabase* db, uint32_t row, uint32_t column) {
  return RowPosition(db, row) + StartWidening(db) + 4u * (column - 1u);
}

// The leading decimal number of `text` as atof reads it in the C locale: blanks, sign,
// digits, fraction, exponent; 0 without digits. A value outside the single-precision
// range is 0 too. Independent of the process's locale. A number of at most 15 digits and
// no exponent (nearly every elevation) is its digits as an integer divided by the power
// of ten of its fraction: both are exact doubles and the division rounds once, so that is
// the double from_chars reads, for a fraction of the cost.
float DecimalValue(std::string_view text) {
  size_t i = 0;
  auto at = [&text](size_t k) { return k < text.size() ? text[k] : '\0'; };
  auto isDigit = [&at](size_t k) { return at(k) >= '0' && at(k) <= '9'; };
  while (std::isspace(static_cast<unsigned char>(at(i)))) ++i;
  bool negative = at(i) == '-';
  if (at(i) == '+' || at(i) == '-') ++i;
  size_t begin = i;
  size_t digits = 0;
  size_t fraction = 0;
  uint64_t mantissa = 0;
  for (; isDigit(i); ++i, ++digits) mantissa = mantissa * 10 + static_cast<uint64_t>(at(i) - '0');
  if (at(i) == '.') {
    for (++i; isDigit(i); ++i, ++digits, ++fraction)
      mantissa = mantissa * 10 + static_cast<uint64_t>(at(i) - '0');
  }
  if (digits == 0) return 0;
  bool exponent = false;
  if (at(i) == 'e' || at(i) == 'E') {
    size_t e = i + 1;
    if (at(e) == '+' || at(e) == '-') ++e;
    if (isDigit(e)) {
      while (isDigit(e)) ++e;
      i = e;
      exponent = true;
    }
  }
  double value = 0;
  if (!exponent && digits <= 15) {
    constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    value = static_cast<double>(mantissa) / kPowers[fraction];
  } else {
    auto [end, error] = std::from_chars(text.data() + begin, text.data() + i, value);
    if (error != std::errc() || end != text.data() + i) return 0;
  }
  if (std::fabs(value) > std::numeric_limits<float>::max()) return 0;
  return static_cast<float>(negative ? -value : value);
}

// The text offset that `field`'s column value `word` leads to.
uint32_t TextOffset(const FieldReader& field, uint32_t word) {
  // The name stands 3 bytes behind the pointer, whatever the code's length byte says.
  return field.kind == FieldKind::kCountryName ? word + 3u : word;
}

// The bytes from a text's length byte to the end of its last whole block at its longest.
constexpr size_t kBlockedTextBytes =
    1 + (GEO_TEXT_MAX + GEO_TEXT_BLOCK - 1) / GEO_TEXT_BLOCK * GEO_TEXT_BLOCK;

// The text at `offset`, as ReadText reads it, copied into the record's own storage. Where
// the file holds the longest text's blocks behind the offset (nearly always), the text is
// copied in whole blocks of fixed size, which is much cheaper than an exact copy of a few
// bytes; the bytes past its end are overwritten by the next text.
GeoText StoreText(const GeoDatabase* db, uint32_t offset, GeoRecord* record) {
  const unsigned char* bytes = db->file.View(offset, kBlockedTextBytes);
  uint8_t length = bytes != nullptr ? bytes[0] : LoadByte(db->file, offset);
  char* space = record->TextSpace(length);
  if (space == nullptr) return {};  // never: a decoding stores each text field once
  if (bytes != nullptr) {
    for (size_t done = 0; done < length; done += GEO_TEXT_BLOCK) {
      std::memcpy(space + done, bytes + 1 + done, GEO_TEXT_BLOCK);
    }
  } else if (length > 0) {
    db->file.Read(static_cast<uint64_t>(offset) + 1, space, length);
  }
  return GeoText(space, length);
}

// The elevation whose text is at `offset`: its decimal value.
float ElevationAt(const GeoDatabase* db, uint32_t offset) {
  uint8_t length = LoadByte(db->file, offset);
  const unsigned char* bytes = db->file.View(static_cast<uint64_t>(offset) + 1, length);
  if (bytes != nullptr)
    return DecimalValue(std::string_view(reinterpret_cast<const char*>(bytes), length));
  char text[GEO_TEXT_MAX];
  if (length > 0) db->file.Read(static_cast<uint64_t>(offset) + 1, text, length);
  return DecimalValue(std::string_view(text, length));
}

// Fills `field` of `record` from its column value `word` (the value itself for a number,
// else a text pointer).
void FillField(const GeoDatabase* db, const FieldReader& field, uint32_t word, GeoRecord* record) {
  switch (field.kind) {
    case FieldKind::kText:
    case FieldKind::kCountryName:
      record->*field.text = StoreText(db, TextOffset(field, word), record);
      break;
    case FieldKind::kNumber:
      record->*field.number = FloatFromBits(word);
      break;
    case FieldKind::kElevation:
      record->*field.number = ElevationAt(db, word);
      break;
  }
}

// The highest column of each type 0 to 24: the part of a row that a decoding reads.
constexpr std::array<uint8_t, DATABASE_TYPE_COUNT + 1> HIGHEST_COLUMNS = [] {
  std::array<uint8_t, DATABASE_TYPE_COUNT + 1> highest{};
  for (int type = 0; type <= DATABASE_TYPE_COUNT; ++type)
    highest[type] = HighestColumn(static_cast<uint8_t>(type));
  return highest;
}();

// The bytes of row `row` from its range start to the end of its type's highest column,
// straight from the map, where they lie inside it and their 32-bit positions do not wrap
// (a column's bytes are then at its column position); else none, and the columns are
// read one by one.
const unsigned char* RowView(const GeoDatabase* db, uint32_t row) {
  const uint8_t type = db->databaseType <= DATABASE_TYPE_COUNT ? db->databaseType : 0;
  const uint64_t span = 4u * HIGHEST_COLUMNS[type] + StartWidening(db);
  const uint32_t position = RowPosition(db, row);
  if (position == 0 || position + span - 1 > 0xFFFFFFFFu) return nullptr;
  // A span is at most the 4 bytes of 255 columns and a start's widening: a size_t of
  // 32-bit builds too.
  return db->file.View(OffsetOf(position), static_cast<size_t>(span));
}

// The processor's cache line, the unit in which memory is loaded.
constexpr uint64_t kCacheLine = 64;

// LoadUInt32 kept out of the search's loops, which it would make too large to inline.
[[gnu::noinline]] uint32_t LoadUInt32OutOfLine(const MappedFile& file, uint64_t offset) {
  return LoadUInt32(file, offset);
}

// The range start of an IPv4 row at the 1-based `position`: straight from the map where it
// lies inside it (the common case, kept inline), through the zero-filling read elsewhere.
inline uint32_t StartIPv4(const MappedFile& file, uint32_t position) {
  uint64_t offset = OffsetOf(position);
  const unsigned char* bytes = file.View(offset, 4);
  return bytes != nullptr ? LittleEndian32(bytes) : LoadUInt32OutOfLine(file, offset);
}

// The range start of an IPv6 row at the 1-based `position`.
UInt128 StartIPv6(const MappedFile& file, uint32_t position) {
  uint64_t offset = OffsetOf(position);
  const unsigned char* bytes = file.View(offset, 16);
  if (bytes != nullptr) return UInt128::FromLittleEndian(bytes);
  unsigned char copy[16];
  file.Read(offset, copy, sizeof copy);
  return UInt128::FromLittleEndian(copy);
}

// The rows left that the search loads all at once before its steps.
constexpr int64_t kNearRows = 32;

// The row among 0 to rowCount - 1 whose range holds `n` (start(row) <= n < start(row + 1)),
// or -1. The closing row (rowCount) only ends the last range. `readStart` reads the range
// start (`Number`, kWidth bytes) at a 1-based position; the search goes on from the rows
// base to base + count - 1, where the index's walk (or nothing: row 0 and rowCount)
// leaves it.
//
// The search finds the last row among 0 to rowCount - 1 whose start is not above n, one
// read per step, then checks that the next row's start is above n. Where the starts
// ascend, as the format has them, that is the one row that holds n, the row the plain
// binary search (middle row probed, start and next start read at every step) stops at.
// On a damaged file whose starts do not ascend it is still a row that holds n, or none;
// every step halves the rows left, so the search always ends.
//
// On a large file the last steps miss the caches, and a step's read cannot start before
// the step before it has compared. So each step first starts loading the rows that the
// step after the next one may probe, one for each way the two comparisons before it can
// go: the reads of the next two steps are then always under way. Once few rows are left,
// all their starts are loaded at once instead.
template <typename Number, size_t kWidth, typename ReadStart>
int64_t FindRow(const GeoDatabase* db, const Number& n, ReadStart readStart, int64_t base,
                int64_t count) {
  const MappedFile& file = db->file;
  const uint32_t indexPosition = db->indexPosition;
  const uint32_t rowSize = RowSize(db);
  // 32-bit, wrapping, as every position of the format.
  auto position = [indexPosition, rowSize](int64_t row) {
    return indexPosition + static_cast<uint32_t>(row) * rowSize;
  };
  // Loads `row`'s start: its first byte's cache line, and the next line too where the
  // start runs into it.
  auto prefetch = [&file, &position](int64_t row) {
    uint64_t offset = OffsetOf(position(row));
    file.Prefetch(offset);
    if ((offset % kCacheLine) + kWidth > kCacheLine) file.Prefetch(offset + kWidth - 1);
  };
  // Loads the starts of rows `first` to `last`: where rows are no wider than a line,
  // every line from the first start to the last holds a start, so those lines are loaded,
  // each once; else each row's start.
  auto prefetchRows = [&](int64_t first, int64_t last) {
    const uint64_t begin = OffsetOf(position(first));
    const uint64_t end = OffsetOf(position(last)) + kWidth - 1;
    if (rowSize <= kCacheLine && begin <= end && end - begin <= (kNearRows + 2) * kCacheLine) {
      for (uint64_t line = begin / kCacheLine; line <= end / kCacheLine; ++line)
        file.Prefetch(line * kCacheLine);
      return;
    }
    for (int64_t row = first; row <= last; ++row) prefetch(row);
  };
  // One step: the rows base to base + count - 1 are left; start(base) <= n unless base
  // is 0.
  auto step = [&] {
    const int64_t half = count >> 1;
    if (!(n < readStart(position(base + half)))) base += half;
    count -= half;
  };
  if (db->rowCount == 0) return -1;
  while (count > kNearRows) {
    int64_t half = count >> 1;
    // This step probes base + half. The next one probes base + nextHalf or
    // base + half + nextHalf, the one after that one of four rows afterHalf further on.
    int64_t nextHalf = (count - half) >> 1;
    int64_t afterHalf = (count - half - nextHalf) >> 1;
    prefetch(base + afterHalf);
    prefetch(base + nextHalf + afterHalf);
    prefetch(base + half + afterHalf);
    prefetch(base + half + nextHalf + afterHalf);
    step();
  }
  // Where few rows are left (after the index's walk, or the steps above), all their starts
  // and the closing one are loaded at once: the last steps then wait for one load, not
  // one each.
  if (count > 1) prefetchRows(base, base + count);
  while (count > 1) step();
  if (n < readStart(position(base))) return -1;         // below row 0's start
  if (!(n < readStart(position(base + 1)))) return -1;  // at or past the closing start
  return base;
}

// The position of row `row`'s start for the index's reads at open.
uint32_t StartPosition(const GeoDatabase* db, int64_t row) {
  return db->indexPosition + static_cast<uint32_t>(row) * RowSize(db);
}

// Reads the starts of the search's first steps into the index, within its budget.
void BuildSearchIndex(GeoDatabase* db) {
  const size_t budget = GeoDatabaseIndex::Budget(db->file.Size());
  if (IsIPv6File(db)) {
    db->index.BuildIPv6(db->rowCount, budget,
                        [db](int64_t row) { return StartIPv6(db->file, StartPosition(db, row)); });
  } else {
    db->index.BuildIPv4(db->rowCount, budget,
                        [db](int64_t row) { return StartIPv4(db->file, StartPosition(db, row)); });
  }
}

// What an address text finds: not a valid address, no range, or a range's row.
enum class Found { kInvalid, kNone, kRow };

// The row whose range holds the IPv4 `address`, as LookupIPv4 searches it.
Found FindIPv4(const GeoDatabase* db, std::string_view address, uint32_t* row) {
  uint32_t n;
  if (!ParseIPv4(address, &n)) return Found::kInvalid;
  if (n == 0xFFFFFFFFu) n = 0xFFFFFFFEu;  // searched as 255.255.255.254
  int64_t base = 0;
  int64_t count = db->rowCount;
  if (db->index.Levels() > 0) db->index.WalkIPv4(n, &base, &count);
  const MappedFile& file = db->file;
  int64_t found = FindRow<uint32_t, 4>(
      db, n, [&file](uint32_t position) { return StartIPv4(file, position); }, base, count);
  if (found < 0) return Found::kNone;
  *row = static_cast<uint32_t>(found);
  return Found::kRow;
}

// The row whose range holds the IPv6 `address`, as LookupIPv6 searches it.
Found FindIPv6(const GeoDatabase* db, std::string_view address, uint32_t* row) {
  UInt128 n;
  if (!ParseIPv6(address, &n)) return Found::kInvalid;
  int64_t base = 0;
  int64_t count = db->rowCount;
  if (db->index.Levels() > 0) db->index.WalkIPv6(n, &base, &count);
  const MappedFile& file = db->file;
  int64_t found = FindRow<UInt128, 16>(
      db, n, [&file](uint32_t position) { return StartIPv6(file, position); }, base, count);
  if (found < 0) return Found::kNone;
  *row = static_cast<uint32_t>(found);
  return Found::kRow;
}

// A field that is not read: `text` in a text field, 0 in a number.
void SetUnread(GeoText* field, std::string_view text) { *field = text; }
void SetUnread(float* field, std::string_view) { *field = 0; }

// Sets all 17 texts of `record` to `text` and its three numbers to 0, field by field,
// which is several times cheaper than a walk over the field table.
void SetAllFields(GeoRecord* record, std::string_view text) {
#define QUOVARA_RECORD_FIELD(field, member, ...) SetUnread(&record->member, text);
#include "geodb/RecordFields.def"
}

// A record for an address text that is not valid: `text` in every text field.
GeoRecord* InvalidAddressRecord(std::string_view text) {
  GeoRecord* record = GeoRecord::Create(0);
  SetAllFields(record, text);
  return record;
}

GeoRecord* DecodedRecord(const GeoDatabase* db, uint32_t row, uint32_t mask) {
  uint32_t texts = FieldsRead(db->databaseType, mask) & TEXT_FIELDS;
  GeoRecord* record = GeoRecord::Create(std::popcount(texts));
  DecodeRecord(db, row, mask, record);
  return record;
}

// Reads the header with one read per value; nothing is checked.
void ReadHeader(GeoDatabase* db) {
  db->databaseType = LoadByte(db->file, 0);
  db->databaseColumn = LoadByte(db->file, 1);
  db->databaseYear = LoadByte(db->file, 2);
  db->databaseMonth = LoadByte(db->file, 3);
  db->databaseDay = LoadByte(db->file, 4);
  db->rowCount = LoadUInt32(db->file, 5);
  db->indexPosition = LoadUInt32(db->file, 9);
  db->ipVersion = LoadUInt32(db->file, 13);
}

}  // namespace

uint32_t TypeFields(uint8_t type) { return FieldsRead(type, QUERY_ALL); }

Status MapDatabase(const char* path, GeoDatabase** db) {
  *db = nullptr;
  if (path == nullptr) path = "";
  auto opened = std::make_unique<GeoDatabase>();
  if (!opened->file.Open(path)) {
    const int error = errno;
    return Status::SystemError("cannot open the database \"" + std::string(path) + "\"", error);
  }
  ReadHeader(opened.get());
  BuildSearchIndex(opened.get());
  *db = opened.release();
  return Status::OK();
}

GeoDatabase* OpenDatabase(const char* path, Status* why) {
  GeoDatabase* db = nullptr;
  Status status = MapDatabase(path, &db);
  if (!status.ok()) {
    std::printf(OPEN_FAILURE_MESSAGE, path != nullptr ? path : "");
    std::fflush(stdout);
  }
  if (why != nullptr) *why = std::move(status);
  return db;
}

Status OpenValidDatabase(const char* path, GeoDatabase** db) {
  Status status = MapDatabase(path, db);
  if (status.ok()) status = CheckHeader(**db, path);
  if (!status.ok()) {
    CloseDatabase(*db);
    *db = nullptr;
  }
  return status;
}

void CloseDatabase(GeoDatabase* db) { delete db; }

GeoRecord* Query(GeoDatabase* db, std::string_view address, uint32_t mask) {
  if (db == nullptr) return nullptr;
  return IsIPv6File(db) ? LookupIPv6(db, address, mask) : LookupIPv4(db, address, mask);
}

GeoRecord* GetAll(GeoDatabase* db, std::string_view a) { return Query(db, a, QUERY_ALL); }
#define QUOVARA_RECORD_FIELD(field, member, type, place, mask, bit, lookup, ...) \
  GeoRecord* lookup(GeoDatabase* db, std::string_view a) { return Query(db, a, mask); }
#include "geodb/RecordFields.def"

GeoRecord* LookupIPv4(GeoDatabase* db, std::string_view address, uint32_t mask) {
  if (db == nullptr) return nullptr;
  uint32_t row = 0;
  switch (FindIPv4(db, address, &row)) {
    case Found::kInvalid:
      return InvalidAddressRecord(INVALID_IPV4_TEXT);
    case Found::kNone:
      return nullptr;
    case Found::kRow:
      break;
  }
  return DecodedRecord(db, row, mask);
}

GeoRecord* LookupIPv6(GeoDatabase* db, std::string_view address, uint32_t mask) {
  if (db == nullptr) return nullptr;
  uint32_t row = 0;
  switch (FindIPv6(db, address, &row)) {
    case Found::kInvalid:
      return InvalidAddressRecord(INVALID_IPV6_TEXT);
    case Found::kNone:
      return nullptr;
    case Found::kRow:
      break;
  }
  return DecodedRecord(db, row, mask);
}

bool QueryInto(GeoDatabase* db, std::string_view address, uint32_t mask, GeoRecord* record) {
  if (db == nullptr || record == nullptr) return false;
  const bool ipv6 = IsIPv6File(db);
  uint32_t row = 0;
  switch (ipv6 ? FindIPv6(db, address, &row) : FindIPv4(db, address, &row)) {
    case Found::kInvalid:
      record->ClearStorage();
      SetAllFields(record, ipv6 ? INVALID_IPV6_TEXT : INVALID_IPV4_TEXT);
      return true;
    case Found::kNone:
      return false;
    case Found::kRow:
      break;
  }
  DecodeRecord(db, row, mask, record);
  return true;
}

void DropSearchIndex(GeoDatabase* db) {
  if (db != nullptr) db->index.Clear();
}

// Every field is first set as not read; then the fields read go in two passes: first
// their column values (and a prefetch of each text they point at), then the texts, so
// that the texts' memory accesses overlap instead of queueing. Only the fields of set
// bits are visited.
void DecodeRecord(const GeoDatabase* db, uint32_t row, uint32_t mask, GeoRecord* record) {
  const uint32_t read = FieldsRead(db->databaseType, mask);
  record->ClearStorage();
  SetAllFields(record, UNAVAILABLE_TEXT);
  uint32_t words[std::size(FIELD_READERS)];
  const unsigned char* bytes = RowView(db, row);
  const uint32_t wider = StartWidening(db);
  for (uint32_t rest = read; rest != 0; rest &= rest - 1) {
    const FieldReader& field = LowestField(rest);
    uint32_t column = FieldColumn(field.column, db->databaseType);
    uint32_t word = bytes != nullptr ? LittleEndian32(bytes + wider + 4u * (column - 1u))
                                     : ReadUInt32(db, ColumnPosition(db, row, column));
    words[std::countr_zero(rest)] = word;
    if (field.kind != FieldKind::kNumber) db->file.Prefetch(TextOffset(field, word));
  }
  for (uint32_t rest = read; rest != 0; rest &= rest - 1) {
    FillField(db, LowestField(rest), words[std::countr_zero(rest)], record);
  }
}

uint32_t ReadUInt32(const GeoDatabase* db, uint32_t position) {
  return LoadUInt32(db->file, OffsetOf(position));
}

float ReadFloat(const GeoDatabase* db, uint32_t position) {
  return FloatFromBits(LoadUInt32(db->file, OffsetOf(position)));
}

std::string ReadText(const GeoDatabase* db, uint32_t offset) {
  uint8_t length = LoadByte(db->file, offset);
  std::string text(length, '\0');
  if (length > 0) db->file.Read(static_cast<uint64_t>(offset) + 1, text.data(), length);
  return text;
}

UInt128 ReadUInt128(const GeoDatabase* db, uint32_t position) {
  unsigned char bytes[16];
  db->file.Read(OffsetOf(position), bytes, sizeof bytes);
  return UInt128::FromLittleEndian(bytes);
}

}  // namespace quovara
