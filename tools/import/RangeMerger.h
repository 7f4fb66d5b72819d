// RangeMerger: adds ranges that ascend straight to a GeoDatabaseWriter, merging each
// range into the one before when it follows it directly with equal values.
//
// The import's first way: nothing is kept but the range waiting to be written, so
// memory is the writer's alone. A range that starts before the previous one makes Add
// answer kOutOfOrder; the caller then starts again with a RangeCollector, which sorts.
// One object belongs to one thread.
#pragma once

#include <optional>
#include <vector>

#include "geodb/GeoDatabaseWriter.h"
#include "tools/import/RangeImporter.h"

namespace quovara::tools {

class RangeMerger {
 public:
  // A merger into `writer` (a file of database type `type`), which it does not own.
  RangeMerger(int type, GeoDatabaseWriter* writer);

  // Adds a range: kOk, kOutOfOrder (it starts before the previous range), kOverlap (it
  // starts inside the previous range, previous() names that one) or the writer's
  // refusal of the range waiting before it (failed() names that one).
  GeoWriteStatus Add(const ImportedRange& range, const GeoRangeValues& values);
  // Writes the range still waiting; kOk or the writer's refusal. A range the writer
  // leaves out (kNeverFound, the last address alone) is kOk and named by leftOut().
  GeoWriteStatus Finish();

  // The range read before the one Add refused, and the range the writer refused.
  const ImportedRange& previous() const { return previous_; }
  const ImportedRange& failed() const { return pending_; }
  // Ranges written, after merging.
  uint64_t WrittenCount() const { return written_; }
  // The range the writer left out, if any: it can only be the last.
  const std::optional<ImportedRange>& leftOut() const { return leftOut_; }

 private:
  bool SameValues(const GeoRangeValues& a, const GeoRangeValues& b) const;

  GeoDatabaseWriter* writer_;
  std::vector<GeoField> fields_;  // the type's fields, in record order
  bool waiting_ = false;
  ImportedRange pending_;   // the merged range waiting to be written (its first part's place)
  ImportedRange previous_;  // the last range added
  GeoRangeValues values_;   // pending_'s values
  uint64_t written_ = 0;
  std::optional<ImportedRange> leftOut_;  // the range the writer left out
};

}  // namespace quovara::tools
