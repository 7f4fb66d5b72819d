// The address-text checks and the IPv6 conversion, all on the caller's bytes: no copy,
// no allocation, every byte of any length examined once or twice.
#include "geodb/AddressText.h"

#include <cstddef>

namespace quovara {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

// The positions of "::" found from the left, each match consuming both colons;
// calls `match` with each position.
template <typename Match>
void ForEachDoubleColon(std::string_view text, Match match) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == ':' && text[i + 1] == ':') {
      match(i);
      ++i;
    }
  }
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

bool IsValidIPv6(std::string_view text) {
  size_t colons = CountColons(text);
  if (colons < 1 || colons > 7) return false;
  bool piecesOk = ForEachPiece(text, ':', [](std::string_view piece) {
    if (piece.size() > 4) return false;
    for (char c : piece) {
      if (HexValue(c) < 0) return false;
    }
    return true;
  });
  if (!piecesOk) return false;
  int doubles = 0;
  ForEachDoubleColon(text, [&doubles](size_t) { ++doubles; });
  return doubles <= 1 || colons == 7;
}

UInt128 IPv6ToNumber(std::string_view text) {
  // A valid text is at most 39 bytes; filling its "::" adds at most 7 colons.
  char expanded[64];
  size_t length = 0;
  size_t colons = CountColons(text);
  size_t fill = colons < 7 ? 9 - colons : 2;
  auto put = [&](char c) {
    if (length < sizeof expanded) expanded[length++] = c;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (colons < 7 && i + 1 < text.size() && text[i] == ':' && text[i + 1] == ':') {
      for (size_t k = 0; k < fill; ++k) put(':');
      ++i;
    } else {
      put(text[i]);
    }
  }
  UInt128 number;
  int group = 0;
  ForEachPiece(std::string_view(expanded, length), ':', [&](std::string_view piece) {
    if (group >= 8) return false;
    unsigned value = 0;
    for (char c : piece) {
      int digit = HexValue(c);
      if (digit < 0) return false;
      value = (value << 4) | static_cast<unsigned>(digit);
    }
    number = number.PlusShifted(static_cast<uint16_t>(value), 112 - 16 * group);
    ++group;
    return true;
  });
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
