// GeoLite2Importer: MaxMind's GeoLite2 CSV pair (--from geolite2-country, --from
// geolite2-city): a blocks file, then its locations file.
//
// Both start with a header row naming their columns; the columns are found by name, so
// added columns (is_anycast) do not matter, and a file that lacks one the import needs is
// refused at its header. Blocks rows are CIDR networks, all of one family (IPv4 and IPv6
// come in separate blocks files), joined on geoname_id to the locations, which are read
// whole first. A network whose own location names no country takes the country of its
// registered_country_geoname_id. The country layout gives the country; the city layout
// also the region (first subdivision), city, coordinates, postal code and time zone.
// One object belongs to one thread.
#pragma once

#include <unordered_map>

#include "tools/CsvReader.h"
#include "tools/import/RangeImporter.h"

namespace quovara::tools {

class GeoLite2Importer : public RangeImporter {
 public:
  // The city layout when `city`, else the country layout.
  explicit GeoLite2Importer(bool city) : city_(city) {}

  const char* Name() const override { return city_ ? "geolite2-city" : "geolite2-country"; }
  const char* InputsText() const override {
    return city_ ? "GeoLite2 City's blocks file, then its locations file"
                 : "GeoLite2 Country's blocks file, then its locations file";
  }
  size_t InputCount() const override { return 2; }
  uint32_t Fields() const override;
  bool Next(ImportedRange* range, const GeoRangeValues** values) override;
  uint64_t ReadCount() const override { return line_; }
  int ReadPercent() const override;

 private:
  bool OpenInputs() override;
  struct Location {
    std::string countryCode, countryName, region, city, timeZone;
  };
  // The columns of a header row, by name.
  using Columns = std::unordered_map<std::string, size_t>;

  bool ReadHeader(CsvReader* reader, uint32_t input, const char* what,
                  std::initializer_list<const char*> needed, Columns* columns, size_t* count);
  bool ReadLocations();
  bool FindLocation(const std::string& id, const char* column, const Location** location);
  bool ReadBlock(ImportedRange* range);

  bool city_;
  std::unordered_map<uint64_t, Location> locations_;
  CsvReader blocks_;
  Columns blockColumns_;
  // The blocks file's columns network, geoname_id, registered_country_geoname_id,
  // postal_code, latitude and longitude (the last three for the city layout).
  std::vector<size_t> blockColumn_;
  size_t blockCount_ = 0;  // values per blocks row
  std::vector<std::string> row_;
  uint64_t line_ = 0;
  GeoRangeValues values_ = UnknownValues();
};

}  // namespace quovara::tools
