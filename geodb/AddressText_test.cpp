// The address checks, the IPv6 conversion and the splitting they share.
#include "geodb/AddressText.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quovara {
namespace {

TEST(IsValidIPv4Test, AcceptsOnlyFourDottedDecimalPartsUpTo255) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"1.2.3.4", true},
      {"010.0.0.1", true},  // leading zeros allowed
      {"1.2.3.08", true},
      {"000255.0.0.0", true},
      {std::string(10000, '0') + "1.2.3.4", true},
      {"1.2.3.256", false},
      {"1.2.3.0256", false},
      {"1.2.3.1000", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"1..2.3", false},
      {".1.2.3", false},
      {"1.2.3.4.", false},
      {"...", false},
      {".", false},
      {"1.2.3. 4", false},
      {" 1.2.3.4", false},
      {"1.2.3.4\n", false},
      {"", false},
      {"::1", false},
      {"0x1.2.3.4", false},
      {"1.2.3.-4", false},
      {"+1.2.3.4", false},
      {std::string("1.2.3.4\0", 8), false},
      {std::string("1\0.2.3.4", 8), false},
      {"1.2.3.\xb9", false},
      {std::string(10000, '9') + ".2.3.4", false},
  };
  // Failure messages show at most 40 characters, since some cases are thousands long.
  for (const Case& c : cases)
    EXPECT_EQ(IsValidIPv4(c.text), c.valid) << '"' << c.text.substr(0, 40) << '"';
}

// Colons are what decide the close cases: 1::2::3:4:5:6 has two "::" but 2+2+1+1+1 = 7 colons and
// passes, while 1::2::3 has 4 and fails.
TEST(IsValidIPv6Test, ChecksColonsGroupsAndDoubleColons) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"::1", true},
      {"::", true},
      {":", true},    // two empty groups
      {":::", true},  // three colons in a row count as one "::"
      {"1::", true},
      {"2001:db8::1", true},
      {"1:2:3", true},
      {"1:2:3:4:5:6:7:8", true},
      {"1::2::3:4:5:6", true},  // two "::" but exactly 7 colons
      {"::AbCd", true},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"1:2:3:4:5:6:7:8:9", false},  // 8 colons
      {"::3:4:5:6:7:8", true},
      {"::2:3:4:5:6:7:8", false},  // 8 colons, although "::" would stand for one group
      {"1::2::3", false},          // two "::" with 4 colons
      {"::ffff:1.2.3.4", false},
      {"fe80::1%3", false},
      {"::12345", false},
      {":: 1", false},
      {" ::1", false},
      {"1.2.3.4", false},
      {"", false},
      {"12345", false},
      {"g::", false},
      {std::string("::1\0", 4), false},
      {"::\xe9", false},
      {std::string(10000, ':'), false},
      {"1:" + std::string(10000, 'a'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidIPv6(c.text), c.valid) << '"' << c.text.substr(0, 40) << '"';
    UInt128 n;
    // ParseIPv6 must accept and refuse the same texts as the check; the number it gives is
    // compared in the tests further down.
    EXPECT_EQ(ParseIPv6(c.text, &n), c.valid) << '"' << c.text.substr(0, 40) << '"';
  }
}

// The platform's conversion, which ParseIPv4 must agree with on every valid text.
uint32_t InetAddrNumber(const std::string& text) { return ntohl(inet_addr(text.c_str())); }

TEST(ParseIPv4Test, AgreesWithInetAddrOnValidTexts) {
  struct Case {
    std::string text;
    uint32_t number;
  } cases[] = {
      {"0.0.0.0", 0},
      {"1.2.3.4", 0x01020304},
      {"255.255.255.255", 0xFFFFFFFF},
      {"192.168.0.10", 0xC0A8000A},
      {"010.0.0.1", 0x08000001},  // octal part
      {"1.2.3.010", 0x01020308},
      {"0177.0.0.0", 0x7F000000},
      {"00.0.0.0", 0},
      {"1.2.3.08", 0xFFFFFFFF},  // not octal: the whole text fails
      {"09.1.1.1", 0xFFFFFFFF},
      {std::string(300, '0') + "1.2.3.4", 0x01020304},
  };
  for (const Case& c : cases) {
    uint32_t number = 0;
    // The return value has to be tested first: `number` starts at 0, which is also the right
    // answer for 0.0.0.0.
    ASSERT_TRUE(ParseIPv4(c.text, &number)) << c.text.substr(0, 40);
    EXPECT_EQ(number, c.number) << c.text.substr(0, 40);
    EXPECT_EQ(number, InetAddrNumber(c.text)) << c.text.substr(0, 40);
  }
  // Random valid texts, a quarter of their parts with leading zeros.
  std::mt19937 random(5);
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int part = 0; part < 4; ++part) {
      if (part > 0) text += '.';
      // One or two zeros in front turn the part octal: 17 becomes 017, which is 15, and 89 becomes
      // 089, which makes the whole number 0xFFFFFFFF.
      if (random() % 4 == 0) text.append(1 + random() % 2, '0');
      text += std::to_string(random() % 256);
    }
    uint32_t number = 0;
    ASSERT_TRUE(ParseIPv4(text, &number)) << text;
    ASSERT_EQ(number, InetAddrNumber(text)) << text;
  }
}

// Random texts of digits and dots, now and then another byte, against the rule read piece
// by piece (four non-empty decimal parts of at most 255) and inet_addr's number.
TEST(ParseIPv4Test, AgreesWithTheRuleOnRandomTexts) {
  // 40 digits, 4 dots and one x: about one character in eleven is a dot, which lets four-part
  // texts turn up by chance.
  const std::string alphabet = "0123456789012345678901234567890123456789....x";
  std::mt19937 random(4);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (size_t k = random() % 18; k > 0; --k) text += alphabet[random() % alphabet.size()];
    // SplitText keeps empty pieces, so "1.2.3." has four parts here and is refused by the test for
    // an empty part, not by the count.
    const std::vector<std::string> parts = SplitText(text, ".");
    bool valid = parts.size() == 4;
    for (const std::string& part : parts) {
      valid = valid && !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
      // Leaving at the first bad part matters, because the last statement of the loop assigns
      // `valid` afresh and a later good part would hide the bad one.
      if (!valid) break;
      // For a part of zeros alone the search finds nothing and returns npos; the minimum turns
      // that into the part's size, giving an empty value where substr would throw.
      const std::string value = part.substr(std::min(part.find_first_not_of('0'), part.size()));
      // The length is tested before the conversion, so std::stoul sees at most three digits. An
      // empty value counts as 0.
      valid = value.size() <= 3 && (value.empty() || std::stoul(value) <= 255);
    }
    uint32_t number = 0;
    ASSERT_EQ(ParseIPv4(text, &number), valid) << '"' << text << '"';
    if (valid) {
      ASSERT_EQ(number, InetAddrNumber(text)) << '"' << text << '"';
    }
  }
}

// With fewer than 7 colons "::" grows to fill eight groups: 2001:db8::1 gets five zero groups.
// With exactly 7, each empty piece is one zero group, so 1::2::3:4:5:6 reads as 1, 0, 2, 0, 3, 4,
// 5, 6.
TEST(IPv6ToNumberTest, FillsDoubleColonsAndMissingGroups) {
  struct Case {
    const char* text;
    UInt128 number;
  } cases[] = {
      {"::1", {0, 1}},
      {"::", {0, 0}},
      {":", {0, 0}},
      {":::", {0, 0}},
      {"1::", {1ull << 48, 0}},
      {"2001:db8::1", {0x20010db800000000ull, 1}},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", {0x20010db800000000ull, 1}},
      {"1:2:3", {0x0001000200030000ull, 0}},
      {"1:2:3:4:5:6:7:8", {0x0001000200030004ull, 0x0005000600070008ull}},
      {"1::2::3:4:5:6", {0x0001000000020000ull, 0x0003000400050006ull}},
      {"::AbCd", {0, 0xabcd}},
      {"::abcd", {0, 0xabcd}},
      {"1::8", {1ull << 48, 8}},
      {"1:2:3:4:5:6::8", {0x0001000200030004ull, 0x0005000600000008ull}},
      {"::3:4:5:6:7:8", {0x0000000000030004ull, 0x0005000600070008ull}},  // 7 colons: as written
      {"8000::", {0x8000000000000000ull, 0}},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {~0ull, ~0ull}},
      {"0:0:0:ffff:ffff::", {0x000000000000ffffull, 0xffff000000000000ull}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // IPv6ToNumber is defined for valid texts, so the check has to pass before the conversion is
    // called.
    ASSERT_TRUE(IsValidIPv6(c.text));
    UInt128 n = IPv6ToNumber(c.text);
    EXPECT_EQ(n.high, c.number.high);
    EXPECT_EQ(n.low, c.number.low);
    UInt128 parsed;
    ASSERT_TRUE(ParseIPv6(c.text, &parsed));
    EXPECT_EQ(parsed.high, c.number.high);
    EXPECT_EQ(parsed.low, c.number.low);
  }
}

// The one-pass parse against the check and the conversion it stands for, on random texts
// of colons, digits and a few other bytes, most of them short enough to be valid.
TEST(ParseIPv6Test, AgreesWithTheCheckAndTheConversion) {
  // Five of the 30 characters are colons, so short groups are common; g, the dot and the blank
  // bring in refusals.
  const std::string alphabet = "::::0123456789abcdefABCDEF:g. ";
  std::mt19937 random(6);
  int valid = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    // Lengths run from 0 to 41, just past the longest valid text of 8 * 4 digits and 7 colons, 39
    // characters.
    const size_t length = random() % 42;
    for (size_t k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    UInt128 parsed;
    const bool ok = ParseIPv6(text, &parsed);
    ASSERT_EQ(ok, IsValidIPv6(text)) << '"' << text << '"';
    if (!ok) continue;
    ++valid;
    const UInt128 n = IPv6ToNumber(text);
    ASSERT_EQ(parsed.high, n.high) << '"' << text << '"';
    ASSERT_EQ(parsed.low, n.low) << '"' << text << '"';
  }
  EXPECT_GT(valid, 1000);  // the comparison saw many valid texts, not only refusals
}

TEST(SplitTextTest, KeepsEmptyPiecesAndCutsAtAnyDelimiter) {
  using Pieces = std::vector<std::string>;
  struct Case {
    std::string text;
    // A C string cannot carry a zero byte as a delimiter, hence the separate test below.
    const char* delimiters;
    Pieces pieces;
  } cases[] = {
      {"", ".", {}},
      {"a", ".", {"a"}},
      {"1.2.3.4", ".", {"1", "2", "3", "4"}},
      {".a", ".", {"", "a"}},
      {"a.", ".", {"a", ""}},
      {"a..b", ".", {"a", "", "b"}},
      {".", ".", {"", ""}},
      {"::1", ":", {"", "", "1"}},
      {"a.b:c", ".:", {"a", "b", "c"}},
      {"abc", "", {"abc"}},
      {std::string("a\0.b", 4), ".", {std::string("a\0", 2), "b"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitText(c.text, c.delimiters), c.pieces) << '"' << c.text << '"';
}

TEST(SplitTextTest, CutsAtAZeroByteDelimiter) {
  // Both lengths are given explicitly; without them the text would be "a" and the delimiter set
  // empty.
  EXPECT_EQ(SplitText(std::string("a\0b", 3), std::string_view("\0", 1)),
            (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quovara
