// The filter's text operations, where a slip would change what matches.
#include "filter/FilterText.h"

#include <gtest/gtest.h>

#include <string>

namespace quovara::text {
namespace {

TEST(FilterText, CaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(ToUpper("united states \xfc 1-a"), "UNITED STATES \xfc 1-A");
  std::string lowered = "GB@Example.COM/\xdc";
  MakeLower(lowered);
  EXPECT_EQ(lowered, "gb@example.com/\xdc");
}

// Every byte value at every place of a text longer than two words: the word-wise
// changes must agree with the one-byte rule, at the letters' edges ('@', '[', '`', '{')
// and above 0x7F too.
TEST(FilterText, CaseChangesOfEveryByteAtEveryPlace) {
  for (size_t place = 0; place < 19; ++place) {
    for (int value = 0; value < 256; ++value) {
      std::string text(19, 'm');
      text[place] = static_cast<char>(value);
      std::string lowered = text;
      MakeLower(lowered);
      char upper[19];
      CopyUpper(text, upper);
      const char c = static_cast<char>(value);
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      const char up = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      ASSERT_EQ(lowered, std::string(19, 'm').replace(place, 1, 1, lower))
          << "byte " << value << " at " << place;
      ASSERT_EQ(std::string(upper, 19), std::string(19, 'M').replace(place, 1, 1, up))
          << "byte " << value << " at " << place;
    }
  }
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

TEST(FilterText, ControlsAreTheBytesBelowSpaceButTabAndDel) {
  for (int value = 0; value < 256; ++value) {
    const bool control = (value < 0x20 && value != '\t') || value == 0x7F;
    EXPECT_EQ(HasControl(std::string("ab") + static_cast<char>(value)), control) << value;
  }
  EXPECT_FALSE(HasControl(""));
}

TEST(FilterText, LineBreaks) {
  EXPECT_FALSE(HasLineBreak("plain"));
  EXPECT_TRUE(HasLineBreak("a\rb"));
  EXPECT_EQ(EscapeLineBreaks("a\r\nb\n"), "a\\r\\nb\\n");
}

// The word-at-a-time copy against the byte-by-byte operations, for every byte value at
// every position of a text longer than two words (the word loop and the tail both see
// each value), and for texts of every length up to five words.
TEST(FilterText, CopyUpperMatchesToUpperForEveryByteAndLength) {
  auto expectSame = [](const std::string& text) {
    std::string out(text.size(), '#');
    const bool control = CopyUpper(text, out.data());
    EXPECT_EQ(out, ToUpper(text));
    EXPECT_EQ(control, HasControl(text));
  };
  for (int value = 0; value < 256; ++value) {
    for (size_t position = 0; position < 19; ++position) {
      std::string text = "az@[`{AZ\x80\xe1\xfa\xc1\xdamixed1";
      text.resize(19, 'q');
      text[position] = static_cast<char>(value);
      expectSame(text);
    }
  }
  std::string text;
  for (size_t length = 0; length <= 40; ++length) {
    expectSame(text);
    text += static_cast<char>("aZ\r9\xe9z\n@"[length % 8]);
  }
}

}  // namespace
}  // namespace quovara::text
