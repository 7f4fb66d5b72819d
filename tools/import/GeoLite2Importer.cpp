// GeoLite2Importer: the locations in a table, the blocks streamed with CsvReader.
#include "tools/import/GeoLite2Importer.h"

#include "geodb/GeoRecord.h"
#include "tools/import/ImportText.h"
#include "tools/import/RangeText.h"

namespace quovara::tools {
namespace {

// Accepts capitals A to Z only, so "us" is refused. An empty code is refused as well, which is why
// ReadLocations tests for empty first.
bool IsCountryCode(const std::string& code) {
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// More columns than any GeoLite2 header has (the City locations file has 14).
constexpr size_t kMaxHeaderValues = 64;

// Returns a reference to the argument itself unless it is empty, so a caller must copy the result
// before the argument changes or goes away.
const std::string& OrUnknown(const std::string& text) {
  static const std::string kUnknown = "-";
  return text.empty() ? kUnknown : text;
}

}  // namespace

uint32_t GeoLite2Importer::Fields() const {
  uint32_t fields = QUERY_COUNTRY_SHORT | QUERY_COUNTRY_LONG;
  if (city_)
    fields |= QUERY_REGION | QUERY_CITY | QUERY_LATITUDE | QUERY_LONGITUDE | QUERY_ZIPCODE |
              QUERY_TIMEZONE;
  return fields;
}

// Maps each column name to its position, so the files may order their columns freely and carry
// extra ones. Leaves the reader at the first data row, with `count` set to the number of values
// that each later row must have.
bool GeoLite2Importer::ReadHeader(CsvReader* reader, uint32_t input, const char* what,
                                  std::initializer_list<const char*> needed, Columns* columns,
                                  size_t* count) {
  std::vector<std::string> header;
  uint64_t line = 0;
  reader->SetMaxValues(kMaxHeaderValues);
  if (!reader->Next(&header, &line)) {
    if (!reader->status().ok()) return FailReading(input, *reader);
    return FailAt(input, 0, std::string("empty; expected ") + what);
  }
  if (reader->ValueCount() > kMaxHeaderValues)
    return FailAt(input, line,
                  std::string("not the header of ") + what + ": it has " +
                      std::to_string(reader->ValueCount()) + " columns, more than " +
                      std::to_string(kMaxHeaderValues));
  // If a name occurs twice in the header, the later position replaces the earlier one.
  for (size_t i = 0; i < header.size(); ++i) (*columns)[header[i]] = i;
  // Later code looks these names up with [], which would quietly add a missing one at position 0,
  // so their presence has to be settled here.
  for (const char* name : needed) {
    if (columns->count(name) == 0)
      return FailAt(
          input, line,
          std::string("not the header of ") + what + ": it has no column \"" + name + "\"");
  }
  *count = header.size();
  reader->SetMaxValues(header.size());
  return true;
}

// Loads the whole locations file into locations_, keyed by geoname_id, before the first block is
// read, because blocks refer to their places only by that number.
bool GeoLite2Importer::ReadLocations() {
  CsvReader reader;
  if (!reader.Open(inputs_[1]).ok()) return Fail(reader.status());
  Columns columns;
  size_t count = 0;
  const char* what = city_ ? "a GeoLite2 City locations file" : "a GeoLite2 Country locations file";
  bool ok = city_ ? ReadHeader(&reader, 1, what,
                               {"geoname_id", "country_iso_code", "country_name",
                                "subdivision_1_name", "city_name", "time_zone"},
                               &columns, &count)
                  : ReadHeader(&reader, 1, what, {"geoname_id", "country_iso_code", "country_name"},
                               &columns, &count);
  if (!ok) return false;
  size_t idColumn = columns["geoname_id"], codeColumn = columns["country_iso_code"],
         nameColumn = columns["country_name"];
  std::vector<std::string> row;
  uint64_t line = 0;
  while (reader.Next(&row, &line)) {
    // Must precede the lookups by column: a shorter row would be indexed past its end.
    if (reader.ValueCount() != count)
      return FailAt(1, line,
                    std::to_string(reader.ValueCount()) + " values where the header has " +
                        std::to_string(count));
    UInt128 id;
    // The table is keyed by the low 64 bits alone, so a larger number is refused;
    // 18446744073709551616 (2 to the 64th) would otherwise be filed under 0.
    if (!ParseDecimal(row[idColumn], &id) || id.high != 0)
      return FailAt(1, line, "geoname_id " + Quoted(row[idColumn]) + " is not a number");
    const std::string& code = row[codeColumn];
    // A location may have no country code; ReadBlock then falls back on the network's registered
    // country.
    if (!code.empty() && !IsCountryCode(code))
      return FailAt(1, line, Quoted(code) + " is not a two-letter country code");
    Location location{code, row[nameColumn], "", "", ""};
    if (city_) {
      location.region = row[columns["subdivision_1_name"]];
      location.city = row[columns["city_name"]];
      location.timeZone = row[columns["time_zone"]];
    }
    // A text that cannot be stored is named at its own line, not at each network using it.
    for (const std::string* text :
         {&location.countryName, &location.region, &location.city, &location.timeZone}) {
      // ValueProblem in the import sets the same limit of 255 bytes for a stored text. The country
      // code is left out of this loop because it is already known to be empty or two capitals.
      if (text->size() > 255)
        return FailAt(1, line,
                      "a text of " + std::to_string(text->size()) + " bytes, " + Quoted(*text) +
                          ", where a text holds at most 255");
      if (std::string why = CharacterProblem(*text); !why.empty())
        return FailAt(1, line, Quoted(*text) + " " + why);
    }
    // emplace leaves an existing entry alone and reports false, so a repeated id ends the import
    // instead of one place silently replacing the other.
    if (!locations_.emplace(id.low, std::move(location)).second)
      return FailAt(1, line, "geoname_id " + row[idColumn] + " is given twice");
  }
  if (!reader.status().ok()) return FailReading(1, reader);
  return true;
}

// Checks the header of the blocks file before loading the locations, so a wrong first input is
// reported without reading the second.
bool GeoLite2Importer::OpenInputs() {
  if (!blocks_.Open(inputs_[0]).ok()) return Fail(blocks_.status());
  const char* what = city_ ? "a GeoLite2 City blocks file" : "a GeoLite2 Country blocks file";
  bool ok = city_ ? ReadHeader(&blocks_, 0, what,
                               {"network", "geoname_id", "registered_country_geoname_id",
                                "postal_code", "latitude", "longitude"},
                               &blockColumns_, &blockCount_)
                  : ReadHeader(&blocks_, 0, what,
                               {"network", "geoname_id", "registered_country_geoname_id"},
                               &blockColumns_, &blockCount_);
  if (!ok) return false;
  // The order of this list fixes the indexes that ReadBlock uses: 0 network, 1 and 2 the two
  // location ids, 3 postal code, 4 latitude, 5 longitude. Change both together.
  for (const char* name : {"network", "geoname_id", "registered_country_geoname_id", "postal_code",
                           "latitude", "longitude"}) {
    auto it = blockColumns_.find(name);
    // The country layout may lack the last three columns; the 0 stored for them is a mere filler,
    // since ReadBlock returns before using those positions. Positions are appended, so this must
    // run once per object.
    blockColumn_.push_back(it == blockColumns_.end() ? 0 : it->second);
  }
  return ReadLocations();
}

// Measures the blocks file only, as the locations are already in memory by the time ranges are
// read.
int GeoLite2Importer::ReadPercent() const {
  uint64_t size = blocks_.FileSize();
  return size ? static_cast<int>(blocks_.BytesRead() * 100 / size) : 0;
}

// An empty id is no error: it gives true and a null location. An id that is not a number or not in
// the table fails. The pointer stays valid because locations_ no longer changes once the inputs
// are open.
bool GeoLite2Importer::FindLocation(const std::string& id, const char* column,
                                    const Location** location) {
  *location = nullptr;
  if (id.empty()) return true;
  UInt128 number;
  if (!ParseDecimal(id, &number) || number.high != 0)
    return FailAt(0, line_, std::string(column) + " " + Quoted(id) + " is not a number");
  auto it = locations_.find(number.low);
  if (it == locations_.end())
    return FailAt(0, line_, std::string(column) + " " + id + " is not in " + inputs_[1]);
  *location = &it->second;
  return true;
}

bool GeoLite2Importer::ReadBlock(ImportedRange* range) {
  if (blocks_.ValueCount() != blockCount_)
    return FailAt(0, line_,
                  std::to_string(blocks_.ValueCount()) + " values where the header has " +
                      std::to_string(blockCount_));
  const std::string& network = row_[blockColumn_[0]];
  bool isIPv6 = false;
  if (!ParseNetwork(network, &range->first, &range->last, &isIPv6))
    return FailAt(0, line_, "network: " + Quoted(network) + " is not an address/prefix network");
  // A blocks file holds one family, so a mismatch is an error that ends the import, unlike in the
  // DB-IP files, where rows of the other family are skipped.
  if (isIPv6 != ipv6_)
    return FailAt(0, line_,
                  isIPv6 ? "an IPv6 network in an IPv4 import: this is an IPv6 "
                           "blocks file; add --ipv6"
                         : "an IPv4 network in an IPv6 import: this is an IPv4 "
                           "blocks file; leave out --ipv6");
  const Location* own = nullptr;
  const Location* registered = nullptr;
  if (!FindLocation(row_[blockColumn_[1]], "geoname_id", &own) ||
      !FindLocation(row_[blockColumn_[2]], "registered_country_geoname_id", &registered))
    return false;
  // The network's own location wins if it has a country code. With an own location without a code
  // and a registered one of "US", the country is US; with neither location, `country` is null and
  // both country fields become "-".
  const Location* country = own && !own->countryCode.empty() ? own : registered;
  values_.countryShort = country ? OrUnknown(country->countryCode) : "-";
  // A name is stored only together with a code, so a location that has a country name but no code
  // yields "-" for both.
  values_.countryLong =
      country && !country->countryCode.empty() ? OrUnknown(country->countryName) : "-";
  if (!city_) return true;
  // Region, city and time zone come from the own location only. A network known just by its
  // registered country gets "-" here, since that entry does not say where the network is.
  values_.region = own ? OrUnknown(own->region) : "-";
  values_.city = own ? OrUnknown(own->city) : "-";
  values_.timeZone = own ? OrUnknown(own->timeZone) : "-";
  values_.zipCode = OrUnknown(row_[blockColumn_[3]]);
  // Each entry points at its target in values_, so one loop reads both coordinates, with 90 as the
  // limit for latitude and 180 for longitude, and stops at the first bad one.
  struct Coordinate {
    const char* name;
    size_t column;
    int limit;
    float* value;
  } coordinates[] = {{"latitude", blockColumn_[4], 90, &values_.latitude},
                     {"longitude", blockColumn_[5], 180, &values_.longitude}};
  for (const Coordinate& c : coordinates) {
    const std::string& text = row_[c.column];
    if (!ParseCoordinate(text, c.limit, c.value))
      return FailAt(0, line_, CoordinateProblem(c.name, text, c.limit));
  }
  return true;
}

// One call reads one block. `values` points at values_, which the next call fills again, so the
// caller must be done with it by then. False stands for the end of the file as well as for an
// error, so status() has to be checked after the last call.
bool GeoLite2Importer::Next(ImportedRange* range, const GeoRangeValues** values) {
  if (!blocks_.Next(&row_, &line_)) {
    if (!blocks_.status().ok()) return FailReading(0, blocks_);
    return false;
  }
  if (!ReadBlock(range)) return false;
  // Input 0 is the blocks file: a message about this range names the network's line there, not the
  // line of its location.
  range->input = 0;
  range->line = line_;
  *values = &values_;
  return true;
}

}  // namespace quovara::tools
