// DatabaseFile: what the commands show of an open database's header.
//
// The commands open a database with OpenValidDatabase (geodb/GeoDatabase.h), which
// refuses a file whose header cannot describe it and writes nothing: a command's
// standard output carries its results, and it reports the Status on standard error.
// Single-threaded, called from the commands only.
#pragma once

#include <cstdio>
#include <string>

#include "geodb/GeoDatabase.h"

namespace quovara::tools {

// The header's publication date as YYYY-MM-DD (the year is stored as years since 2000).
inline std::string DatabaseDate(const GeoDatabase& db) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", 2000 + db.databaseYear, db.databaseMonth,
                db.databaseDay);
  return text;
}

// "IPv6" or "IPv4", the file's address family.
inline const char* DatabaseFamily(const GeoDatabase& db) {
  return db.ipVersion == 1 ? "IPv6" : "IPv4";
}

}  // namespace quovara::tools
