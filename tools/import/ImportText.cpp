// ImportText: the character rules of stored texts and of values shown in messages.
#include "tools/import/ImportText.h"

#include <cmath>
#include <cstdio>

#include "tools/import/RangeText.h"

namespace quovara::tools {
namespace {

constexpr size_t kShownBytes = 80;

bool IsControl(unsigned char byte) { return (byte < 0x20 && byte != '\t') || byte == 0x7F; }

std::string Hex(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

// The length of the UTF-8 character at the start of `text` (at least 2 bytes), or 0
// when the bytes there are not one or are a C1 control.
size_t Utf8Length(std::string_view text) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates, code points past U+10FFFF and the C1 controls.
  unsigned char second = byte(1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F) ||
      (lead == 0xC2 && second < 0xA0))
    return 0;
  return length;
}

// The first character of `text` as a message shows it; `*length` is how many bytes of
// `text` it stands for.
std::string Shown(std::string_view text, size_t* length) {
  *length = 1;
  unsigned char byte = static_cast<unsigned char>(text[0]);
  if (byte == '"' || byte == '\\') return std::string{'\\', static_cast<char>(byte)};
  if (IsControl(byte) || byte == '\t') return Hex(byte);
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  size_t utf8 = Utf8Length(text);
  if (utf8 == 0) return Hex(byte);
  *length = utf8;
  return std::string(text.substr(0, utf8));
}

}  // namespace

std::string CharacterProblem(std::string_view text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '\r' || byte == '\n')
      return "holds a line break, which a request header cannot carry";
    if (IsControl(byte))
      return "holds the control byte " + Hex(byte) + ", which a request header cannot carry";
  }
  return std::string();
}

bool IsCoordinate(double value, int limit) {
  return std::isfinite(value) && std::fabs(value) <= limit;
}

bool ParseCoordinate(const std::string& text, int limit, float* value) {
  *value = 0;
  return text.empty() || (ParseNumber(text, value) && IsCoordinate(*value, limit));
}

std::string CoordinateProblem(const char* name, std::string_view text, int limit) {
  return std::string(name) + " " + Quoted(text) + " is not a number from -" +
         std::to_string(limit) + " to " + std::to_string(limit);
}

std::string Quoted(std::string_view text) {
  std::string shown;
  size_t used = 0;
  while (used < text.size()) {
    size_t length = 0;
    std::string character = Shown(text.substr(used), &length);
    // Room for "..." unless this is the text's last character.
    size_t room = used + length == text.size() ? kShownBytes : kShownBytes - 3;
    if (shown.size() + character.size() > room) break;
    shown += character;
    used += length;
  }
  if (used == text.size()) return "\"" + shown + "\"";
  return "\"" + shown + "...\" (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace quovara::tools
