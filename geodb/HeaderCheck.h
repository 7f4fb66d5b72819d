// HeaderCheck: whether the header of an open database file can describe that file, and
// how many columns a file's type uses (the fields it holds: TypeFields, GeoDatabase.h).
//
// The reader opens a file of any content and never reads outside it, so a file that is
// no database at all (a text, a truncated download, another format) opens and answers
// every lookup with nothing or with nonsense. CheckHeader tells such a file from one whose
// header values fit: a type of 1 to 24, enough columns for the type, an index that starts
// behind the 17-byte header and whose rows, and the range start of the closing row, lie
// inside the file. It does not read the rows. The filter reports a misfit at start-up;
// the tools refuse such a file (OpenValidDatabase).
//
// Stateless; any thread may call, as for the lookups.
#pragma once

#include <cstdint>
#include <string_view>

#include "geodb/GeoDatabase.h"
#include "platform/Status.h"

namespace quovara {

// The bytes of the header that the reader reads.
inline constexpr uint32_t kDatabaseHeaderSize = 17;

// The highest column that files of `type` use (the range start is column 1); 0 for a
// type outside 1 to 24.
int TypeColumns(uint8_t type);

// OK when the header of `db`, opened from `path`, fits its file. Otherwise Corruption:
// "the database "P" is not a database file: " and which value does not fit and why
// ("database type 0 is not one of 1 to 24").
Status CheckHeader(const GeoDatabase& db, std::string_view path);

}  // namespace quovara
