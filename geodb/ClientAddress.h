// ClientAddress: the address text that a client's address is looked up as.
//
// The reader takes a text as it stands, and the file picks the family: for an IPv4 file
// only dotted IPv4 is an address, for an IPv6 file only an IPv6 text without a dotted
// tail. A web server listening on both families, and many proxies, report an IPv4 client
// in the IPv4-mapped form ::ffff:a.b.c.d, which either file would call invalid. The filter
// and `quovara lookup` therefore ask here which text of which family goes to the reader,
// so that both answer an address alike. Pure functions of their arguments; any thread.
#pragma once

#include <string_view>

#include "geodb/GeoDatabase.h"

namespace quovara {

// The IPv4 address of an IPv4-mapped text: for exactly "::ffff:" (the letters in any
// case) followed by a text that IsValidIPv4 accepts, that text; empty for any other text.
std::string_view MappedIPv4(std::string_view address);

// True when `address` is an IPv6 client's: a text with a ':' that is not IPv4-mapped.
// With a database for each family, such a client is looked up in the IPv6 one and every
// other text (dotted IPv4, an IPv4-mapped one, anything invalid) in the IPv4 one.
bool IsIPv6Client(std::string_view address);

// The text to look `address` up as in `db`: the IPv4 address of an IPv4-mapped text
// when the file holds IPv4 ranges, else `address` itself.
std::string_view LookupAddress(const GeoDatabase& db, std::string_view address);

}  // namespace quovara
