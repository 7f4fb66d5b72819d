// The address-text helpers of the reader: the IPv4 and IPv6 checks, the two conversions
// and the splitting they share. Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geodb/UInt128.h"

namespace quovara {

// True for dotted IPv4: only digits and dots, no dot at either end or twice in a row,
// exactly four parts, each 0 to 255 as a decimal number (leading zeros allowed).
bool IsValidIPv4(std::string_view text);

// True for an IPv6 text of 1 to 7 colons whose pieces are empty or 1 to 4 hexadecimal
// digits, with more than one "::" only when it has exactly 7 colons.
bool IsValidIPv6(std::string_view text);

// IsValidIPv4 and the conversion in one pass: false for a text that IsValidIPv4 refuses;
// otherwise true, with `*number` (first part most significant) as the platform's
// inet_addr converts the text: a part with a leading zero is octal, and one that is not
// octal (such as 08) makes the whole number 4294967295 (255.255.255.255).
bool ParseIPv4(std::string_view text, uint32_t* number);

// The 128-bit number of a text that passed IsValidIPv6 ("::" filled with zero groups,
// missing groups at the end zero).
UInt128 IPv6ToNumber(std::string_view text);

// IsValidIPv6 and IPv6ToNumber in one pass: false for a text that IsValidIPv6 refuses;
// otherwise true, with `*number` as IPv6ToNumber converts the text.
bool ParseIPv6(std::string_view text, UInt128* number);

// The pieces of `text` cut at every character of `delimiters`; empty pieces stay, an
// empty text gives no pieces.
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiters);

}  // namespace quovara
