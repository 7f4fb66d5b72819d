// GeoRecord: the result of one database lookup, and the query masks that choose its fields.
//
// A record is created by a lookup (GeoDatabase.h) and owned by the caller until it hands
// it to FreeRecord. It owns its texts: 17 byte strings (at most 255 bytes when read from
// the file) and three single-precision numbers, in this fixed order. Records are not
// shared; each thread uses its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quovara {

// Query masks: one bit per record field, in record order.
inline constexpr uint32_t QUERY_COUNTRY_SHORT = 0x00001;
inline constexpr uint32_t QUERY_COUNTRY_LONG = 0x00002;
inline constexpr uint32_t QUERY_REGION = 0x00004;
inline constexpr uint32_t QUERY_CITY = 0x00008;
inline constexpr uint32_t QUERY_ISP = 0x00010;
inline constexpr uint32_t QUERY_LATITUDE = 0x00020;
inline constexpr uint32_t QUERY_LONGITUDE = 0x00040;
inline constexpr uint32_t QUERY_DOMAIN = 0x00080;
inline constexpr uint32_t QUERY_ZIPCODE = 0x00100;
inline constexpr uint32_t QUERY_TIMEZONE = 0x00200;
inline constexpr uint32_t QUERY_NETSPEED = 0x00400;
inline constexpr uint32_t QUERY_IDDCODE = 0x00800;
inline constexpr uint32_t QUERY_AREACODE = 0x01000;
inline constexpr uint32_t QUERY_WEATHERSTATIONCODE = 0x02000;
inline constexpr uint32_t QUERY_WEATHERSTATIONNAME = 0x04000;
inline constexpr uint32_t QUERY_MCC = 0x08000;
inline constexpr uint32_t QUERY_MNC = 0x10000;
inline constexpr uint32_t QUERY_MOBILEBRAND = 0x20000;
inline constexpr uint32_t QUERY_ELEVATION = 0x40000;
inline constexpr uint32_t QUERY_USAGETYPE = 0x80000;
inline constexpr uint32_t QUERY_ALL = 0xFFFFF;

// The text of a field that was not requested or that the file's type lacks.
inline constexpr std::string_view UNAVAILABLE_TEXT =
    "This parameter is unavailable for selected data file. Please upgrade the data file.";
// Every text field of the record for an address text that is not dotted IPv4.
inline constexpr std::string_view INVALID_IPV4_TEXT = "INVALID IPV4 ADDRESS";
// Every text field of the record for an IPv6 lookup of an invalid address text.
inline constexpr std::string_view INVALID_IPV6_TEXT = "INVALID IPV6 ADDRESS";

struct GeoRecord {
  std::string countryShort;
  std::string countryLong;
  std::string region;
  std::string city;
  std::string isp;
  float latitude = 0;
  float longitude = 0;
  std::string domain;
  std::string zipCode;
  std::string timeZone;
  std::string netSpeed;
  std::string iddCode;
  std::string areaCode;
  std::string weatherStationCode;
  std::string weatherStationName;
  std::string mcc;
  std::string mnc;
  std::string mobileBrand;
  float elevation = 0;
  std::string usageType;
};

// Releases a record returned by a lookup and all its texts; does nothing with none.
void FreeRecord(GeoRecord* record);

}  // namespace quovara
