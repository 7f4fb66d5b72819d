// The address-text checks and the IPv6 conversion, all on the caller's bytes: no copy,
// no allocation, every byte of any length examined once or twice.
#include "geodb/AddressText.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quovara {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of every byte as a hexadecimal digit, or NOT_HEX: one table look-up per
// byte instead of a chain of comparisons that random digits mispredict.
constexpr uint8_t NOT_HEX = 0xFF;
constexpr std::array<uint8_t, 256> HEX_VALUES = [] {
  std::array<uint8_t, 256> values{};
  values.fill(NOT_HEX);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<uint8_t>(c);
  for (int c = 0; c < 6; ++c) {
    values['a' + c] = static_cast<uint8_t>(10 + c);
    values['A' + c] = static_cast<uint8_t>(10 + c);
  }
  return values;
}();

uint8_t HexValue(char c) { return HEX_VALUES[static_cast<unsigned char>(c)]; }

// Calls `piece` with each piece of `text` cut at `delimiter`, empty pieces included;
// an empty text has no pieces. Stops early (returning false) when `piece` does.
template <typename Piece>
bool ForEachPiece(std::string_view text, char delimiter, Piece piece) {
  if (text.empty()) return true;
  size_t begin = 0;
  for (;;) {
    size_t end = text.find(delimiter, begin);
    if (end == std::string_view::npos) return piece(text.substr(begin));
    if (!piece(text.substr(begin, end - begin))) return false;
    begin = end + 1;
  }
}

// True when the decimal digits of `part` make a number from 0 to 255.
bool IsOctetValue(std::string_view part) {
  size_t i = 0;
  while (i < part.size() && part[i] == '0') ++i;  // leading zeros do not count
  if (part.size() - i > 3) return false;
  int value = 0;
  for (; i < part.size(); ++i) value = value * 10 + (part[i] - '0');
  return value <= 255;
}

size_t CountColons(std::string_view text) {
  size_t colons = 0;
  for (char c : text) colons += c == ':';
  return colons;
}

}  // namespace

bool IsValidIPv4(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!IsDigit(c) && c != '.') return false;
    if (c == '.' && i + 1 < text.size() && text[i + 1] == '.') return false;
  }
  int parts = 0;
  bool inRange = ForEachPiece(text, '.', [&parts](std::string_view part) {
    ++parts;
    return parts <= 4 && IsOctetValue(part);
  });
  return inRange && parts == 4;
}

// One pass: colons counted, pieces checked as they end, and "::" counted from the left,
// each match consuming both its colons (so ":::" counts once).
bool IsValidIPv6(std::string_view text) {
  size_t colons = 0;
  size_t pieceLength = 0;
  int doubles = 0;
  bool consumed = false;  // this colon is the second of a counted "::"
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') {
      if (++colons > 7) return false;
      pieceLength = 0;
      if (consumed) {
        consumed = false;
      } else if (i + 1 < text.size() && text[i + 1] == ':') {
        ++doubles;
        consumed = true;
      }
    } else if (HexValue(text[i]) == NOT_HEX || ++pieceLength > 4) {
      return false;
    }
  }
  return colons >= 1 && (doubles <= 1 || colons == 7);
}

// Walks the text once as if its "::" had been replaced by 9 - k colons (k colons in the
// text, when fewer than 7): every colon moves to the next group, such a "::" moves on by
// 9 - k groups; each group's hexadecimal value is shifted into place (112, 96, ... 0).
UInt128 IPv6ToNumber(std::string_view text) {
  size_t colons = CountColons(text);
  size_t group = 0;
  unsigned value = 0;
  UInt128 number;
  auto endGroup = [&](size_t step) {
    if (group < 8) number = number.PlusShifted(static_cast<uint16_t>(value), static_cast<unsigned>(112 - 16 * group));
    group += step;
    value = 0;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':') {
      value = (value << 4) | (HexValue(text[i]) & 0xFu);
    } else if (colons < 7 && i + 1 < text.size() && text[i + 1] == ':') {
      endGroup(9 - colons - 1);  // the run's colons less the last, which ends the empty group
      endGroup(1);
      ++i;
    } else {
      endGroup(1);
    }
  }
  endGroup(1);
  return number;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  size_t begin = 0;
  for (;;) {
    size_t end = text.find_first_of(delimiters, begin);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(begin));
      return pieces;
    }
    pieces.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
}

}  // namespace quovara
