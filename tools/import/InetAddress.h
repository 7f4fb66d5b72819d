// InetAddress: the importers' strict conversion of address texts to numbers (RangeText).
//
// Standard notations only: dotted decimal with four parts for IPv4 (no octal, no
// shortened forms), RFC 4291 text for IPv6 (with "::" and an optional dotted IPv4
// tail). Unlike inet_addr, nothing is guessed. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace quovara {

// The IPv4 text as a 32-bit number, the first part most significant; false when the
// text is not four dotted decimal parts of 0 to 255.
bool ParseIPv4Text(std::string_view text, uint32_t* number);

// The IPv6 text as 16 bytes, most significant first (network order); false when the
// text is not a standard IPv6 address (a zone suffix is not accepted).
bool ParseIPv6Text(std::string_view text, uint8_t bytes[16]);

}  // namespace quovara
