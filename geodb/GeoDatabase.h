// GeoDatabase: one open geolocation database file and the lookups on it.
//
// OpenDatabase maps the file read-only, reads its header and keeps the range starts that
// the search probes in its first steps (GeoDatabaseIndex, at most 1 MiB); every lookup
// then walks those and searches the rest of the file's index in place, and builds a new
// GeoRecord, which the caller releases with FreeRecord (or fills the caller's own
// record: QueryInto); CloseDatabase releases the file. The file is served from memory
// (or by positional reads) without a shared file position and nothing changes between
// lookups, so lookups on one GeoDatabase may run on any number of threads at once;
// OpenDatabase and CloseDatabase belong to the owner while no lookup runs.
//
// A database file comes from outside and is not trusted: OpenDatabase opens a file of
// any content, as the filter does, and no header value, pointer, length byte or
// truncation makes a lookup read outside the file; OpenValidDatabase, for the tools, also
// refuses a file whose header cannot describe it (geodb/HeaderCheck.h). Bytes that cannot
// be read are zero. Address texts are std::string_view: any length and any bytes, zero
// bytes included (a const char* converts, up to its terminating zero); they are checked,
// never trusted.
#pragma once

#include <cstdint>
#include <string_view>

#include "geodb/GeoDatabaseIndex.h"
#include "geodb/GeoRecord.h"
#include "platform/MappedFile.h"
#include "platform/Status.h"

namespace quovara {

// The message OpenDatabase writes to standard output when the file cannot be opened,
// with the path in place of %s.
inline constexpr const char OPEN_FAILURE_MESSAGE[] =
    "Quovara library error in opening database %s.\n";

struct GeoDatabase {
  MappedFile file;
  uint8_t databaseType = 0;    // header offset 0: selects the column layout (1 to 24)
  uint8_t databaseColumn = 0;  // header offset 1: columns per row, the range start included
  uint8_t databaseDay = 0;     // header offset 4
  uint8_t databaseMonth = 0;   // header offset 3
  uint8_t databaseYear = 0;    // header offset 2
  uint32_t rowCount = 0;       // header offset 5: number of ranges
  uint32_t indexPosition = 0;  // header offset 9: 1-based position of row 0
  uint32_t ipVersion = 0;      // header offset 13: 1 for IPv6 rows, anything else IPv4
  GeoDatabaseIndex index;      // the search's first steps, read at open
};

// Opens the database file and reads its header, whatever the file holds; none, with the
// message above on standard output, when the file cannot be opened. *why (when given)
// becomes OK or the IOError ("cannot open the database "P": reason"), for the caller's own
// report. The filter's open.
GeoDatabase* OpenDatabase(const char* path, Status* why = nullptr);

// Opens the database file for a caller that reports failures itself (a tool whose
// standard output carries its results): OK with *db set, or none in *db and the IOError
// of OpenDatabase, or Corruption ("the database "P" is not a database file: why") when
// the header cannot describe the file (CheckHeader). Writes nothing.
Status OpenValidDatabase(const char* path, GeoDatabase** db);

// The query bits of the fields that files of `type` hold; 0 for a type outside 1 to 24.
uint32_t TypeFields(uint8_t type);

// Closes the file and releases the object; does nothing with none.
void CloseDatabase(GeoDatabase* db);

// The lookup with `mask`, dispatched on the file: LookupIPv6 when ipVersion is 1,
// else LookupIPv4. Returns a record for an invalid address text (invalid-address texts)
// or for an address that a range holds; none for a valid address that no range holds.
GeoRecord* Query(GeoDatabase* db, std::string_view address, uint32_t mask);

// Query with QUERY_ALL: every field the file's type has.
GeoRecord* GetAll(GeoDatabase* db, std::string_view address);

// Query with one field's bit: a whole record in which only that field is read and every
// other field holds UNAVAILABLE_TEXT or 0. One per field in record order:
// GetCountryShort, GetCountryLong, GetRegion, ... GetUsageType (geodb/RecordFields.def).
#define QUOVARA_RECORD_FIELD(field, member, type, place, mask, bit, lookup, ...) \
  GeoRecord* lookup(GeoDatabase* db, std::string_view address);
#include "geodb/RecordFields.def"

// Query into `record`, which Create(GEO_RECORD_TEXTS) made and which the caller keeps for
// many lookups: true with the record filled (also for an invalid address text), false
// where Query returns none (the record's fields are then unchanged or not read).
bool QueryInto(GeoDatabase* db, std::string_view address, uint32_t mask, GeoRecord* record);

// The IPv4 lookup: the address checked and converted as inet_addr converts it
// (ParseIPv4), searched among rows 0 to rowCount - 1 (the closing row only ends the last
// range).
GeoRecord* LookupIPv4(GeoDatabase* db, std::string_view address, uint32_t mask);

// The IPv6 lookup, with the same contract as LookupIPv4.
GeoRecord* LookupIPv6(GeoDatabase* db, std::string_view address, uint32_t mask);

}  // namespace quovara
