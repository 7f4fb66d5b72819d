// UInt128: byte order, unsigned comparison across the halves, shifted groups.
#include "geodb/UInt128.h"

#include <gtest/gtest.h>

namespace quovara {
namespace {

TEST(UInt128Test, FromLittleEndianTakesByteZeroAsLeastSignificant) {
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
  UInt128 n = UInt128::FromLittleEndian(bytes);
  EXPECT_EQ(n.low, 0x0807060504030201ull);
  EXPECT_EQ(n.high, 0x100F0E0D0C0B0A09ull);
}

TEST(UInt128Test, ComparesAsOneUnsignedNumber) {
  struct Case {
    UInt128 a, b;
    int order;  // sign of a - b
  } cases[] = {
      {{0, 0}, {0, 0}, 0},
      {{0, 1}, {0, 2}, -1},
      {{1, 0}, {0, ~0ull}, 1},                                          // the high half decides
      {{0x8000000000000000ull, 0}, {0x7FFFFFFFFFFFFFFFull, ~0ull}, 1},  // top bit set is largest
      {{0, 0x8000000000000000ull}, {0, 1}, 1},
      {{~0ull, ~0ull}, {~0ull, ~0ull - 1}, 1},
  };
  for (const Case& c : cases) {
    auto order = c.a <=> c.b;
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
    EXPECT_EQ(c.a == c.b, c.order == 0);
  }
}

TEST(UInt128Test, PlusShiftedPlacesEachGroup) {
  UInt128 n;
  for (unsigned shift = 0; shift <= 112; shift += 16)
    n = n.PlusShifted(static_cast<uint16_t>(shift + 1), shift);
  EXPECT_EQ(n.low, 0x0031002100110001ull);
  EXPECT_EQ(n.high, 0x0071006100510041ull);
  EXPECT_EQ(UInt128{}.PlusShifted(0xFFFF, 56).high, 0xFFull);  // straddling the halves
  EXPECT_EQ(UInt128{}.PlusShifted(0xFFFF, 56).low, 0xFF00000000000000ull);
}

}  // namespace
}  // namespace quovara
