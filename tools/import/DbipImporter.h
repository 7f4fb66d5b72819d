// DbipImporter: DB-IP's free "lite" CSV files (--from dbip-country, --from dbip-city).
//
// Rows have no header: `start,end,country` in the country file and
// `start,end,continent,country,region,city,latitude,longitude` in the city file, start
// and end address texts. IPv4 and IPv6 rows are mixed in one file; the import takes the
// rows of the family asked for. Country names come from iso-codes (CountryNames); the
// code ZZ (unknown) is stored as "-", as are empty texts; empty coordinates are 0. One
// object belongs to one thread.
#pragma once

#include "tools/CsvReader.h"
#include "tools/import/CountryNames.h"
#include "tools/import/RangeImporter.h"

namespace quovara::tools {

class DbipImporter : public RangeImporter {
 public:
  // The city layout when `city`, else the country layout.
  explicit DbipImporter(bool city) : city_(city) {}

  const char* Name() const override { return city_ ? "dbip-city" : "dbip-country"; }
  const char* InputsText() const override {
    return city_ ? "DB-IP's city lite CSV file" : "DB-IP's country lite CSV file";
  }
  uint32_t Fields() const override;
  bool Next(ImportedRange* range, const GeoRangeValues** values) override;
  uint64_t ReadCount() const override { return line_; }
  int ReadPercent() const override;

 private:
  bool OpenInputs() override;
  // Reads the current row into range and values_; false (with error) when it does not
  // fit, and *skip when it is of the other family.
  bool ReadRow(ImportedRange* range, bool* skip);
  bool ReadCoordinate(const std::string& text, const char* name, int limit, float* value);
  // The values of a row of the layout.
  size_t ValuesInRow() const { return city_ ? 8 : 3; }

  bool city_;
  CountryNames names_;
  CsvReader reader_;
  std::vector<std::string> row_;
  uint64_t line_ = 0;
  GeoRangeValues values_ = UnknownValues();
};

}  // namespace quovara::tools
