// JsonLineWriter against nlohmann::json's dump, which `quovara lookup` wrote its lines with
// before: strings with every kind of special character, valid and invalid UTF-8 (a table
// of the sequences, then many random byte strings), numbers, and the blocks written.
#include "tools/JsonLineWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace quovara::tools {
namespace {

// What the lookup's strings were: dump(-1, ' ', false, replace).
std::string Dumped(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Written(std::string_view text) {
  JsonLineWriter writer(nullptr);
  writer.String(text);
  return std::string(writer.Buffered());
}

std::string Hex(std::string_view bytes) {
  std::string hex;
  char two[4];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x ", c);
    hex += two;
  }
  return hex;
}

TEST(JsonLineWriterTest, StringsAreWrittenAsNlohmannDumpsThem) {
  const std::string cases[] = {
      "",
      "plain ASCII, with spaces and 0-9",
      "quote \" backslash \\ slash /",
      "\b\f\n\r\t",
      std::string("\x00\x01\x1f\x7f", 4),           // NUL, controls, DEL (not escaped)
      "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // two-, three- and four-byte sequences
      "\xEF\xBF\xBD",                               // U+FFFD itself
      "\xEF\xBB\xBF bom",                           // U+FEFF
      "Caf\xE9",                                    // Latin-1, not UTF-8
      "\x80 stray continuation, \xBF",
      "\xC0\x80 \xC1\xBF overlong two-byte",
      "\xE0\x80\x80 \xE0\x9F\xBF overlong three-byte",
      "\xF0\x80\x80\x80 \xF0\x8F\xBF\xBF overlong four-byte",
      "\xED\xA0\x80 \xED\xBF\xBF surrogates",
      "\xED\x9F\xBF last below the surrogates",
      "\xF4\x8F\xBF\xBF U+10FFFF, \xF4\x90\x80\x80 above it",
      "\xF5\x80\x80\x80 \xF8 \xFE \xFF never leads",
      "\xC3 \xE2\x82 \xF0\x9F\x98 cut before a blank",
      "cut at the end \xF0\x9F\x98",
      "\xE2\x82",
      "\xC3\xC3\xA9 a lead where a continuation belongs",
      "\xE2\x82\"\xE2\\ broken by a quote and a backslash",
      "\xF0\x9F\n\xC3\x01 broken by controls",
      "\xE2\x82\xAC\xAC one continuation too many",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(Written(text), Dumped(text)) << Hex(text);
  }
}

// Random strings mostly of the bytes where the escaping and the UTF-8 check decide
// something; a fixed seed, so that a failure comes back.
TEST(JsonLineWriterTest, RandomBytesAreWrittenAsNlohmannDumpsThem) {
  const unsigned char interesting[] = {0x00, 0x08, 0x09, 0x0A, 0x1F, '"',  '\\', 'a',  0x7F,
                                       0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                       0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  std::mt19937_64 random(14);
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 12, '\0');
    for (char& c : text) {
      c = static_cast<char>(random() % 4 == 0 ? random() % 256
                                              : interesting[random() % sizeof interesting]);
    }
    ASSERT_EQ(Written(text), Dumped(text)) << Hex(text);
  }
}

TEST(JsonLineWriterTest, NumbersAreWrittenAsNlohmannDumpsThem) {
  const double cases[] = {0.0,
                          -0.0,
                          1.0,
                          -33.86000061035156,
                          -33.86,
                          151.2099,
                          1e-5,
                          123456789012345680.0,
                          1e300,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double value : cases) {
    JsonLineWriter writer(nullptr);
    writer.Number(value);
    EXPECT_EQ(writer.Buffered(), nlohmann::json(value).dump()) << value;
  }
}

// Lines stay buffered until they pass a block, then go out whole; Flush writes the rest.
TEST(JsonLineWriterTest, LinesGoOutInBlocks) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  JsonLineWriter writer(stream, 100);
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    writer.Raw("{\"n\":");
    writer.Raw(std::to_string(i));
    writer.Raw("}");
    expected += "{\"n\":" + std::to_string(i) + "}\n";
    ASSERT_TRUE(writer.EndLine());
    EXPECT_LT(writer.Buffered().size(), 100u);
  }
  ASSERT_TRUE(writer.Flush());
  EXPECT_TRUE(writer.Buffered().empty());
  std::rewind(stream);
  std::string written(expected.size() + 1, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), stream));
  EXPECT_EQ(written, expected);
  std::fclose(stream);
}

}  // namespace
}  // namespace quovara::tools
