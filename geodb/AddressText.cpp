// The address-text checks and the conversions, all on the caller's bytes (no copy, no
// allocation, every byte of any length examined once or twice) but for the IPv4 texts
// that inet_addr itself converts. The checks walk the text once instead of splitting it,
// with the same result as the rules stated on SplitText's pieces in AddressText.h.
#include "geodb/AddressText.h"

#if defined(__SSE2__) && !defined(QUOVARA_SCALAR_ADDRESS)
#define QUOVARA_SSE2_ADDRESS 1
#include <emmintrin.h>  // address bytes classified 16 at a time
#endif
#ifdef _WIN32
#include <winsock2.h>  // inet_addr from Winsock
#else
#include <arpa/inet.h>
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

namespace {

#if defined(QUOVARA_SSE2_ADDRESS)
// 0xFF in each byte of `c` that is a decimal digit, else 0. Signed compares: bytes from
// 0x80 on are negative and fall outside the range.
__m128i DigitBytes(__m128i c) {
  return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                       _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
}

// The usual text, 7 to 15 bytes of four parts of 1 to 3 digits without leading zeros, in
// one 16-byte block: true with its number, which is then its four decimal parts. False
// for any other text, valid or not, which the byte-by-byte pass below then reads.
bool ParsePlainIPv4(std::string_view text, uint32_t* number) {
  const size_t size = text.size();
  if (size < 7 || size > 15) return false;
  alignas(16) unsigned char bytes[3 + 16] = {};  // 3 bytes in front: a part's window
  unsigned char* at = bytes + 3;
  // Two copies of fixed size that overlap (inline moves, not a call): the first and the
  // last 8 bytes, or 4 of a 7-byte text.
  if (size >= 8) {
    std::memcpy(at, text.data(), 8);
    std::memcpy(at + size - 8, text.data() + size - 8, 8);
  } else {
    std::memcpy(at, text.data(), 4);
    std::memcpy(at + 3, text.data() + 3, 4);
  }
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const unsigned used = (1u << size) - 1;
  const unsigned dots =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('.')))) & used;
  const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(DigitBytes(c)));
  const unsigned second = dots & (dots - 1), third = second & (second - 1);
  if ((dots | (digits & used)) != used) return false;  // only dots and digits
  if (dots == 0 || second == 0 || third == 0 || (third & (third - 1)) != 0) return false;
  const size_t ends[4] = {static_cast<size_t>(std::countr_zero(dots)),
                          static_cast<size_t>(std::countr_zero(second)),
                          static_cast<size_t>(std::countr_zero(third)), size};
  uint32_t value = 0;
  size_t begin = 0;
  for (size_t end : ends) {
    const size_t length = end - begin;
    if (length == 0 || length > 3 || (length > 1 && at[begin] == '0')) return false;
    const uint32_t ones = at[end - 1] - '0';
    const uint32_t tens = length >= 2 ? at[end - 2] - '0' : 0;
    const uint32_t hundreds = length >= 3 ? at[end - 3] - '0' : 0;
    const uint32_t part = hundreds * 100 + tens * 10 + ones;
    if (part > 255) return false;
    value = value << 8 | part;
    begin = end + 1;
  }
  *number = value;
  return true;
}
#endif

}  // namespace

// One pass: a dot must end a non-empty part (so no dot at the start, none twice in a
// row), a part's value is summed past its leading zeros and may not exceed 255, and the
// text must end in the fourth non-empty part. Without leading zeros the four decimal
// parts are what inet_addr makes of the text; only a text with a leading zero, which
// inet_addr reads as octal, is handed to it.
bool ParseIPv4(std::string_view text, uint32_t* number) {
#if defined(QUOVARA_SSE2_ADDRESS)
  if (ParsePlainIPv4(text, number)) return true;
#endif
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

namespace {

// The bytes of an IPv6 text that ParseIPv6 reads: at most 39 (8 pieces of 4 digits and
// 7 colons), copied behind 4 zero bytes into zero bytes of whole 16-byte blocks.
struct IPv6Bytes {
  static constexpr size_t kLongest = 39;
  static constexpr size_t kFront = 4;
  alignas(16) unsigned char bytes[kFront + 48] = {};
  unsigned char* text = bytes + kFront;
};

// Marks the colons of the `size` bytes in *colons (bit i for byte i), sets *bad for a byte
// that is neither a colon nor a hexadecimal digit, and replaces each byte by its digit's
// value (a colon's by whatever; the padding stays zero).
#if defined(QUOVARA_SSE2_ADDRESS)
void ClassifyIPv6(IPv6Bytes* in, size_t size, uint64_t* colons, bool* bad) {
  const __m128i colon = _mm_set1_epi8(':');
  uint64_t colonBits = 0, hexBits = 0;
  for (size_t block = 0; block < 3; ++block) {
    unsigned char* at = in->text + 16 * block;
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
    // Signed compares, as in DigitBytes.
    const __m128i digit = DigitBytes(c);
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    const __m128i isColon = _mm_cmpeq_epi8(c, colon);
    const __m128i isHex = _mm_or_si128(digit, letter);
    colonBits |= static_cast<uint64_t>(_mm_movemask_epi8(isColon)) << (16 * block);
    hexBits |= static_cast<uint64_t>(_mm_movemask_epi8(isHex)) << (16 * block);
    // A digit's value is its low four bits, plus 9 for a letter; zero bytes stay zero.
    const __m128i value = _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)),
                                       _mm_and_si128(letter, _mm_set1_epi8(9)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_and_si128(value, isHex));
  }
  const uint64_t used = (uint64_t{1} << size) - 1;
  *colons = colonBits & used;
  *bad = ((colonBits | hexBits) & used) != used;
}
#else
void ClassifyIPv6(IPv6Bytes* in, size_t size, uint64_t* colons, bool* bad) {
  uint64_t colonBits = 0;
  bool notHex = false;
  for (size_t i = 0; i < size; ++i) {
    const bool colon = in->text[i] == ':';
    const uint8_t hex = HexValue(static_cast<char>(in->text[i]));
    colonBits |= static_cast<uint64_t>(colon) << i;
    notHex |= !colon & (hex == NOT_HEX);
    in->text[i] = hex & 0xFu;
  }
  *colons = colonBits;
  *bad = notHex;
}
#endif

// The value of the piece of digit values from `begin` to `end` (at most 4): its last four
// bytes, those in front of it zero digits.
uint64_t PieceValue(const IPv6Bytes& in, size_t begin, size_t end) {
  uint32_t word;
  std::memcpy(&word, in.text + end - 4, sizeof word);  // the front padding covers end < 4
  const size_t length = end - begin;
  const uint32_t keep = static_cast<uint32_t>(~uint64_t{0} << (32 - 8 * length));
  word &= keep;  // little-endian: the piece's digits are the word's high bytes
  return (word & 0xF) << 12 | (word >> 8 & 0xF) << 8 | (word >> 16 & 0xF) << 4 | (word >> 24 & 0xF);
}

}  // namespace

// Without a branch per byte, since where the colons fall in random texts cannot be
// predicted: the bytes are classified in blocks (the colons in a bit mask, any byte that
// is neither a colon nor a hexadecimal digit, each digit's value), then each piece
// between colons is read as its last four digit values. Runs of colons count as
// IsValidIPv6 counts them, one "::" per two colons from the left of the run, so the text
// has more than one "::" unless the pairs of neighbouring colons form one run of two or
// three colons. The "::" that IPv6ToNumber widens is the first pair; the pieces behind it
// move on by 7 - k groups (k colons in the text, when fewer than 7).
bool ParseIPv6(std::string_view text, UInt128* number) {
  const size_t size = text.size();
  if (size > IPv6Bytes::kLongest) return false;
  IPv6Bytes in;
  std::memcpy(in.text, text.data(), size);
  uint64_t colons = 0;
  bool bad = false;
  ClassifyIPv6(&in, size, &colons, &bad);
  const int count = std::popcount(colons);
  const uint64_t pairs = colons & colons >> 1;  // bit i: colons at i and i + 1
  const uint64_t run = pairs == 0 ? 0 : pairs >> std::countr_zero(pairs);
  if (bad || count < 1 || count > 7 || (run > 3 && count != 7)) return false;
  // The pieces from the widened "::"'s second colon on, and how far they move.
  int widened = 8;
  int shift = 0;
  if (pairs != 0 && count < 7) {
    const int first = std::countr_zero(pairs);
    widened = std::popcount(colons & ((uint64_t{2} << (first + 1)) - 1));
    shift = 7 - count;
  }
  uint64_t groups[8] = {};
  size_t begin = 0;
  uint64_t rest = colons | uint64_t{1} << size;  // the text's end closes the last piece
  for (int piece = 0; piece <= count; ++piece) {
    const size_t end = static_cast<size_t>(std::countr_zero(rest));
    rest &= rest - 1;
    if (end - begin > 4) return false;
    groups[piece >= widened ? piece + shift : piece] = PieceValue(in, begin, end);
    begin = end + 1;
  }
  number->high = groups[0] << 48 | groups[1] << 32 | groups[2] << 16 | groups[3];
  number->low = groups[4] << 48 | groups[5] << 32 | groups[6] << 16 | groups[7];
  return true;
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
