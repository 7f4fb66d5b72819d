// The address-text checks and the conversions, all on the caller's bytes (no copy, no
// allocation, every byte of any length examined once or twice) but for the IPv4 texts
// that inet_addr itself converts. The checks walk the text once instead of splitting it,
// with the same result as the rules stated on SplitText's pieces in AddressText.h.
#include "geodb/AddressText.h"

#ifdef _WIN32
#include <winsock2.h>  // inet_addr from Winsock
#else
#include <arpa/inet.h>
#endif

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

size_t CountColons(std::string_view text) {
  size_t colons = 0;
  for (char c : text) colons += c == ':';
  return colons;
}

}  // namespace

bool IsValidIPv4(std::string_view text) {
  uint32_t number;
  return ParseIPv4(text, &number);
}

// One pass: a dot must end a non-empty part (so no dot at the start, none twice in a
// row), a part's value is summed past its leading zeros and may not exceed 255, and the
// text must end in the fourth non-empty part. Without leading zeros the four decimal
// parts are what inet_addr makes of the text; only a text with a leading zero, which
// inet_addr reads as octal, is handed to it.
bool ParseIPv4(std::string_view text, uint32_t* number) {
  int dots = 0;
  bool inPart = false;
  bool leadingZero = false;
  uint32_t value = 0;
  uint32_t part = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (!inPart || ++dots > 3) return false;
      value = value << 8 | part;
      part = 0;
      inPart = false;
    } else if (IsDigit(c)) {
      leadingZero |= !inPart && c == '0' && i + 1 < text.size() && IsDigit(text[i + 1]);
      part = part * 10 + static_cast<uint32_t>(c - '0');
      if (part > 255) return false;
      inPart = true;
    } else {
      return false;
    }
  }
  if (!inPart || dots != 3) return false;
  if (leadingZero) {
    std::string terminated(text);  // inet_addr needs the terminating zero byte
    *number = ntohl(inet_addr(terminated.c_str()));
  } else {
    *number = value << 8 | part;
  }
  return true;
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
    if (group < 8)
      number =
          number.PlusShifted(static_cast<uint16_t>(value), static_cast<unsigned>(112 - 16 * group));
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
