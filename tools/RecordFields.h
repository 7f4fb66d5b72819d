// RecordFields: the record's 20 fields by name, for the tool's input and output.
//
// Names are GeoRecord's member names, in record order, each with its query bit, its
// single-field lookup and the record member that holds it. Constant data; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "geodb/GeoDatabase.h"

namespace quovara::tools {

struct RecordField {
  const char* name;
  uint32_t mask;
  GeoRecord* (*lookup)(GeoDatabase*, std::string_view);  // the single-field operation
  GeoText GeoRecord::*text;                              // set for text fields
  float GeoRecord::*number;                              // set for number fields
};

inline constexpr RecordField RECORD_FIELDS[] = {
    {"countryShort", QUERY_COUNTRY_SHORT, GetCountryShort, &GeoRecord::countryShort, nullptr},
    {"countryLong", QUERY_COUNTRY_LONG, GetCountryLong, &GeoRecord::countryLong, nullptr},
    {"region", QUERY_REGION, GetRegion, &GeoRecord::region, nullptr},
    {"city", QUERY_CITY, GetCity, &GeoRecord::city, nullptr},
    {"isp", QUERY_ISP, GetIsp, &GeoRecord::isp, nullptr},
    {"latitude", QUERY_LATITUDE, GetLatitude, nullptr, &GeoRecord::latitude},
    {"longitude", QUERY_LONGITUDE, GetLongitude, nullptr, &GeoRecord::longitude},
    {"domain", QUERY_DOMAIN, GetDomain, &GeoRecord::domain, nullptr},
    {"zipCode", QUERY_ZIPCODE, GetZipCode, &GeoRecord::zipCode, nullptr},
    {"timeZone", QUERY_TIMEZONE, GetTimeZone, &GeoRecord::timeZone, nullptr},
    {"netSpeed", QUERY_NETSPEED, GetNetSpeed, &GeoRecord::netSpeed, nullptr},
    {"iddCode", QUERY_IDDCODE, GetIddCode, &GeoRecord::iddCode, nullptr},
    {"areaCode", QUERY_AREACODE, GetAreaCode, &GeoRecord::areaCode, nullptr},
    {"weatherStationCode", QUERY_WEATHERSTATIONCODE, GetWeatherStationCode, &GeoRecord::weatherStationCode,
     nullptr},
    {"weatherStationName", QUERY_WEATHERSTATIONNAME, GetWeatherStationName, &GeoRecord::weatherStationName,
     nullptr},
    {"mcc", QUERY_MCC, GetMcc, &GeoRecord::mcc, nullptr},
    {"mnc", QUERY_MNC, GetMnc, &GeoRecord::mnc, nullptr},
    {"mobileBrand", QUERY_MOBILEBRAND, GetMobileBrand, &GeoRecord::mobileBrand, nullptr},
    {"elevation", QUERY_ELEVATION, GetElevation, nullptr, &GeoRecord::elevation},
    {"usageType", QUERY_USAGETYPE, GetUsageType, &GeoRecord::usageType, nullptr},
};
inline constexpr int RECORD_FIELD_COUNT = sizeof RECORD_FIELDS / sizeof RECORD_FIELDS[0];

// The field called `name`, or none.
inline const RecordField* FindRecordField(std::string_view name) {
  for (const RecordField& f : RECORD_FIELDS)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace quovara::tools
