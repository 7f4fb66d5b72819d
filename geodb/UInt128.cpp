// UInt128: adding shifted 16-bit groups.
#include "geodb/UInt128.h"

namespace quovara {

UInt128 UInt128::PlusShifted(uint16_t group, unsigned shift) const {
  UInt128 value = *this;
  if (shift >= 128) return value;
  if (shift >= 64) {
    value.high += static_cast<uint64_t>(group) << (shift - 64);
  } else {
    uint64_t part = static_cast<uint64_t>(group) << shift;
    // A group shifted by 49 to 63 straddles the halves; its upper bits go high.
    uint64_t carry = shift > 48 ? static_cast<uint64_t>(group) >> (64 - shift) : 0;
    uint64_t sum = value.low + part;
    if (sum < value.low) ++carry;
    value.low = sum;
    value.high += carry;
  }
  return value;
}

}  // namespace quovara
