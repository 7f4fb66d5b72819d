// FilterText: text operations of the filter (see FilterText.h).
#include "filter/FilterText.h"

#include <cstdint>
#include <cstring>

#include "platform/AsciiText.h"

namespace quovara::text {

namespace {

// Eight bytes as one word, each byte handled on its own (no carry crosses a byte).
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// The high bit of each byte that equals `byte`; zero when none does.
uint64_t BytesEqual(uint64_t word, unsigned char byte) {
  const uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighBits;
}

// Nonzero when some byte of the word is below `limit` (at most 0x80); exact as a yes or no.
uint64_t BytesBelow(uint64_t word, unsigned char limit) {
  return (word - kOnes * limit) & ~word & kHighBits;
}

bool IsControl(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

// The word with its bytes 'a' to 'z' in upper case; bytes of 0x80 and above unchanged.
uint64_t UpperWord(uint64_t word) {
  const uint64_t ascii = word & ~kHighBits;
  const uint64_t fromA = ascii + kOnes * (0x80 - 'a');      // high bit: at least 'a'
  const uint64_t pastZ = ascii + kOnes * (0x80 - 'z' - 1);  // high bit: above 'z'
  const uint64_t lower = fromA & ~pastZ & ~word & kHighBits;
  return word ^ (lower >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// The word with its bytes 'A' to 'Z' in lower case; bytes of 0x80 and above unchanged.
uint64_t LowerWord(uint64_t word) {
  const uint64_t ascii = word & ~kHighBits;
  const uint64_t fromA = ascii + kOnes * (0x80 - 'A');      // high bit: at least 'A'
  const uint64_t pastZ = ascii + kOnes * (0x80 - 'Z' - 1);  // high bit: above 'Z'
  const uint64_t upper = fromA & ~pastZ & ~word & kHighBits;
  return word ^ (upper >> 2);
}

}  // namespace

std::string ToUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ascii::ToUpper(c);
  return result;
}

void MakeLower(std::string& text) { MakeLower(text.data(), text.size()); }

void MakeLower(char* text, size_t length) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= length; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    word = LowerWord(word);
    std::memcpy(text + i, &word, sizeof word);
  }
  for (; i < length; ++i) text[i] = ascii::ToLower(text[i]);
}

bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    if (ascii::EqualNoCase(haystack.substr(start, needle.size()), needle)) return true;
  }
  return false;
}

std::string_view TrimLeft(std::string_view text, char c) {
  const size_t first = text.find_first_not_of(c);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view Trim(std::string_view text, char c) {
  text = TrimLeft(text, c);
  const size_t last = text.find_last_not_of(c);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  for (size_t found = text.find(from); found != std::string_view::npos;
       found = text.find(from, start)) {
    result.append(text.substr(start, found - start));
    result.append(to);
    start = found + from.size();
  }
  result.append(text.substr(start));
  return result;
}

bool HasLineBreak(std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\n') return true;
  }
  return false;
}

bool HasControl(std::string_view text) {
  for (char c : text) {
    if (IsControl(c)) return true;
  }
  return false;
}

bool CopyUpper(std::string_view text, char* out) {
  bool control = false;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    // A word with a byte below 0x20 or a DEL is looked at byte by byte: it may be a tab.
    if (!control && (BytesBelow(word, 0x20) | BytesEqual(word, 0x7F)) != 0)
      control = HasControl(text.substr(i, sizeof word));
    word = UpperWord(word);
    std::memcpy(out + i, &word, sizeof word);
  }
  for (; i < text.size(); ++i) {
    control |= IsControl(text[i]);
    out[i] = ascii::ToUpper(text[i]);
  }
  return control;
}

std::string EscapeLineBreaks(std::string_view text) {
  if (!HasLineBreak(text)) return std::string(text);
  std::string result;
  result.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\r') {
      result += "\\r";
    } else if (c == '\n') {
      result += "\\n";
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace quovara::text
