// RangeText: reading the address, network and number texts of import files, and
// writing a network back as text for messages. Pure functions; any thread.
#pragma once

#include <string>

#include "geodb/UInt128.h"

namespace quovara::tools {

// A decimal number of up to 128 bits; false when it has no digits, a non-digit or does
// not fit.
bool ParseDecimal(const std::string& text, UInt128* number);

// An IPv4 text (dotted, four parts) or an IPv6 text as a number; `*ipv6` tells which.
// False for anything else.
bool ParseAddress(const std::string& text, UInt128* number, bool* ipv6);

// A range bound of the project's own layout: an address text or a decimal number of the
// family `ipv6`; on failure `why` says what is wrong with it.
bool ParseBound(const std::string& text, bool ipv6, UInt128* number, std::string* why);

// A network ADDRESS/PREFIX as its first and last address; `*ipv6` tells the family.
// Address bits below the prefix are ignored (1.2.3.4/24 is 1.2.3.0 to 1.2.3.255). False
// for anything else, a prefix past the family's width included.
bool ParseNetwork(const std::string& text, UInt128* first, UInt128* last, bool* ipv6);

// A decimal number as strtof reads it, but the whole text must be the number.
bool ParseNumber(const std::string& text, float* value);

// The address `number` of the family `ipv6` as text (IPv6 in its short form).
std::string AddressText(UInt128 number, bool ipv6);

// n + 1, wrapping at 2^128.
UInt128 Successor(UInt128 n);

}  // namespace quovara::tools
