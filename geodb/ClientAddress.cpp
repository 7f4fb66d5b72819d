// ClientAddress: the prefix test of an IPv4-mapped text and the choice by the file's family.
#include "geodb/ClientAddress.h"

#include "geodb/AddressText.h"
#include "platform/AsciiText.h"

namespace quovara {
namespace {

constexpr std::string_view kMappedPrefix = "::ffff:";

}  // namespace

std::string_view MappedIPv4(std::string_view address) {
  if (address.size() <= kMappedPrefix.size() ||
      !ascii::EqualNoCase(address.substr(0, kMappedPrefix.size()), kMappedPrefix)) {
    return {};
  }
  const std::string_view ipv4 = address.substr(kMappedPrefix.size());
  return IsValidIPv4(ipv4) ? ipv4 : std::string_view();
}

bool IsIPv6Client(std::string_view address) {
  return address.find(':') != std::string_view::npos && MappedIPv4(address).empty();
}

std::string_view LookupAddress(const GeoDatabase& db, std::string_view address) {
  if (db.ipVersion == 1) return address;
  const std::string_view ipv4 = MappedIPv4(address);
  return ipv4.empty() ? address : ipv4;
}

}  // namespace quovara
