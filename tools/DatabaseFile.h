// DatabaseFile: opening a database file for a command, with the reason it cannot be used.
//
// A command's standard output carries its results, so the reader's own open-failure
// message is taken from it and the command reports the problem on standard error. A
// file whose header cannot describe it (geodb/HeaderCheck.h) counts as no database:
// a lookup in it would answer every address with nothing or with nonsense.
// Single-threaded, called from the commands only.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "geodb/GeoDatabase.h"
#include "geodb/HeaderCheck.h"

namespace quovara::tools {

// Opens `path`; none with the problem in *problem ("cannot open the database "P": reason"
// or "the database "P" is not a database file: why") when it cannot be opened or its
// header does not fit, and *opened telling which (when given). The caller closes what
// it gets with CloseDatabase.
inline GeoDatabase* OpenDatabaseFile(const std::string& path, std::string* problem,
                                     bool* opened = nullptr) {
  std::string message;
  GeoDatabase* db = OpenDatabase(path.c_str(), &message);
  if (opened != nullptr) *opened = db != nullptr;
  if (db == nullptr) {
    *problem = "cannot open the database \"" + path + "\": " + std::strerror(errno);
    return nullptr;
  }
  std::string why;
  if (!HeaderFits(*db, &why)) {
    CloseDatabase(db);
    *problem = "the database \"" + path + "\" is not a database file: " + why;
    return nullptr;
  }
  return db;
}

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
