// Tests of the field list (RecordFields.def) and the column layout made from it, against
// lists written out here by hand: the layout of every database type as the file format
// defines it, and the names, bits and types of the 20 fields that users see.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "geodb/ColumnTable.h"
#include "geodb/GeoDatabase.h"
#include "geodb/GeoDatabaseWriter.h"
#include "geodb/GeoRecord.h"

namespace quovara {
namespace {

// The fields of one type in column order: the first holds column 2, the next column 3,
// and so on; `country` is the column of both country fields.
struct TypeLayout {
  int type;
  // Names are separated by spaces and must be spelt as in kRows and kFields, since the tests match
  // them as whole words.
  const char* columns;
};

// Names the type in a failure report, where GoogleTest would otherwise print the struct's bytes, a
// pointer among them.
void PrintTo(const TypeLayout& layout, std::ostream* os) { *os << "type " << layout.type; }

// The same field moves between types, which is why each list is written out in full: isp is column
// 3 in type 2, column 5 in type 4 and column 7 in type 6. Where a list is split over several
// literals, the space before the closing quote is needed; without it two names would join into one
// unknown word, which ListNamesRowsOnly reports.
const TypeLayout kTypeLayouts[] = {
    {1, "country"},
    {2, "country isp"},
    {3, "country region city"},
    {4, "country region city isp"},
    {5, "country region city latitude longitude"},
    {6, "country region city latitude longitude isp"},
    {7, "country region city isp domain"},
    {8, "country region city latitude longitude isp domain"},
    {9, "country region city latitude longitude zipCode"},
    {10, "country region city latitude longitude zipCode isp domain"},
    {11, "country region city latitude longitude zipCode timeZone"},
    {12, "country region city latitude longitude zipCode timeZone isp domain"},
    {13, "country region city latitude longitude timeZone netSpeed"},
    {14, "country region city latitude longitude zipCode timeZone isp domain netSpeed"},
    {15, "country region city latitude longitude zipCode timeZone iddCode areaCode"},
    {16,
     "country region city latitude longitude zipCode timeZone isp domain netSpeed iddCode "
     "areaCode"},
    {17,
     "country region city latitude longitude timeZone netSpeed weatherStationCode "
     "weatherStationName"},
    {18,
     "country region city latitude longitude zipCode timeZone isp domain netSpeed iddCode "
     "areaCode weatherStationCode weatherStationName"},
    {19, "country region city latitude longitude isp domain mcc mnc mobileBrand"},
    {20,
     "country region city latitude longitude zipCode timeZone isp domain netSpeed iddCode "
     "areaCode weatherStationCode weatherStationName mcc mnc mobileBrand"},
    {21, "country region city latitude longitude zipCode timeZone iddCode areaCode elevation"},
    {22,
     "country region city latitude longitude zipCode timeZone isp domain netSpeed iddCode "
     "areaCode weatherStationCode weatherStationName mcc mnc mobileBrand elevation"},
    {23, "country region city latitude longitude isp domain mcc mnc mobileBrand usageType"},
    {24,
     "country region city latitude longitude zipCode timeZone isp domain netSpeed iddCode "
     "areaCode weatherStationCode weatherStationName mcc mnc mobileBrand elevation usageType"},
};

// The rows of the layout by the names above.
struct NamedRow {
  const char* name;
  ColumnField row;
};
// There are 19 rows for 20 record fields, because the short and the long country name are read
// through one row. A field added to the layout needs an entry here, or the tests below neither
// accept its name nor check its column.
const NamedRow kRows[] = {
    {"country", COLUMN_COUNTRY},
    {"region", COLUMN_REGION},
    {"city", COLUMN_CITY},
    {"isp", COLUMN_ISP},
    {"latitude", COLUMN_LATITUDE},
    {"longitude", COLUMN_LONGITUDE},
    {"domain", COLUMN_DOMAIN},
    {"zipCode", COLUMN_ZIPCODE},
    {"timeZone", COLUMN_TIMEZONE},
    {"netSpeed", COLUMN_NETSPEED},
    {"iddCode", COLUMN_IDDCODE},
    {"areaCode", COLUMN_AREACODE},
    {"weatherStationCode", COLUMN_WEATHERSTATIONCODE},
    {"weatherStationName", COLUMN_WEATHERSTATIONNAME},
    {"mcc", COLUMN_MCC},
    {"mnc", COLUMN_MNC},
    {"mobileBrand", COLUMN_MOBILEBRAND},
    {"elevation", COLUMN_ELEVATION},
    {"usageType", COLUMN_USAGETYPE},
};

// The record fields by the names above: the writer's columns for each.
struct NamedField {
  const char* name;
  GeoField field;
};
// "country" stands here twice on purpose: both country fields must get the same column from the
// writer.
const NamedField kFields[] = {
    {"country", GeoField::kCountryShort},
    {"country", GeoField::kCountryLong},
    {"region", GeoField::kRegion},
    {"city", GeoField::kCity},
    {"isp", GeoField::kIsp},
    {"latitude", GeoField::kLatitude},
    {"longitude", GeoField::kLongitude},
    {"domain", GeoField::kDomain},
    {"zipCode", GeoField::kZipCode},
    {"timeZone", GeoField::kTimeZone},
    {"netSpeed", GeoField::kNetSpeed},
    {"iddCode", GeoField::kIddCode},
    {"areaCode", GeoField::kAreaCode},
    {"weatherStationCode", GeoField::kWeatherStationCode},
    {"weatherStationName", GeoField::kWeatherStationName},
    {"mcc", GeoField::kMcc},
    {"mnc", GeoField::kMnc},
    {"mobileBrand", GeoField::kMobileBrand},
    {"elevation", GeoField::kElevation},
    {"usageType", GeoField::kUsageType},
};

// The column of `name` in `layout`: its position in the list plus 2, or 0 when absent.
int ExpectedColumn(const TypeLayout& layout, std::string_view name) {
  std::istringstream words(layout.columns);
  std::string word;
  // Counting starts at 2 because column 1 is the range start. For "country isp", the name isp is
  // met in the second round and gives 3.
  for (int column = 2; words >> word; ++column) {
    if (word == name) return column;
  }
  return 0;
}

int ExpectedHighest(const TypeLayout& layout) {
  std::istringstream words(layout.columns);
  std::string word;
  // Starts at 1 for the range start, then adds one per name: "country isp" gives 3, the column of
  // the last name.
  int highest = 1;
  while (words >> word) ++highest;
  return highest;
}

// Each TEST_P below runs once per entry of kTypeLayouts, so a failure concerns a single database
// type.
class TypeLayoutTest : public ::testing::TestWithParam<TypeLayout> {};

// Every name in the list is a row of the layout, so a misspelt list cannot pass.
TEST_P(TypeLayoutTest, ListNamesRowsOnly) {
  std::istringstream words(GetParam().columns);
  std::string word;
  while (words >> word) {
    bool known = false;
    // Once a row has matched, `known` stays true for the rest of the loop.
    for (const NamedRow& r : kRows) known = known || word == r.name;
    EXPECT_TRUE(known) << word;
  }
}

TEST_P(TypeLayoutTest, TableHasEachRowAtItsColumn) {
  const TypeLayout& layout = GetParam();
  // The listed types, 1 to 24, fit into a byte, so the cast loses nothing.
  const auto type = static_cast<uint8_t>(layout.type);
  for (const NamedRow& r : kRows) {
    // Absent fields are compared too: both sides must then be 0, so a column given to a type that
    // lacks the field fails as well as a wrong position.
    EXPECT_EQ(FieldColumn(r.row, type), ExpectedColumn(layout, r.name)) << r.name;
  }
  // The loop sees only the rows named in kRows. Comparing the highest column also catches an extra
  // column behind the last listed one.
  EXPECT_EQ(HighestColumn(type), ExpectedHighest(layout));
}

// Holds the writer to the same hand-written lists as the reader's table. If the two disagreed
// about a column, a file could be written that is read back with its fields mixed up.
TEST_P(TypeLayoutTest, WriterHasEachFieldAtItsColumn) {
  const TypeLayout& layout = GetParam();
  for (const NamedField& f : kFields) {
    // Here the writer is asked per record field, not per row, so the shared country column is
    // checked for both of its fields.
    EXPECT_EQ(GeoDatabaseWriter::Column(layout.type, f.field), ExpectedColumn(layout, f.name))
        << "field " << static_cast<int>(f.field) << " (" << f.name << ")";
  }
  EXPECT_EQ(GeoDatabaseWriter::ColumnCount(layout.type), ExpectedHighest(layout));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, TypeLayoutTest, ::testing::ValuesIn(kTypeLayouts),
                         [](const ::testing::TestParamInfo<TypeLayout>& info) {
                           // Gives names such as
                           // AllTypes/TypeLayoutTest.WriterHasEachFieldAtItsColumn/Type5, so that
                           // one type can be picked with a test filter.
                           return "Type" + std::to_string(info.param.type);
                         });

TEST(ColumnTableTest, TypesOutsideOneToTwentyFourHaveNoColumns) {
  // 0 and 25 are the direct neighbours of the valid range and 255 is the largest value a type byte
  // can hold. The type comes from a file's first byte, so a lookup in the table has to cope with
  // each of these.
  for (int type : {0, 25, 26, 200, 255}) {
    for (const NamedRow& r : kRows) {
      EXPECT_EQ(FieldColumn(r.row, static_cast<uint8_t>(type)), 0) << type << " " << r.name;
    }
    // HeaderFits relies on a proper type check before this 0, since no column count is below it.
    EXPECT_EQ(HighestColumn(static_cast<uint8_t>(type)), 0) << type;
    EXPECT_EQ(GeoDatabaseWriter::ColumnCount(type), 0) << type;
    EXPECT_EQ(GeoDatabaseWriter::Column(type, GeoField::kCountryShort), 0) << type;
  }
}

// One field as the field list makes it, in the list's order.
struct ListedField {
  // Taken from the member's spelling in the list, so renaming a record member changes this text
  // and fails the comparison.
  std::string member;
  uint32_t mask;
  // Worked out from the member's declared type: true for float, false for anything else.
  bool number;
  // Compared as a function pointer, which shows that the list names the right lookup without
  // opening a database.
  GeoRecord* (*lookup)(GeoDatabase*, std::string_view);
  std::string header;
  std::string tool;
};

std::vector<ListedField> FieldList() {
  // The macro turns each entry of the included list into one initializer, in the list's order. It
  // has to be defined before the include, and its parameters must match the entries in number and
  // order, even those it does not use.
  return {
#define QUOVARA_RECORD_FIELD(field, member, type, place, mask, bit, lookup, header, tool, row) \
  {#member, mask, std::is_same_v<decltype(GeoRecord::member), float>, lookup, header, tool},
#include "geodb/RecordFields.def"
  };
}

// What users and other programs see of each field: the record's member, its query bit,
// whether it is a number, its lookup, the filter's request header and the tool's name.
const ListedField kExpectedFields[] = {
    {"countryShort", 0x00001, false, GetCountryShort, "X-Country-Short:", "countryShort"},
    {"countryLong", 0x00002, false, GetCountryLong, "X-Country-Long:", "countryLong"},
    {"region", 0x00004, false, GetRegion, "X-Country-Region:", "region"},
    {"city", 0x00008, false, GetCity, "X-Country-City:", "city"},
    {"isp", 0x00010, false, GetIsp, "X-Country-Isp:", "isp"},
    {"latitude", 0x00020, true, GetLatitude, "X-Country-Latitude:", "latitude"},
    {"longitude", 0x00040, true, GetLongitude, "X-Country-Longitude:", "longitude"},
    {"domain", 0x00080, false, GetDomain, "X-Country-Domain:", "domain"},
    {"zipCode", 0x00100, false, GetZipCode, "X-Country-Zipcode:", "zipCode"},
    {"timeZone", 0x00200, false, GetTimeZone, "X-Country-Timezone:", "timeZone"},
    {"netSpeed", 0x00400, false, GetNetSpeed, "X-Country-Netspeed:", "netSpeed"},
    {"iddCode", 0x00800, false, GetIddCode, "X-Country-IDD-Code:", "iddCode"},
    {"areaCode", 0x01000, false, GetAreaCode, "X-Country-Area-Code:", "areaCode"},
    {"weatherStationCode", 0x02000, false, GetWeatherStationCode,
     "X-Country-Weather-Code:", "weatherStationCode"},
    {"weatherStationName", 0x04000, false, GetWeatherStationName,
     "X-Country-Weather-Name:", "weatherStationName"},
    {"mcc", 0x08000, false, GetMcc, "X-Country-MCC:", "mcc"},
    {"mnc", 0x10000, false, GetMnc, "X-Country-MNC:", "mnc"},
    {"mobileBrand", 0x20000, false, GetMobileBrand, "X-Country-Mobile-Brand:", "mobileBrand"},
    {"elevation", 0x40000, true, GetElevation, "X-Country-Elevation:", "elevation"},
    {"usageType", 0x80000, false, GetUsageType, "X-Country-Usage-Type:", "usageType"},
};

// Entries are compared by index, so a field inserted in the middle of the list shifts the later
// ones and makes them fail too. The masks and names are seen by users, which is why they are spelt
// out by hand and not derived.
TEST(RecordFieldsTest, ListHoldsTheTwentyFieldsInRecordOrder) {
  const std::vector<ListedField> listed = FieldList();
  // Must be an ASSERT: the loop indexes both lists with one counter, and a longer field list would
  // read past the end of the expected one.
  ASSERT_EQ(listed.size(), std::size(kExpectedFields));
  for (size_t i = 0; i < listed.size(); ++i) {
    const ListedField& got = listed[i];
    const ListedField& want = kExpectedFields[i];
    SCOPED_TRACE(want.member);
    EXPECT_EQ(got.member, want.member);
    EXPECT_EQ(got.mask, want.mask);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.lookup, want.lookup);
    EXPECT_EQ(got.header, want.header);
    EXPECT_EQ(got.tool, want.tool);
  }
}

TEST(RecordFieldsTest, CountsAndAllMaskMatchTheRecord) {
  // 20 fields less the three numbers, latitude, longitude and elevation, leave 17 texts.
  EXPECT_EQ(GEO_RECORD_TEXTS, 17u);
  EXPECT_EQ(kGeoFieldCount, 20);
  EXPECT_EQ(QUERY_ALL, 0xFFFFFu);
  uint32_t all = 0;
  for (const ListedField& f : FieldList()) all |= f.mask;
  // Twenty fields with one bit each must fill all 20 low bits. Two fields sharing a bit would
  // leave another one unset, and the union would differ from 0xFFFFF.
  EXPECT_EQ(all, QUERY_ALL);
}

}  // namespace
}  // namespace quovara
