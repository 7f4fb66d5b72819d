// HeaderFields: the 20 "X-Country-" request headers the filter sets, each with the record
// field it carries, in record order (made from geodb/RecordFields.def). Constant data;
// any thread.
#pragma once

#include <cstddef>
#include <string>

#include "geodb/GeoRecord.h"

namespace quovara {

// What a header carries: the country code, a text or a number of the record.
enum class HeaderKind { CountryShort, Text, Number };

// One of the 20 request headers and the record field it carries.
struct HeaderField {
  const char* name;
  HeaderKind kind;
  GeoText GeoRecord::*text;
  float GeoRecord::*number;
};

// A header's entry, its kind by the field's member type. The country code's header
// carries the code as the request has corrected it, not the record's.
constexpr HeaderField MakeHeaderField(const char* name, GeoText GeoRecord::*text) {
  if (text == &GeoRecord::countryShort) return {name, HeaderKind::CountryShort, nullptr, nullptr};
  return {name, HeaderKind::Text, text, nullptr};
}
constexpr HeaderField MakeHeaderField(const char* name, float GeoRecord::*number) {
  return {name, HeaderKind::Number, nullptr, number};
}

// X-Country-Short:, X-Country-Long:, ... X-Country-Usage-Type:, in record order.
inline constexpr HeaderField kHeaderFields[] = {
#define QUOVARA_RECORD_FIELD(field, member, type, place, mask, bit, lookup, header, tool, row) \
  MakeHeaderField(header, &GeoRecord::member),
#include "geodb/RecordFields.def"
};

// Room for any header name of the table, its ":" and terminator included.
inline constexpr size_t kHeaderNameSize = 32;
static_assert([] {
  for (const HeaderField& field : kHeaderFields) {
    if (std::char_traits<char>::length(field.name) >= kHeaderNameSize) return false;
  }
  return true;
}());

}  // namespace quovara
