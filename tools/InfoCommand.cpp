// quovara info DATABASE: what a database file's header says, as one JSON object.
//
// The object holds `file`, `type` (1 to 24), `family` ("IPv4" or "IPv6"), `date` (the
// publication date, YYYY-MM-DD, the year stored as years since 2000), `rows` (the number of
// address ranges), `columns` and `fields`, the tool's names of the fields that files of the
// type hold, in record order. A file that cannot be opened, or whose header does not fit
// it, is an error on standard error (exit status 1) with nothing printed.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "geodb/GeoDatabase.h"
#include "geodb/HeaderCheck.h"
#include "tools/Commands.h"
#include "tools/DatabaseFile.h"
#include "tools/RecordFields.h"

namespace quovara::tools {
namespace {

using nlohmann::ordered_json;

ordered_json Describe(const std::string& path, const GeoDatabase& db) {
  ordered_json out;
  out["file"] = path;
  out["type"] = db.databaseType;
  out["family"] = DatabaseFamily(db);
  out["date"] = DatabaseDate(db);
  out["rows"] = db.rowCount;
  out["columns"] = db.databaseColumn;
  ordered_json fields = ordered_json::array();
  const uint32_t held = TypeFields(db.databaseType);
  for (const RecordField& f : RECORD_FIELDS)
    if ((held & f.mask) != 0) fields.push_back(f.name);
  out["fields"] = fields;
  return out;
}

int Run(const std::string& path) {
  GeoDatabase* db = nullptr;
  if (Status status = OpenValidDatabase(path.c_str(), &db); !status.ok()) {
    std::fprintf(stderr, "quovara info: %s\n", status.message().c_str());
    return 1;
  }
  // A path is bytes as given; bytes that are not UTF-8 are shown as U+FFFD.
  std::string text =
      Describe(path, *db).dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
  CloseDatabase(db);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quovara info: cannot write to standard output\n");
    return 1;
  }
  return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& root, int& status) {
  auto path = std::make_shared<std::string>();
  CLI::App* cmd = root.add_subcommand(
      "info", "Describe a database file's header and fields as one JSON object");
  cmd->add_option("DATABASE", *path, "Database file")->required();
  cmd->footer(
      "The object holds \"file\", \"type\", \"family\" (IPv4 or IPv6), \"date\", \"rows\",\n"
      "\"columns\" and \"fields\" (the fields the type holds, as lookup names them). A file\n"
      "whose header does not fit its size is no database: exit status 1.");
  cmd->callback([path, &status] { status = Run(*path); });
}

}  // namespace quovara::tools
