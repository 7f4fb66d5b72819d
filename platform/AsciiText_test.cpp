// The one case rule: ASCII letters only, whatever the byte values around them.
#include "platform/AsciiText.h"

#include <gtest/gtest.h>

namespace quovara::ascii {
namespace {

TEST(AsciiText, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(LowerCopy("GB@Example.COM/[`]\xdc\xc4"), "gb@example.com/[`]\xdc\xc4");
  EXPECT_EQ(ToUpper('z'), 'Z');
  EXPECT_EQ(ToUpper('{'), '{');
  EXPECT_EQ(ToLower('@'), '@');
  EXPECT_EQ(ToLower('\xc4'), '\xc4');
}

TEST(AsciiText, EqualNoCase) {
  EXPECT_TRUE(EqualNoCase(".ASP", ".asp"));
  EXPECT_TRUE(EqualNoCase("", ""));
  EXPECT_FALSE(EqualNoCase(".asp", "asp"));
  // '@' and '`' differ from 'A' and 'a' by the case bit but are no letters.
  EXPECT_FALSE(EqualNoCase("@", "`"));
  EXPECT_FALSE(EqualNoCase("[", "{"));
  EXPECT_FALSE(EqualNoCase("\xc4", "\xe4"));
}

}  // namespace
}  // namespace quovara::ascii
