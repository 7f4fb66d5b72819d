// DbipImporter: DB-IP rows read with CsvReader.
#include "tools/import/DbipImporter.h"

#include "geodb/GeoRecord.h"
#include "tools/import/ImportText.h"
#include "tools/import/RangeText.h"

namespace quovara::tools {
namespace {

bool IsCountryCode(const std::string& code) {
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

bool IsContinentCode(const std::string& code) {
  for (const char* c : {"AF", "AN", "AS", "EU", "NA", "OC", "SA", "ZZ"})
    if (code == c) return true;
  return false;
}

}  // namespace

uint32_t DbipImporter::Fields() const {
  uint32_t fields = QUERY_COUNTRY_SHORT | QUERY_COUNTRY_LONG;
  if (city_) fields |= QUERY_REGION | QUERY_CITY | QUERY_LATITUDE | QUERY_LONGITUDE;
  return fields;
}

// The names are loaded before the CSV file is opened, so missing country data ends the import
// before any row is read.
bool DbipImporter::OpenInputs() {
  if (Status loaded = names_.Load(); !loaded.ok()) return Fail(std::move(loaded));
  if (!reader_.Open(inputs_[0]).ok()) return Fail(reader_.status());
  reader_.SetMaxValues(ValuesInRow());
  return true;
}

// Multiplies before dividing to keep the fraction: 300 of 1200 bytes give 30000 / 1200 = 25. A
// size of 0 gives 0 percent instead of a division by zero.
int DbipImporter::ReadPercent() const {
  uint64_t size = reader_.FileSize();
  return size ? static_cast<int>(reader_.BytesRead() * 100 / size) : 0;
}

bool DbipImporter::ReadCoordinate(const std::string& text, const char* name, int limit,
                                  float* value) {
  if (!ParseCoordinate(text, limit, value))
    return FailAt(0, line_, CoordinateProblem(name, text, limit));
  return true;
}

bool DbipImporter::ReadRow(ImportedRange* range, bool* skip) {
  size_t expected = ValuesInRow();
  // This check has to come first: the fixed indexes below, up to 7 in the city layout, rely on a
  // row of exactly 3 or 8 values.
  if (reader_.ValueCount() != expected) {
    return FailAt(0, line_,
                  std::to_string(reader_.ValueCount()) + " values where a row of " + InputsText() +
                      " has " + std::to_string(expected) +
                      (city_ ? " (start, end, continent, country, region, city, latitude, "
                               "longitude)"
                             : " (start, end, country)"));
  }
  bool firstIPv6 = false, lastIPv6 = false;
  if (!ParseAddress(row_[0], &range->first, &firstIPv6))
    return FailAt(0, line_, "start: unreadable address " + Quoted(row_[0]));
  if (!ParseAddress(row_[1], &range->last, &lastIPv6))
    return FailAt(0, line_, "end: unreadable address " + Quoted(row_[1]));
  if (firstIPv6 != lastIPv6)
    return FailAt(0, line_, "start and end are of different families (IPv4 and IPv6)");
  *skip = firstIPv6 != ipv6_;
  // A row of the other family leaves here with true, so its addresses are checked but its
  // continent, country and coordinates are not.
  if (*skip) return true;
  // The continent at index 2 of a city row moves the country code to index 3.
  size_t c = city_ ? 3 : 2;
  if (city_ && !IsContinentCode(row_[2]))
    return FailAt(0, line_,
                  Quoted(row_[2]) +
                      " is not a continent code (AF, AN, AS, EU, NA, "
                      "OC, SA or ZZ)");
  const std::string& code = row_[c];
  if (!IsCountryCode(code))
    return FailAt(0, line_, Quoted(code) + " is not a two-letter country code");
  // ZZ passes IsCountryCode, so it is turned into "-" here before names_ is asked. Both branches
  // set both fields because values_ is reused from row to row; a field left alone would keep the
  // previous row's country.
  if (code == "ZZ") {
    values_.countryShort = "-";
    values_.countryLong = "-";
  } else {
    values_.countryShort = code;
    values_.countryLong = names_.Name(code);
  }
  if (city_) {
    values_.region = row_[4].empty() ? "-" : row_[4];
    values_.city = row_[5].empty() ? "-" : row_[5];
    if (!ReadCoordinate(row_[6], "latitude", 90, &values_.latitude) ||
        !ReadCoordinate(row_[7], "longitude", 180, &values_.longitude))
      return false;
  }
  return true;
}

// Passes over rows of the other family until one fits. The caller gets a pointer to values_, which
// the next call overwrites, so it must use or copy the values before then. False means either the
// end of the input or a failure, which status() tells apart.
bool DbipImporter::Next(ImportedRange* range, const GeoRangeValues** values) {
  while (reader_.Next(&row_, &line_)) {
    bool skip = false;
    if (!ReadRow(range, &skip)) return false;
    if (skip) continue;
    range->input = 0;
    range->line = line_;
    *values = &values_;
    return true;
  }
  if (!reader_.status().ok()) return FailReading(0, reader_);
  return false;
}

}  // namespace quovara::tools
