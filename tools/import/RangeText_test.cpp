// RangeText: networks at every awkward prefix length, both families, and the texts that
// are no network; addresses written back as text.
#include "tools/import/RangeText.h"

#include <gtest/gtest.h>

namespace quovara::tools {
namespace {

TEST(RangeTextTest, NetworksGiveTheirFirstAndLastAddress) {
  struct Case {
    const char* network;
    bool ipv6;
    const char* first;
    const char* last;
  } cases[] = {
      {"1.2.3.0/24", false, "1.2.3.0", "1.2.3.255"},
      {"1.2.3.4/24", false, "1.2.3.0", "1.2.3.255"},  // host bits set: the network holding it
      {"5.6.7.8/21", false, "5.6.0.0", "5.6.7.255"},
      {"10.0.0.33/27", false, "10.0.0.32", "10.0.0.63"},
      {"9.9.9.9/32", false, "9.9.9.9", "9.9.9.9"},
      {"200.1.2.3/1", false, "128.0.0.0", "255.255.255.255"},
      {"1.2.3.4/0", false, "0.0.0.0", "255.255.255.255"},
      {"2001:db8::/32", true, "2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"2001:db8:1:2:3:4:5:6/63", true, "2001:db8:1:2::", "2001:db8:1:3:ffff:ffff:ffff:ffff"},
      {"2001:db8::1/64", true, "2001:db8::", "2001:db8::ffff:ffff:ffff:ffff"},
      {"2001:db8::ff/65", true, "2001:db8::", "2001:db8::7fff:ffff:ffff:ffff"},
      {"2a00:1450::9/125", true, "2a00:1450::8", "2a00:1450::f"},
      {"::1/128", true, "::1", "::1"},
      {"ffff::/0", true, "::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    UInt128 first, last;
    // Starts with the wrong family, so the check below passes only if ParseNetwork really set it.
    bool ipv6 = !c.ipv6;
    ASSERT_TRUE(ParseNetwork(c.network, &first, &last, &ipv6));
    EXPECT_EQ(ipv6, c.ipv6);
    // Comparing as text keeps the table readable and puts AddressText through both families as
    // well.
    EXPECT_EQ(AddressText(first, ipv6), c.first);
    EXPECT_EQ(AddressText(last, ipv6), c.last);
  }
}

// Covers a missing or empty prefix, one past the width, a sign, a trailing letter, too many
// digits, a second slash, and addresses that are short, unreadable or absent.
TEST(RangeTextTest, TextsThatAreNoNetworkAreRefused) {
  for (const char* text : {"1.2.3.0", "1.2.3.0/", "1.2.3.0/33", "1.2.3.0/-1", "1.2.3.0/2x",
                           "1.2.3/24", "::/129", "::/0128", "x/8", "/8", "1.2.3.0/24/1", ""}) {
    SCOPED_TRACE(text);
    UInt128 first, last;
    bool ipv6 = false;
    EXPECT_FALSE(ParseNetwork(text, &first, &last, &ipv6));
  }
}

}  // namespace
}  // namespace quovara::tools
