// Placeholder bodies; the reader follows.
#include "geodb/GeoDatabase.h"

namespace quovara {

GeoDatabase* OpenDatabase(const char*) { return nullptr; }
void CloseDatabase(GeoDatabase* db) { delete db; }
GeoRecord* Query(GeoDatabase*, std::string_view, uint32_t) { return nullptr; }
GeoRecord* GetAll(GeoDatabase* db, std::string_view a) { return Query(db, a, QUERY_ALL); }
void FreeRecord(GeoRecord* record) { delete record; }

}  // namespace quovara
