// RangeMerger: one range waiting, compared field by field with the next.
#include "tools/import/RangeMerger.h"

#include "tools/import/RangeText.h"

namespace quovara::tools {

// Holds one range back so that a direct neighbour with equal values can extend it before it
// reaches the writer. Add checks the order, then either extends the waiting range or has Finish
// write it and takes the new one. Call Finish after the last Add, or the last range is never
// written. Only fields that have a column in the database type are compared.
RangeMerger::RangeMerger(int type, GeoDatabaseWriter* writer) : writer_(writer) {
  for (int f = 0; f < kGeoFieldCount; ++f) {
    GeoField field = static_cast<GeoField>(f);
    if (GeoDatabaseWriter::Column(type, field) != 0) fields_.push_back(field);
  }
}

bool RangeMerger::SameValues(const GeoRangeValues& a, const GeoRangeValues& b) const {
  for (GeoField field : fields_) {
    switch (field) {
#define QUOVARA_RECORD_FIELD(field, member, ...) \
  case GeoField::field:                          \
    if (a.member != b.member) return false;      \
    break;
#include "geodb/RecordFields.def"
    }
  }
  return true;
}

GeoWriteStatus RangeMerger::Add(const ImportedRange& range, const GeoRangeValues& values) {
  if (waiting_) {
    if (range.first < previous_.first) return GeoWriteStatus::kOutOfOrder;
    if (range.first <= previous_.last) return GeoWriteStatus::kOverlap;
    // Must come before the merge: with 1-5 waiting, a reversed 6-3 would shrink it to 1-3
    // unnoticed.
    if (range.first > range.last) return GeoWriteStatus::kFirstAfterLast;
    if (range.first == Successor(pending_.last) && SameValues(values, values_)) {
      pending_.last = range.last;
      previous_ = range;
      return GeoWriteStatus::kOk;
    }
    if (GeoWriteStatus status = Finish(); status != GeoWriteStatus::kOk) return status;
  }
  pending_ = range;
  previous_ = range;
  values_ = values;
  waiting_ = true;
  return GeoWriteStatus::kOk;
}

GeoWriteStatus RangeMerger::Finish() {
  if (!waiting_) return GeoWriteStatus::kOk;
  GeoWriteStatus status = writer_->AddRange(pending_.first, pending_.last, values_);
  if (status == GeoWriteStatus::kNeverFound) {
    leftOut_ = pending_;
    status = GeoWriteStatus::kOk;
  } else if (status == GeoWriteStatus::kOk) {
    ++written_;
  }
  // After a refusal the range stays in pending_, where failed() finds it.
  if (status == GeoWriteStatus::kOk) waiting_ = false;
  return status;
}

}  // namespace quovara::tools
