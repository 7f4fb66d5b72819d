// Fuzz target: the reader's IPv4 and IPv6 address-text checks and conversions against a
// plain form of their rules (split at the separators, each piece checked on its own) and
// against the C library's inet_addr and inet_pton where their rules agree.
//
// Input: the address text, any bytes.
#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "geodb/AddressText.h"

namespace quovara::fuzz {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Digits and dots only, no dot at either end or twice in a row, four parts of 0 to 255.
bool PlainIPv4(std::string_view text) {
  for (char c : text)
    if (!IsDigit(c) && c != '.') return false;
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  if (text.find("..") != std::string_view::npos) return false;
  const std::vector<std::string> parts = SplitText(text, ".");
  if (parts.size() != 4) return false;
  for (const std::string& part : parts) {
    unsigned value = 0;
    for (char c : part) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 255) return false;
    }
  }
  return true;
}

// 1 to 7 colons; pieces empty or 1 to 4 hexadecimal digits; "::" counted from the left,
// more than one only with exactly 7 colons.
bool PlainIPv6(std::string_view text) {
  size_t colons = 0;
  for (char c : text) colons += c == ':';
  if (colons < 1 || colons > 7) return false;
  for (const std::string& piece : SplitText(text, ":")) {
    if (piece.size() > 4) return false;
    for (char c : piece)
      if (!IsHex(c)) return false;
  }
  size_t doubles = 0;
  for (size_t at = text.find("::"); at != std::string_view::npos; at = text.find("::", at + 2))
    ++doubles;
  return doubles <= 1 || colons == 7;
}

bool HasLeadingZero(std::string_view text) {
  for (const std::string& part : SplitText(text, "."))
    if (part.size() > 1 && part[0] == '0') return true;
  return false;
}

void Check(std::string_view text) {
  const bool terminated = text.find('\0') == std::string_view::npos;
  const std::string copy(text);

  // IPv4.
  const bool v4 = IsValidIPv4(text);
  if (v4 != PlainIPv4(text)) Fail("IsValidIPv4 differs from its rules");
  uint32_t number = 0;
  if (ParseIPv4(text, &number) != v4) Fail("ParseIPv4 and IsValidIPv4 disagree");
  if (v4) {
    // The conversion is inet_addr's, octal parts and all.
    if (number != ntohl(inet_addr(copy.c_str()))) Fail("ParseIPv4 differs from inet_addr");
    // Without leading zeros every rule agrees with inet_pton's.
    in_addr strict{};
    if (!HasLeadingZero(text) &&
        (inet_pton(AF_INET, copy.c_str(), &strict) != 1 || ntohl(strict.s_addr) != number))
      Fail("ParseIPv4 differs from inet_pton");
  } else if (terminated && !text.empty()) {
    in_addr strict{};
    if (inet_pton(AF_INET, copy.c_str(), &strict) == 1) Fail("inet_pton takes what is refused");
  }

  // IPv6.
  const bool v6 = IsValidIPv6(text);
  if (v6 != PlainIPv6(text)) Fail("IsValidIPv6 differs from its rules");
  UInt128 parsed;
  if (ParseIPv6(text, &parsed) != v6) Fail("ParseIPv6 and IsValidIPv6 disagree");
  if (v6 && !(parsed == IPv6ToNumber(text))) Fail("ParseIPv6 and IPv6ToNumber disagree");
  in6_addr strict{};
  if (v6 && terminated && inet_pton(AF_INET6, copy.c_str(), &strict) == 1) {
    // Both read the text: one 128-bit number.
    const UInt128 n = IPv6ToNumber(text);
    UInt128 expected;
    for (int i = 0; i < 8; ++i) expected.high = (expected.high << 8) | strict.s6_addr[i];
    for (int i = 8; i < 16; ++i) expected.low = (expected.low << 8) | strict.s6_addr[i];
    if (!(n == expected)) Fail("IPv6ToNumber differs from inet_pton");
  }
}

}  // namespace
}  // namespace quovara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quovara::fuzz::Check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
