// The header rules both ISAPI hosts apply, on the names and values filters give them.
#include "host/HeaderRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the header rules as plain functions, with no host or filter involved. Settable names are
// table-driven: each NameCase pairs a name with the token length expected before its final colon,
// 0 meaning refused, and SettableName runs once per case. The other tests cover the token table
// byte by byte, line breaks in values, the lookup of GetHeader names and the HTTP_ variables.
struct NameCase {
  const char* name;
  size_t settable;  // quovara_settable_name_length
};

class SettableName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SettableName, IsATokenBeforeAFinalColon) {
  EXPECT_EQ(quovara_settable_name_length(GetParam().name), GetParam().settable);
}

// The third name holds the 15 punctuation bytes of a token plus "09azAZ", hence 21. "Host::" and
// "X-A:B:" give 0 because only the last colon is taken off and the one left is no token byte.
INSTANTIATE_TEST_SUITE_P(Names, SettableName,
                         ::testing::Values(NameCase{"X-Country-Short:", 15}, NameCase{"x:", 1},
                                           NameCase{"!#$%&'*+-.^_`|~09azAZ:", 21},
                                           NameCase{"Host", 0}, NameCase{"url", 0},
                                           NameCase{":", 0}, NameCase{"", 0},
                                           NameCase{"Bad Name:", 0}, NameCase{"Bad\tName:", 0},
                                           NameCase{"X-A:B:", 0}, NameCase{"X-\"Quoted\":", 0},
                                           NameCase{"X-(Paren):", 0}, NameCase{"X-Evil\r\n:", 0},
                                           NameCase{"X-\xc3\xa9t\xc3\xa9:", 0},
                                           NameCase{"X-Del\x7f:", 0}, NameCase{"Host::", 0}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                           // The index keeps the test names unique: ":" and "" have no letters and
                           // become "case5_" and "case6_".
                           std::string label = "case" + std::to_string(info.index) + "_";
                           for (const char* p = info.param.name; *p; ++p) {
                             // Other bytes are dropped because a GoogleTest parameter name may
                             // hold only letters, digits and underscores.
                             if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) label += *p;
                           }
                           return label;
                         });

// Goes through all 256 bytes, so a wrong entry anywhere in the table shows: 'A' must give 'a', '7'
// itself, and ':' or a byte from 0x80 up must give 0.
TEST(HeaderRules, TokenTableLowersEveryTokenByteAndNothingElse) {
  const std::string token = "!#$%&'*+-.^_`|~";
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool isToken = letter || (c >= '0' && c <= '9') ||
                         (c != 0 && token.find(static_cast<char>(c)) != std::string::npos);
    const int lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    EXPECT_EQ(quovara_token_lower[c], isToken ? lower : 0) << c;
  }
}

TEST(HeaderRules, ValuesWithALineBreakAreRefused) {
  EXPECT_EQ(quovara_value_length(""), 0u);
  EXPECT_EQ(quovara_value_length("US"), 2u);
  // Tabs and spaces are allowed inside a value; only CR and LF are refused.
  EXPECT_EQ(quovara_value_length("a\tb c"), 5u);
  const size_t refused = static_cast<size_t>(-1);
  EXPECT_EQ(quovara_value_length("a\r\nX-Evil: 1"), refused);
  EXPECT_EQ(quovara_value_length("a\nb"), refused);
  // A break at the very end counts too, even with nothing after it.
  EXPECT_EQ(quovara_value_length("a\r"), refused);
  EXPECT_EQ(quovara_value_length("\n"), refused);
}

TEST(HeaderRules, GetHeaderNames) {
  EXPECT_EQ(quovara_header_kind_of("url"), QUOVARA_HEADER_URL);
  EXPECT_EQ(quovara_header_kind_of("URL"), QUOVARA_HEADER_URL);
  EXPECT_EQ(quovara_header_kind_of("Method"), QUOVARA_HEADER_METHOD);
  EXPECT_EQ(quovara_header_kind_of("VERSION"), QUOVARA_HEADER_VERSION);
  // With a colon they are request headers like any other.
  EXPECT_EQ(quovara_header_kind_of("url:"), QUOVARA_HEADER_FIELD);
  // The whole name must match, not just its start.
  EXPECT_EQ(quovara_header_kind_of("urls"), QUOVARA_HEADER_FIELD);
  EXPECT_EQ(quovara_header_kind_of("Host:"), QUOVARA_HEADER_FIELD);

  EXPECT_EQ(quovara_header_lookup_length("Host:", 5), 4u);
  EXPECT_EQ(quovara_header_lookup_length("Host", 4), 4u);
  // One colon is removed and no more, so the name looked up here is "Host:", of 5 bytes.
  EXPECT_EQ(quovara_header_lookup_length("Host::", 6), 5u);
  EXPECT_EQ(quovara_header_lookup_length(":", 1), 0u);
  EXPECT_EQ(quovara_header_lookup_length("", 0), 0u);
}

TEST(HeaderRules, HttpVariablesNameTheirHeader) {
  size_t len = 0;
  const char* header = quovara_http_variable_header("HTTP_USER_AGENT", &len);
  ASSERT_NE(header, nullptr);
  // The result points into the variable's own text, so it is copied before its underscores are
  // changed. Its case stays as given.
  std::string name(header, len);
  for (char& c : name) c = quovara_variable_header_char(c);
  EXPECT_EQ(name, "USER-AGENT");
  // The prefix alone names no header, the prefix must be in upper case, and "HTTPS" has an 'S'
  // where the underscore belongs.
  EXPECT_EQ(quovara_http_variable_header("HTTP_", &len), nullptr);
  EXPECT_EQ(quovara_http_variable_header("http_user_agent", &len), nullptr);
  EXPECT_EQ(quovara_http_variable_header("HTTPS", &len), nullptr);
  EXPECT_EQ(quovara_http_variable_header("REMOTE_ADDR", &len), nullptr);
}

}  // namespace
