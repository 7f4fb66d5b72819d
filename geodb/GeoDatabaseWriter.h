// GeoDatabaseWriter: builds a geolocation database file (IPv4 or IPv6, types 1 to 24).
//
// The caller adds address ranges in ascending order with their field values, then
// writes the file. The writer keeps the index rows and the text area in memory (each
// distinct text once), fills gaps between ranges with rows of "-" texts and zero
// numbers, and writes the file through a temporary file renamed into place (AtomicFile),
// so a failed write leaves the destination as it was. Used by `quovara build-db`, tests
// and benchmarks; the filter never links it. One object belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "geodb/ColumnTable.h"
#include "geodb/UInt128.h"
#include "platform/Status.h"

namespace quovara {

// The record's fields in record order (the order of GeoRecord and the query bits):
// kCountryShort, kCountryLong, kRegion, ... kUsageType.
enum class GeoField : int {
#define QUOVARA_RECORD_FIELD(field, ...) field,
#include "geodb/RecordFields.def"
};
inline constexpr int kGeoFieldCount = 0
#define QUOVARA_RECORD_FIELD(...) +1
#include "geodb/RecordFields.def"
    ;

// The type of a field's value in a range: a number where the file stores the number
// itself, else the text to store (the elevation is stored as the text given).
template <FieldPlace place>
using GeoRangeValue = std::conditional_t<place == FieldPlace::kColumn, float, std::string>;

// The values of one range, which owns its texts; GeoRecord's fields by the same names:
// countryShort (at most 2 bytes), countryLong, ... usageType. Fields the database type
// lacks are ignored.
struct GeoRangeValues {
#define QUOVARA_RECORD_FIELD(field, member, type, place, ...) \
  GeoRangeValue<FieldPlace::place> member{};
#include "geodb/RecordFields.def"
};

// What AddRange made of one range: a small code, since the import decides by it what to
// do next (kOutOfOrder starts it again sorted, kNeverFound is a warning). The file's
// writes report their failures as a Status.
enum class GeoWriteStatus {
  kOk,
  kBadType,             // database type outside 1 to 24
  kNotIPv4,             // an address above 255.255.255.255 in an IPv4 file
  kFirstAfterLast,      // the range's first address is above its last
  kOutOfOrder,          // the range starts below the previous range's start
  kOverlap,             // the range starts inside the previous range
  kTextTooLong,         // a text of more than 255 bytes
  kCountryCodeTooLong,  // a country code of more than 2 bytes
  kFileTooLarge,        // the file would not fit 32-bit positions
  kNeverFound,          // the last address alone, a range no lookup finds: left out (see AddRange)
};

// A short English description of a status, for error messages.
const char* GeoWriteStatusText(GeoWriteStatus status);

class GeoDatabaseWriter {
 public:
  // A writer for a file of `databaseType` (1 to 24; see IsValid) and address family.
  GeoDatabaseWriter(int databaseType, bool ipv6);
  ~GeoDatabaseWriter();
  GeoDatabaseWriter(const GeoDatabaseWriter&) = delete;
  GeoDatabaseWriter& operator=(const GeoDatabaseWriter&) = delete;

  // False when the database type is outside 1 to 24; such a writer accepts nothing.
  bool IsValid() const;

  // The publication date stored in the header; the year is stored as year - 2000
  // (2000 to 2255). Default: 2000-01-01 stored as 0, 1, 1.
  void SetDate(int year, int month, int day);

  // Adds the inclusive range first..last. Ranges must ascend and must not overlap;
  // a gap since the previous range becomes a row of "-" texts and zero numbers. A range
  // of the family's last address alone (255.255.255.255/32, the IPv6 all-ones address)
  // is left out with kNeverFound: a range ends where the next row starts and no row can
  // start after that address, so a lookup would never find it (and an IPv4 lookup of
  // 255.255.255.255 searches 255.255.255.254). No range may follow it.
  GeoWriteStatus AddRange(UInt128 first, UInt128 last, const GeoRangeValues& values);
  // The same for an IPv4 range given as 32-bit numbers.
  GeoWriteStatus AddRange(uint32_t first, uint32_t last, const GeoRangeValues& values);

  // Number of index rows so far (ranges plus gap rows), the header's rowCount.
  uint32_t RowCount() const;

  // The whole file's bytes. InvalidArgument for a writer of no valid type.
  Status Serialize(std::string* bytes) const;
  // Writes the file to `path` through a temporary file in the same folder, flushed to
  // the disk and renamed into place. A symbolic link is followed (the file it names is
  // replaced, the link kept); a replaced file keeps its permission bits, ACL and owner,
  // a new one gets 0666 less the umask. Anything at `path` that is not a regular file is
  // refused (InvalidArgument, as CheckDestination). On failure `path` is unchanged; the
  // IOError says why ("cannot write P: reason").
  Status Write(const std::string& path) const;
  // Writes the file's bytes to the open stream `file` (standard output) and flushes it.
  Status WriteTo(std::FILE* file) const;

  // OK when Write may write to `path` (nothing there, or a regular file, a symbolic link
  // followed), else InvalidArgument naming what is there ("cannot write P: it is a
  // folder, not a regular file; nothing was changed").
  static Status CheckDestination(const std::string& path);

  // The column that holds `field` in files of `databaseType`, or 0 when there is none.
  static int Column(int databaseType, GeoField field);
  // The number of columns of a row (the range start counted as column 1).
  static int ColumnCount(int databaseType);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quovara
