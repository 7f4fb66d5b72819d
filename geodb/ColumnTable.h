// The column layout of the 24 database types, as constant data.
//
// COLUMN_TABLE[field][type] is the column that holds `field` in files of `type`
// (the range start being column 1), or 0 when the type has no column for it. Entry 0 of
// every row is type 0, which has no columns; a type above 24 has none either. The rows
// follow the fields of geodb/RecordFields.def, and the country column serves both
// countryShort and countryLong. Read-only; any thread.
#pragma once

#include <cstdint>

namespace quovara {

// Where a field's value stands for its column: the 4 bytes of the column itself, or the
// text that the column points at (for the country, the code or the name behind it).
enum class FieldPlace : uint8_t {
  kColumn,       // the value itself, a single-precision number
  kText,         // the text at the column's pointer (a number is its decimal value)
  kCountryCode,  // the text at the country column's pointer, the code
  kCountryName,  // the text 3 bytes behind the country column's pointer, the name
};

// The field rows of COLUMN_TABLE (COLUMN_COUNTRY, COLUMN_REGION, ... COLUMN_USAGETYPE),
// in record order with the country counted once.
enum ColumnField : uint8_t {
#define QUOVARA_RECORD_FIELD(field, member, type, place, mask, bit, lookup, header, tool, row) row,
#define QUOVARA_SHARED_COLUMN_FIELD(...)
#include "geodb/RecordFields.def"
  COLUMN_FIELD_COUNT
};

inline constexpr int DATABASE_TYPE_COUNT = 24;

// clang-format off
inline constexpr uint8_t COLUMN_TABLE[][DATABASE_TYPE_COUNT + 1] = {
  //  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24
  {   0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2 },  // country
  {   0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 },  // region
  {   0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4 },  // city
  {   0, 0, 3, 0, 5, 0, 7, 5, 7, 0, 8, 0, 9, 0, 9, 0, 9, 0, 9, 7, 9, 0, 9, 7, 9 },  // isp
  {   0, 0, 0, 0, 0, 5, 5, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 },  // latitude
  {   0, 0, 0, 0, 0, 6, 6, 0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6 },  // longitude
  {   0, 0, 0, 0, 0, 0, 0, 6, 8, 0, 9, 0,10, 0,10, 0,10, 0,10, 8,10, 0,10, 8,10 },  // domain
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 0, 7, 7, 7, 0, 7, 0, 7, 7, 7, 0, 7 },  // zipCode
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 7, 8, 8, 8, 7, 8, 0, 8, 8, 8, 0, 8 },  // timeZone
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8,11, 0,11, 8,11, 0,11, 0,11, 0,11 },  // netSpeed
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9,12, 0,12, 0,12, 9,12, 0,12 },  // iddCode
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,10,13, 0,13, 0,13,10,13, 0,13 },  // areaCode
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9,14, 0,14, 0,14, 0,14 },  // weatherStationCode
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,10,15, 0,15, 0,15, 0,15 },  // weatherStationName
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9,16, 0,16, 9,16 },  // mcc
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,10,17, 0,17,10,17 },  // mnc
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,11,18, 0,18,11,18 },  // mobileBrand
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,11,19, 0,19 },  // elevation
  {   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,12,20 },  // usageType
};
// clang-format on
static_assert(sizeof COLUMN_TABLE / sizeof COLUMN_TABLE[0] == COLUMN_FIELD_COUNT,
              "one row of COLUMN_TABLE for each ColumnField");

// The column of `field` for `databaseType`, or 0 when that type has no column for it.
constexpr uint8_t FieldColumn(ColumnField field, uint8_t databaseType) {
  return databaseType <= DATABASE_TYPE_COUNT ? COLUMN_TABLE[field][databaseType] : 0;
}

// The highest column that `databaseType` uses (0 for a type outside 1 to 24): the
// smallest databaseColumn a file of that type may have.
constexpr uint8_t HighestColumn(uint8_t databaseType) {
  uint8_t highest = 0;
  for (int f = 0; f < COLUMN_FIELD_COUNT; ++f) {
    uint8_t c = FieldColumn(static_cast<ColumnField>(f), databaseType);
    if (c > highest) highest = c;
  }
  return highest;
}

}  // namespace quovara
