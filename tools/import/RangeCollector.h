// RangeCollector: gathers imported ranges in any order, then sorts them, refuses
// overlaps, merges neighbours with equal values and hands the result to a
// GeoDatabaseWriter.
//
// Memory follows the output: a range is two bounds, its place and a value number; each
// distinct combination of the database type's field values is stored once, encoded as
// bytes. One object belongs to one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geodb/GeoDatabaseWriter.h"
#include "tools/import/RangeImporter.h"

namespace quovara::tools {

class RangeCollector {
 public:
  // A collector of the fields of database type `type`.
  explicit RangeCollector(int type);

  // Adds a range with its values (only the type's fields are kept).
  void Add(const ImportedRange& range, const GeoRangeValues& values);

  // What stopped WriteTo: the writer's status, the range it refused and, for an
  // overlap, the range before it.
  struct Failure {
    GeoWriteStatus status = GeoWriteStatus::kOk;
    ImportedRange range, previous;
  };

  // Sorts, checks and merges the ranges and adds them to `writer`; false with `failure`
  // set at the first overlap or refused range. A range the writer leaves out
  // (kNeverFound, the last address alone) is no failure: leftOut() names it. The ranges
  // are released either way.
  bool WriteTo(GeoDatabaseWriter* writer, Failure* failure);

  // Ranges added so far, and ranges written by WriteTo after merging.
  uint64_t AddedCount() const { return added_; }
  uint64_t WrittenCount() const { return written_; }
  // The range the writer left out, if any: it can only be the last.
  const std::optional<ImportedRange>& leftOut() const { return leftOut_; }

 private:
  struct Range {
    UInt128 first, last;
    uint64_t line;
    uint32_t input;
    uint32_t value;  // the number of its encoded values
  };

  void Encode(const GeoRangeValues& values);
  void Decode(uint32_t value, GeoRangeValues* values) const;

  // The number of the encoded values in scratch_, adding them when new.
  uint32_t Intern();
  std::string_view Value(uint32_t value) const {
    return std::string_view(bytes_).substr(starts_[value], starts_[value + 1] - starts_[value]);
  }

  std::vector<GeoField> fields_;  // the type's fields, in record order
  std::vector<Range> ranges_;
  bool sorted_ = true;
  // Each distinct encoding once: bytes_ holds them one after another, value n from
  // starts_[n] to starts_[n + 1]; slots_ is an open-addressing hash table of value
  // numbers plus one (0: empty), each with the low bits of its hash.
  struct Slot {
    uint32_t hash = 0;
    uint32_t value = 0;
  };
  std::string bytes_;
  std::vector<uint64_t> starts_{0};
  std::vector<Slot> slots_;
  std::string scratch_;
  uint64_t added_ = 0;
  uint64_t written_ = 0;
  std::optional<ImportedRange> leftOut_;
};

}  // namespace quovara::tools
