// HeaderCheck: whether the header of an open database file can describe that file, and
// how many columns a file's type uses (the fields it holds: TypeFields, GeoDatabase.h).
//
// The reader opens a file of any content and never reads outside it, so a file that is
// no database at all (a text, a truncated download, another format) opens and answers
// every lookup with nothing or with nonsense. HeaderFits tells such a file from one whose
// header values fit: a type of 1 to 24, enough columns for the type, an index that starts
// behind the 17-byte header and whose rows, and the range start of the closing row, lie
// inside the file. It does not read the rows. The filter reports a misfit at start-up;
// the tool refuses to look anything up in one.
//
// Stateless; any thread may call, as for the lookups.
#pragma once

#include <cstdint>
#include <string>

#include "geodb/GeoDatabase.h"

namespace quovara {

// The bytes of the header that the reader reads.
inline constexpr uint32_t kDatabaseHeaderSize = 17;

// The highest column that files of `type` use (the range start is column 1); 0 for a
// type outside 1 to 24.
int TypeColumns(uint8_t type);

// True when the header of the open `db` fits its file. Otherwise false, with a phrase
// saying which value does not fit and why in *why (e.g. "database type 0 is not one of 1
// to 24").
bool HeaderFits(const GeoDatabase& db, std::string* why);

}  // namespace quovara
