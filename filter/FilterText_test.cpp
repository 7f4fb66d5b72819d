// The filter's text operations, where a slip would change what matches.
#include "filter/FilterText.h"

#include <gtest/gtest.h>

namespace quovara::text {
namespace {

TEST(FilterText, CaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(ToUpper("united states \xfc 1-a"), "UNITED STATES \xfc 1-A");
  EXPECT_EQ(ToLower("GB@Example.COM/\xdc"), "gb@example.com/\xdc");
  EXPECT_TRUE(EqualNoCase(".ASP", ".asp"));
  EXPECT_FALSE(EqualNoCase(".asp", "asp"));
}

TEST(FilterText, ContainsNoCase) {
  EXPECT_TRUE(ContainsNoCase("www.EXAMPLE.com:8080", "example.com"));
  EXPECT_TRUE(ContainsNoCase("anything", ""));
  EXPECT_FALSE(ContainsNoCase("exam", "example"));
  EXPECT_FALSE(ContainsNoCase("", "a"));
}

TEST(FilterText, Trims) {
  EXPECT_EQ(TrimLeft("///a/b/", '/'), "a/b/");
  EXPECT_EQ(Trim("//a/b//", '/'), "a/b");
  EXPECT_EQ(Trim("///", '/'), "");
  EXPECT_EQ(Trim("", '/'), "");
}

TEST(FilterText, ReplaceAll) {
  EXPECT_EQ(ReplaceAll("gb@x/*.*", "*", "page"), "gb@x/page.page");
  EXPECT_EQ(ReplaceAll("gb@gb@", "gb@", "uk@"), "uk@uk@");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
}

TEST(FilterText, LineBreaks) {
  EXPECT_FALSE(HasLineBreak("plain"));
  EXPECT_TRUE(HasLineBreak("a\rb"));
  EXPECT_EQ(EscapeLineBreaks("a\r\nb\n"), "a\\r\\nb\\n");
}

}  // namespace
}  // namespace quovara::text
