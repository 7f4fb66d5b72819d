// GeoDatabaseIndex: planning the search's steps, reading the starts they probe, and the
// walk down the kept steps.
#include "geodb/GeoDatabaseIndex.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

namespace quovara {
namespace {

constexpr size_t kMaxBytes = size_t{1} << 20;
constexpr size_t kCacheLine = 64;

// Room for `count` values of T, 64-byte aligned; nullptr when memory is short.
template <typename T>
T* AllocateAligned(size_t count) {
  size_t bytes = (count * sizeof(T) + kCacheLine - 1) / kCacheLine * kCacheLine;
  // The aligned operator new, which every C++ library has (not all C libraries have
  // aligned_alloc).
  return static_cast<T*>(::operator new (bytes, std::align_val_t{kCacheLine}, std::nothrow));
}

// The levels of a complete tree of values of `size` bytes, slot 0 unused, in `maxBytes`.
int LevelsThatFit(size_t maxBytes, size_t size) {
  size_t nodes = maxBytes / size;  // 2^levels slots at most
  return nodes < 2 ? 0 : static_cast<int>(std::bit_width(nodes)) - 1;
}

// Fills node `node` (at level `level`) and those below it with the starts of the rows
// they probe, in order of ascending rows mostly, so that the file is read front to back.
template <typename Number, typename ReadStart>
void Fill(Number* nodes, size_t node, int level, int levels, int64_t base, const int64_t* halves,
          const ReadStart& readStart) {
  if (level == levels) return;
  Fill(nodes, 2 * node, level + 1, levels, base, halves, readStart);
  nodes[node] = readStart(base + halves[level]);
  Fill(nodes, 2 * node + 1, level + 1, levels, base + halves[level], halves, readStart);
}

// Each step compares with its node and goes to a child; kAhead levels down, the nodes
// that can follow share one cache line, loaded ahead while there are such levels (the
// line is then inside the array). `decide` gives a step's direction, or stops the walk;
// the steps taken are returned.
template <typename Number, size_t kAhead, typename Decide>
int WalkNodes(const Number* nodes, int levels, const int64_t* halves, const Decide& decide,
              int64_t* row) {
  constexpr int kAheadLevels = std::countr_zero(kAhead);
  size_t node = 1;
  int64_t found = 0;
  int level = 0;
  for (; level < levels; ++level) {
    if (level < levels - kAheadLevels) __builtin_prefetch(nodes + kAhead * node);
    int right = decide(nodes[node]);
    if (right < 0) break;
    found += right ? halves[level] : 0;
    node = 2 * node + static_cast<size_t>(right);
  }
  *row = found;
  return level;
}

}  // namespace

void GeoDatabaseIndex::Free::operator()(void* p) const {
  ::operator delete (p, std::align_val_t{kCacheLine});
}

size_t GeoDatabaseIndex::Budget(uint64_t fileSize) {
  return static_cast<size_t>(std::min<uint64_t>(kMaxBytes, fileSize / 100));
}

void GeoDatabaseIndex::PlanSteps(uint32_t rowCount, int maxLevels) {
  rowCount_ = rowCount;
  int64_t count = rowCount;
  levels_ = 0;
  counts_[0] = count;
  while (count > 1 && levels_ < maxLevels) {
    halves_[levels_] = count >> 1;
    count -= count >> 1;
    counts_[++levels_] = count;
  }
}

void GeoDatabaseIndex::Clear() {
  v4_.reset();
  v6_.reset();
  levels_ = 0;
  counts_[0] = rowCount_;
}

size_t GeoDatabaseIndex::Bytes() const {
  size_t slots = levels_ == 0 ? 0 : size_t{1} << levels_;
  return v4_ ? slots * sizeof(uint32_t) : v6_ ? slots * sizeof(uint64_t) : 0;
}

void GeoDatabaseIndex::BuildIPv4(uint32_t rowCount, size_t maxBytes,
                                 const std::function<uint32_t(int64_t)>& readStart) {
  Clear();
  PlanSteps(rowCount, LevelsThatFit(maxBytes, sizeof(uint32_t)));
  if (levels_ == 0) return;
  v4_.reset(AllocateAligned<uint32_t>(size_t{1} << levels_));
  if (!v4_) {
    PlanSteps(rowCount, 0);
    return;
  }
  v4_[0] = 0;
  Fill(v4_.get(), 1, 0, levels_, 0, halves_, readStart);
}

void GeoDatabaseIndex::BuildIPv6(uint32_t rowCount, size_t maxBytes,
                                 const std::function<UInt128(int64_t)>& readStart) {
  Clear();
  PlanSteps(rowCount, LevelsThatFit(maxBytes, sizeof(uint64_t)));
  if (levels_ == 0) return;
  v6_.reset(AllocateAligned<uint64_t>(size_t{1} << levels_));
  if (!v6_) {
    PlanSteps(rowCount, 0);
    return;
  }
  v6_[0] = 0;
  Fill(v6_.get(), 1, 0, levels_, 0, halves_,
       [&readStart](int64_t row) { return readStart(row).high; });
}

void GeoDatabaseIndex::WalkIPv4(uint32_t n, int64_t* base, int64_t* count) const {
  auto decide = [n](uint32_t start) { return static_cast<int>(!(n < start)); };
  const int steps = WalkNodes<uint32_t, 16>(v4_.get(), levels_, halves_, decide, base);
  *count = counts_[steps];
}

// A node holds its start's high half. Where it differs from n's, it decides the step as
// the whole start does; where they are equal, only the low half can, which is in the file.
void GeoDatabaseIndex::WalkIPv6(const UInt128& n, int64_t* base, int64_t* count) const {
  auto decide = [&n](uint64_t high) {
    return n.high == high ? -1 : static_cast<int>(n.high > high);
  };
  const int steps = WalkNodes<uint64_t, 8>(v6_.get(), levels_, halves_, decide, base);
  *count = counts_[steps];
}

}  // namespace quovara
