// GeoDatabaseIndex: the range starts that a database's search probes in its first steps,
// read from the file once at open and kept in a small array laid out for the cache.
//
// The search over rowCount rows (GeoDatabase.cpp) halves the rows left at every step, and
// how many rows a step leaves does not depend on the address: only which half does. So
// the rows that its first L steps may probe form a complete binary tree of 2^L - 1 rows.
// The index keeps their starts in breadth-first order (node i's children at 2i and
// 2i + 1, node 1 the first step's row), each start as the file's read gives it, zero
// bytes past the end included; of an IPv6 start only its high 64 bits, which decide a
// step wherever they differ from the address's (nearly always), so that the budget holds
// one more step. Walking the index therefore takes exactly the steps that the search over
// the file takes, on any file, and leaves it where the search over the file would be
// after L steps; an IPv6 walk stops early at a node whose high half equals the address's,
// where the search over the file goes on. The deeper nodes of four levels (IPv4) or
// three levels (IPv6) below a node share one cache line, which a walk loads ahead.
//
// Owned by its GeoDatabase; Build is for the owner at open, before any lookup. After
// that it is read-only, and any number of threads may Walk it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "geodb/UInt128.h"

namespace quovara {

class GeoDatabaseIndex {
 public:
  // The most bytes the index of a file of `fileSize` bytes may take: 1 MiB, or 1% of the
  // file where that is less.
  static size_t Budget(uint64_t fileSize);

  // Keeps the starts of the first steps of the search over `rowCount` rows, as many
  // steps as fit in `maxBytes`; `readStart(row)` gives a row's start as the search over
  // the file reads it. Replaces what was kept; keeps nothing when no step fits.
  void BuildIPv4(uint32_t rowCount, size_t maxBytes,
                 const std::function<uint32_t(int64_t)>& readStart);
  void BuildIPv6(uint32_t rowCount, size_t maxBytes,
                 const std::function<UInt128(int64_t)>& readStart);

  // Forgets what was kept: the search then reads every step from the file.
  void Clear();

  // The steps kept (0 when nothing is), and the bytes their starts take.
  int Levels() const { return levels_; }
  size_t Bytes() const;

  // The search's kept steps for `n`: *base and *count become the first of the rows left
  // and their number, as the search over the file has them after Levels() steps (IPv6:
  // after the steps the high halves decide). With nothing kept, row 0 and rowCount. The
  // call must match the family the index was built for.
  void WalkIPv4(uint32_t n, int64_t* base, int64_t* count) const;
  void WalkIPv6(const UInt128& n, int64_t* base, int64_t* count) const;

 private:
  // Step k's count and half for the first `maxLevels` steps of a search over `rowCount`
  // rows; sets levels_.
  void PlanSteps(uint32_t rowCount, int maxLevels);

  int levels_ = 0;
  int64_t rowCount_ = 0;
  int64_t counts_[34] = {};  // rows left before step k (counts_[levels_] after the last)
  int64_t halves_[33] = {};  // rows step k moves past when the start is not above n
  // Node i at index i (index 0 unused), 64-byte aligned so that a node's descendants
  // share lines; only one of the two is in use.
  struct Free {
    void operator()(void* p) const;
  };
  std::unique_ptr<uint32_t[], Free> v4_;
  std::unique_ptr<uint64_t[], Free> v6_;  // IPv6 starts' high halves
};

}  // namespace quovara
