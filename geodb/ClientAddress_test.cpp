// ClientAddress: which texts are IPv4-mapped, and the text each family's file is asked.
#include "geodb/ClientAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace quovara {
namespace {

struct Case {
  const char* address;
  const char* inIPv4File;  // the text an IPv4 file is asked; an IPv6 file is always asked `address`
};

// Only the exact form ::ffff:a.b.c.d is mapped; every other text reaches the reader as
// it came, which then judges it as the file's family says.
const Case kCases[] = {
    {"::ffff:8.8.8.8", "8.8.8.8"},
    {"::FFFF:8.8.8.8", "8.8.8.8"},
    {"::FfFf:1.0.0.1", "1.0.0.1"},
    {"::ffff:0.0.0.0", "0.0.0.0"},
    {"::ffff:255.255.255.255", "255.255.255.255"},
    {"::ffff:010.0.0.1", "010.0.0.1"},  // as the dotted text alone would be read
    {"8.8.8.8", "8.8.8.8"},
    {"::ffff:", "::ffff:"},
    {"::ffff:1.2.3", "::ffff:1.2.3"},
    {"::ffff:1.2.3.256", "::ffff:1.2.3.256"},
    {"::ffff:1.2.3.4 ", "::ffff:1.2.3.4 "},
    {"::ffff: 1.2.3.4", "::ffff: 1.2.3.4"},
    {"::ffff:1.2.3.4%eth0", "::ffff:1.2.3.4%eth0"},
    {"::ffff:808:808", "::ffff:808:808"},
    {"::ffff:::1.2.3.4", "::ffff:::1.2.3.4"},
    {"0:0:0:0:0:ffff:1.2.3.4", "0:0:0:0:0:ffff:1.2.3.4"},
    {"::0:ffff:1.2.3.4", "::0:ffff:1.2.3.4"},
    {"::ffff:0:1.2.3.4", "::ffff:0:1.2.3.4"},
    {"::1.2.3.4", "::1.2.3.4"},
    {"ffff:1.2.3.4", "ffff:1.2.3.4"},
    {":ffff:1.2.3.4", ":ffff:1.2.3.4"},
    {"::fff:1.2.3.4", "::fff:1.2.3.4"},
    {"x::ffff:1.2.3.4", "x::ffff:1.2.3.4"},
    {"::1", "::1"},
    {"", ""},
};

TEST(ClientAddress, OnlyTheMappedFormIsAskedAsIPv4AndOnlyOfAnIPv4File) {
  GeoDatabase ipv4File;
  ipv4File.ipVersion = 0;
  GeoDatabase otherVersion;  // any version but 1 is an IPv4 file
  otherVersion.ipVersion = 4;
  GeoDatabase ipv6File;
  ipv6File.ipVersion = 1;
  for (const Case& c : kCases) {
    EXPECT_EQ(LookupAddress(ipv4File, c.address), c.inIPv4File) << c.address;
    EXPECT_EQ(LookupAddress(otherVersion, c.address), c.inIPv4File) << c.address;
    EXPECT_EQ(LookupAddress(ipv6File, c.address), c.address) << c.address;
    const std::string mapped(MappedIPv4(c.address));
    EXPECT_EQ(mapped, c.inIPv4File == std::string(c.address) ? "" : c.inIPv4File) << c.address;
  }
}

// With a database for each family, the IPv6 one serves the IPv6 texts alone: an IPv4
// client, an IPv4-mapped one and a text of no family go to the IPv4 one.
TEST(ClientAddress, OnlyUnmappedTextsWithAColonAreIPv6Clients) {
  const struct {
    const char* address;
    bool ipv6;
  } cases[] = {
      {"2001:db8::7", true},     {"::1", true},      {"::ffff:1.2.3", true},
      {"::ffff:808:808", true},  {"8.8.8.8", false}, {"::ffff:8.8.8.8", false},
      {"::FFFF:1.0.0.1", false}, {"1.2.3", false},   {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIPv6Client(c.address), c.ipv6) << c.address;
}

}  // namespace
}  // namespace quovara
