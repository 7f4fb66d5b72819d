// RangeCollector: values encoded as length-prefixed texts and 4-byte numbers, in the
// order of the type's fields.
#include "tools/import/RangeCollector.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "tools/import/RangeText.h"

namespace quovara::tools {
namespace {

void Put(std::string* out, const std::string& text) {
  size_t size = std::min<size_t>(text.size(), 255);  // longer texts were refused before
  out->push_back(static_cast<char>(size));
  out->append(text, 0, size);
}
void Put(std::string* out, float number) {
  char bytes[sizeof number];
  std::memcpy(bytes, &number, sizeof number);
  out->append(bytes, sizeof bytes);
}

const char* Take(const char* in, std::string* text) {
  size_t size = static_cast<unsigned char>(*in++);
  text->assign(in, size);
  return in + size;
}
const char* Take(const char* in, float* number) {
  std::memcpy(number, in, sizeof *number);
  return in + sizeof *number;
}

bool Before(const auto& a, const auto& b) {
  if (a.first != b.first) return a.first < b.first;
  if (a.last != b.last) return a.last < b.last;
  if (a.input != b.input) return a.input < b.input;
  return a.line < b.line;
}

}  // namespace

RangeCollector::RangeCollector(int type) {
  for (int f = 0; f < kGeoFieldCount; ++f) {
    GeoField field = static_cast<GeoField>(f);
    if (GeoDatabaseWriter::Column(type, field) != 0) fields_.push_back(field);
  }
}

void RangeCollector::Encode(const GeoRangeValues& values) {
  scratch_.clear();
  for (GeoField field : fields_) {
    switch (field) {
#define QUOVARA_RECORD_FIELD(field, member, ...) \
  case GeoField::field:                          \
    Put(&scratch_, values.member);               \
    break;
#include "geodb/RecordFields.def"
    }
  }
}

void RangeCollector::Decode(uint32_t value, GeoRangeValues* values) const {
  const char* in = values_[value]->data();
  for (GeoField field : fields_) {
    switch (field) {
#define QUOVARA_RECORD_FIELD(field, member, ...) \
  case GeoField::field:                          \
    in = Take(in, &values->member);              \
    break;
#include "geodb/RecordFields.def"
    }
  }
}

void RangeCollector::Add(const ImportedRange& range, const GeoRangeValues& values) {
  Encode(values);
  auto [it, added] = index_.try_emplace(scratch_, static_cast<uint32_t>(values_.size()));
  if (added) values_.push_back(&it->first);
  Range r{range.first, range.last, range.line, range.input, it->second};
  if (!ranges_.empty() && Before(r, ranges_.back())) sorted_ = false;
  ranges_.push_back(r);
  ++added_;
}

bool RangeCollector::WriteTo(GeoDatabaseWriter* writer, Failure* failure) {
  if (!sorted_) std::sort(ranges_.begin(), ranges_.end(), Before<Range, Range>);
  std::vector<Range> ranges = std::move(ranges_);
  ranges_.clear();
  auto imported = [](const Range& r) { return ImportedRange{r.first, r.last, r.input, r.line}; };
  GeoRangeValues values;
  uint32_t decoded = UINT32_MAX;
  auto write = [&](const Range& r) {
    if (r.value != decoded) {
      Decode(r.value, &values);
      decoded = r.value;
    }
    GeoWriteStatus status = writer->AddRange(r.first, r.last, values);
    if (status != GeoWriteStatus::kOk) {
      failure->status = status;
      failure->range = imported(r);
      return false;
    }
    ++written_;
    return true;
  };
  // `run` is the merged range not yet written; each next range either extends it, or
  // starts the next run once it is written.
  size_t run = 0;
  ImportedRange previous = ranges.empty() ? ImportedRange{} : imported(ranges[0]);
  for (size_t i = 1; i < ranges.size(); ++i) {
    Range& last = ranges[run];
    Range next = ranges[i];
    if (next.first <= last.last) {
      failure->status = GeoWriteStatus::kOverlap;
      failure->range = imported(next);
      failure->previous = previous;
      return false;
    }
    previous = imported(next);
    if (next.value == last.value && next.first == Successor(last.last)) {
      last.last = next.last;
      continue;
    }
    if (!write(last)) return false;
    ranges[++run] = next;
  }
  return ranges.empty() || write(ranges[run]);
}

}  // namespace quovara::tools
