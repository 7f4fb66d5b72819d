// RangeCollector: values encoded as length-prefixed texts and 4-byte numbers, in the
// order of the type's fields.
#include "tools/import/RangeCollector.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "tools/import/RangeText.h"

namespace quovara::tools {
namespace {

// The length takes one byte, hence the limit of 255: "US" becomes the byte 2, then U and S.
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

// The length goes through unsigned char because a plain char may be signed, which would turn a
// length of 200 negative.
const char* Take(const char* in, std::string* text) {
  size_t size = static_cast<unsigned char>(*in++);
  text->assign(in, size);
  return in + size;
}
const char* Take(const char* in, float* number) {
  std::memcpy(number, in, sizeof *number);
  return in + sizeof *number;
}

// Input and line break ties between equal ranges, so the order does not depend on std::sort, which
// is not stable.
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

// The encoding carries no field tags: it can be read back only by walking the same fields_ in the
// same order as Encode.
void RangeCollector::Decode(uint32_t value, GeoRangeValues* values) const {
  const char* in = Value(value).data();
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

// Finds the text in scratch_ or appends it to bytes_, and returns its index. The table uses linear
// probing; a slot holds the index plus 1, so that 0 marks a free one. Growing at half full (at 512
// values, 1024 slots become 2048) guarantees a free slot that ends every probe.
uint32_t RangeCollector::Intern() {
  size_t count = starts_.size() - 1;
  if (count * 2 >= slots_.size()) {
    // Grow and put every value back in its new place, found from its kept hash.
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    // The size is a power of two, so the mask does the work of a modulo.
    size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.value == 0) continue;
      size_t i = slot.hash & mask;
      while (slots_[i].value != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }
  size_t mask = slots_.size() - 1;
  uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>{}(scratch_));
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.value == 0) {
      bytes_.append(scratch_);
      starts_.push_back(bytes_.size());
      slot = Slot{hash, static_cast<uint32_t>(count + 1)};
      return static_cast<uint32_t>(count);
    }
    // Different texts can share a 32-bit hash, so the bytes decide.
    if (slot.hash == hash && Value(slot.value - 1) == scratch_) return slot.value - 1;
  }
}

// Encode must run first, as Intern reads scratch_. Input that arrives in order leaves sorted_ true
// and spares WriteTo the sort.
void RangeCollector::Add(const ImportedRange& range, const GeoRangeValues& values) {
  Encode(values);
  Range r{range.first, range.last, range.line, range.input, Intern()};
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
  // Stands for no value decoded yet; consecutive ranges with the same value then share one
  // decoding.
  uint32_t decoded = UINT32_MAX;
  auto write = [&](const Range& r) {
    if (r.value != decoded) {
      Decode(r.value, &values);
      decoded = r.value;
    }
    GeoWriteStatus status = writer->AddRange(r.first, r.last, values);
    // Such a range is remembered in leftOut_ and not counted as written, but it does not stop the
    // import.
    if (status == GeoWriteStatus::kNeverFound) {
      leftOut_ = imported(r);
      return true;
    }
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
  // Kept apart from the merged run, so that an overlap is reported with the range as it was added.
  ImportedRange previous = ranges.empty() ? ImportedRange{} : imported(ranges[0]);
  for (size_t i = 1; i < ranges.size(); ++i) {
    Range& last = ranges[run];
    Range next = ranges[i];
    // Exact duplicates end here too, even when their values are equal.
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
    // run + 1 is at most i, so merging in place overwrites only entries already read.
    ranges[++run] = next;
  }
  // The loop writes a run only when the next one starts, so the last is still pending here.
  return ranges.empty() || write(ranges[run]);
}

}  // namespace quovara::tools
