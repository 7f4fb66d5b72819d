// RangeText: the text readers shared by the importers.
#include "tools/import/RangeText.h"

#include <arpa/inet.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tools/import/ImportText.h"
#include "tools/import/InetAddress.h"

namespace quovara::tools {

// Turns import texts into 128-bit numbers and back, with an IPv4 address in the low 32 bits and
// the rest zero. ParseDecimal and ParseAddress do the basic reading; ParseBound tries one after
// the other, and ParseNetwork uses both for the two sides of the slash. The readers answer false
// for bad text, and the output may already be changed by then, so use it only after true.
bool ParseDecimal(const std::string& text, UInt128* number) {
  if (text.empty() || text.size() > 39) return false;
  uint32_t words[4] = {0, 0, 0, 0};  // least significant first
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    uint64_t carry = static_cast<uint64_t>(ch - '0');
    // Multiplies the whole number by ten and adds the digit, word by word. The carry never exceeds
    // 9, so 64 bits hold each step.
    for (uint32_t& w : words) {
      uint64_t v = static_cast<uint64_t>(w) * 10 + carry;
      w = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    // A carry out of the top word means 2^128 or more, which 39 digits can still reach.
    if (carry != 0) return false;
  }
  number->low = words[0] | static_cast<uint64_t>(words[1]) << 32;
  number->high = words[2] | static_cast<uint64_t>(words[3]) << 32;
  return true;
}

bool ParseAddress(const std::string& text, UInt128* number, bool* ipv6) {
  if (text.find(':') != std::string::npos) {
    uint8_t bytes[16];
    if (!ParseIPv6Text(text, bytes)) return false;
    *number = UInt128{};
    for (int i = 0; i < 8; ++i) number->high = number->high << 8 | bytes[i];
    for (int i = 8; i < 16; ++i) number->low = number->low << 8 | bytes[i];
    *ipv6 = true;
    return true;
  }
  uint32_t v4 = 0;
  if (!ParseIPv4Text(text, &v4)) return false;
  *number = UInt128{0, v4};
  *ipv6 = false;
  return true;
}

bool ParseBound(const std::string& text, bool ipv6, UInt128* number, std::string* why) {
  // Digits alone are a number in either family: "1" in an IPv6 file is ::1.
  if (ParseDecimal(text, number)) {
    if (!ipv6 && (number->high != 0 || number->low > 0xFFFFFFFFull)) {
      *why = "the number " + text + " is above 4294967295, too large for an IPv4 address";
      return false;
    }
    return true;
  }
  bool isIPv6 = false;
  if (!ParseAddress(text, number, &isIPv6)) {
    *why = (text.find(':') != std::string::npos ? "unreadable address "
                                                : "unreadable address or number ") +
           Quoted(text);
    return false;
  }
  if (isIPv6 && !ipv6) {
    *why = "an IPv6 address (" + text + ") in an IPv4 file";
    return false;
  }
  if (!isIPv6 && ipv6) {
    *why = "an IPv4 address (" + text + ") in an IPv6 file; write it as ::ffff:" + text;
    return false;
  }
  return true;
}

bool ParseNetwork(const std::string& text, UInt128* first, UInt128* last, bool* ipv6) {
  size_t slash = text.find('/');
  // Allows one to three characters after the slash, enough for "/128".
  if (slash == std::string::npos || slash + 1 == text.size() || text.size() - slash > 4)
    return false;
  UInt128 prefixNumber;
  if (!ParseDecimal(text.substr(slash + 1), &prefixNumber)) return false;
  UInt128 address;
  if (!ParseAddress(text.substr(0, slash), &address, ipv6)) return false;
  unsigned width = *ipv6 ? 128 : 32;
  if (prefixNumber.high != 0 || prefixNumber.low > width) return false;
  unsigned hostBits = width - static_cast<unsigned>(prefixNumber.low);
  // The host part's mask: its low `hostBits` bits set.
  UInt128 mask;
  // Split at 64 because shifting a 64-bit value by 64 is undefined. An IPv4 /24 has 8 host bits,
  // so mask.low is 0xFF; an IPv6 /32 has 96, so mask.low is all ones and mask.high is 2^32 - 1.
  if (hostBits >= 64) {
    mask.low = ~0ull;
    mask.high = hostBits == 128 ? ~0ull : (1ull << (hostBits - 64)) - 1;
  } else {
    mask.low = hostBits == 0 ? 0 : (~0ull >> (64 - hostBits));
  }
  first->high = address.high & ~mask.high;
  first->low = address.low & ~mask.low;
  last->high = first->high | mask.high;
  last->low = first->low | mask.low;
  if (!*ipv6) last->low &= 0xFFFFFFFFull;
  return true;
}

bool ParseNumber(const std::string& text, float* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  // The end check refuses "12.5x"; isfinite refuses "inf", "nan" and values too large for a float,
  // such as 1e50.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

std::string AddressText(UInt128 number, bool ipv6) {
  char text[INET6_ADDRSTRLEN] = {};
  if (!ipv6) {
    // inet_ntop expects the bytes in network order.
    uint32_t v4 = htonl(static_cast<uint32_t>(number.low));
    inet_ntop(AF_INET, &v4, text, sizeof text);
    return text;
  }
  uint8_t bytes[16];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(number.high >> (56 - 8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<uint8_t>(number.low >> (56 - 8 * i));
  inet_ntop(AF_INET6, bytes, text, sizeof text);
  return text;
}

UInt128 Successor(UInt128 n) {
  UInt128 r = n;
  // The low half becomes 0 only when it was all ones, and then the carry goes into the high half.
  if (++r.low == 0) ++r.high;
  return r;
}

}  // namespace quovara::tools
