// DatabaseFile: opening a database file for a command, with the reason it cannot be used.
//
// A command's standard output carries its results, so the reader's own open-failure
// message is taken from it and the command reports the problem on standard error. A
// file whose header cannot describe it (geodb/HeaderCheck.h) counts as no database:
// a lookup in it would answer every address with nothing or with nonsense.
// Single-threaded, called from the commands only.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "geodb/GeoDatabase.h"
#include "geodb/HeaderCheck.h"

namespace quovara::tools {

// Opens `path`; none with the problem in *problem ("cannot open the database "P": reason"
// or "the database "P" is not a database file: why") when it cannot be opened or its
// header does not fit. The caller closes what it gets with CloseDatabase.
inline GeoDatabase* OpenDatabaseFile(const std::string& path, std::string* problem) {
  std::string message;
  GeoDatabase* db = OpenDatabase(path.c_str(), &message);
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

}  // namespace quovara::tools
