// HeaderCheck: the header's values against the column layout and the file's size.
#include "geodb/HeaderCheck.h"

#include <string>

#include "geodb/ColumnTable.h"

namespace quovara {

// Judges a header by arithmetic on the values of the open database and its file size, without
// reading a row. The checks run in a fixed order and the first misfit ends them, because later
// ones lean on earlier ones: an unknown type has 0 needed columns and would pass the column check,
// and an index position of 0 would wrap in the end calculation.
int TypeColumns(uint8_t type) { return HighestColumn(type); }

Status CheckHeader(const GeoDatabase& db, std::string_view path) {
  auto fail = [path](const std::string& why) {
    return Status::Corruption("the database \"" + std::string(path) + "\" is not a database file",
                              why);
  };
  const uint64_t size = db.file.Size();
  if (size < kDatabaseHeaderSize) {
    return fail("the file has " + std::to_string(size) + " bytes, fewer than the " +
                std::to_string(kDatabaseHeaderSize) + " of a database header");
  }
  if (db.databaseType < 1 || db.databaseType > DATABASE_TYPE_COUNT) {
    return fail("database type " + std::to_string(db.databaseType) + " is not one of 1 to " +
                std::to_string(DATABASE_TYPE_COUNT));
  }
  const int needed = TypeColumns(db.databaseType);
  if (db.databaseColumn < needed) {
    return fail("database type " + std::to_string(db.databaseType) + " needs " +
                std::to_string(needed) + " columns, the header gives " +
                std::to_string(db.databaseColumn));
  }
  if (db.indexPosition <= kDatabaseHeaderSize) {
    return fail("the index position " + std::to_string(db.indexPosition) +
                " lies inside the header");
  }
  // Rows 0 to rowCount - 1, then the closing row's range start, which ends the last range.
  const bool ipv6 = db.ipVersion == 1;
  const uint64_t rowSize = db.databaseColumn * 4ull + (ipv6 ? 12 : 0);
  const uint64_t end = (db.indexPosition - 1ull) + db.rowCount * rowSize + (ipv6 ? 16 : 4);
  if (end > size) {
    return fail(std::to_string(db.rowCount) + " rows of " + std::to_string(rowSize) +
                " bytes from position " + std::to_string(db.indexPosition) + " end at byte " +
                std::to_string(end) + ", past the file's " + std::to_string(size));
  }
  return Status::OK();
}

}  // namespace quovara
