// RecordFields: the record's 20 fields by name, for the tool's input and output.
//
// Names are GeoRecord's member names, in record order, each with its query bit, its
// single-field lookup and the record member that holds it (geodb/RecordFields.def).
// Constant data; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "geodb/GeoDatabase.h"

namespace quovara::tools {

struct RecordField {
  const char* name;
  uint32_t mask;
  GeoRecord* (*lookup)(GeoDatabase*, std::string_view);  // the single-field operation
  GeoText GeoRecord::*text;                              // set for text fields
  float GeoRecord::*number;                              // set for number fields
};

// A field's entry, its member set as a text or as a number by the member's type.
constexpr RecordField Field(const char* name, uint32_t mask,
                            GeoRecord* (*lookup)(GeoDatabase*, std::string_view),
                            GeoText GeoRecord::*text) {
  return {name, mask, lookup, text, nullptr};
}
constexpr RecordField Field(const char* name, uint32_t mask,
                            GeoRecord* (*lookup)(GeoDatabase*, std::string_view),
                            float GeoRecord::*number) {
  return {name, mask, lookup, nullptr, number};
}

inline constexpr RecordField RECORD_FIELDS[] = {
#define QUOVARA_RECORD_FIELD(field, member, type, place, mask, bit, lookup, header, tool, row) \
  Field(tool, mask, lookup, &GeoRecord::member),
#include "geodb/RecordFields.def"
};
inline constexpr int RECORD_FIELD_COUNT = sizeof RECORD_FIELDS / sizeof RECORD_FIELDS[0];

// The field called `name`, or none.
inline const RecordField* FindRecordField(std::string_view name) {
  for (const RecordField& f : RECORD_FIELDS)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace quovara::tools
