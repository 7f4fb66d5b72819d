// UInt128: an unsigned 128-bit number, the range start of an IPv6 database row.
//
// Two 64-bit halves; built from 16 little-endian bytes or from 16-bit groups shifted
// into place, and compared. A plain value type: any thread, no shared state.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>

namespace quovara {

struct UInt128 {
  uint64_t high = 0;  // bits 64 to 127
  uint64_t low = 0;   // bits 0 to 63

  // The number whose 16 bytes, least significant first, are `bytes`.
  static UInt128 FromLittleEndian(const unsigned char bytes[16]) {
    UInt128 value;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&value.low, bytes, 8);  // two loads where the machine's order is the file's
      std::memcpy(&value.high, bytes + 8, 8);
      return value;
    }
    for (int i = 7; i >= 0; --i) {
      value.low = (value.low << 8) | bytes[i];
      value.high = (value.high << 8) | bytes[i + 8];
    }
    return value;
  }

  // This number plus `group` (below 2^16) shifted left by `shift` (0 to 112, a
  // multiple of 16). The shifted value never overlaps a carry: groups are disjoint.
  UInt128 PlusShifted(uint16_t group, unsigned shift) const;

  // Unsigned three-way comparison.
  friend constexpr std::strong_ordering operator<=>(const UInt128& a, const UInt128& b) {
    if (a.high != b.high) return a.high <=> b.high;
    return a.low <=> b.low;
  }
  friend constexpr bool operator==(const UInt128& a, const UInt128& b) = default;
};

}  // namespace quovara
