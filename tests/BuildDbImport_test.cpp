// End-to-end tests of `quovara build-db --from FORMAT`: small files of each public layout,
// written here with the awkward cases real data has (quoted fields holding commas, UTF-8
// names, networks whose address has host bits set or odd prefixes, a network with only a
// registered country, blank coordinates, IPv4 and IPv6 rows mixed), each imported and
// looked up again; and the errors: a file in the wrong layout, overlapping ranges, texts
// too long or holding a control byte, coordinates that are no numbers, lines over their
// bound, and the messages that repeat such values; and the last address alone, left out
// with a warning. The MaxMind DB fixture is made by make-test-mmdb.pl with Debian's
// MaxMind DB writer for Perl.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

using nlohmann::json;

// An input file: its name in the test's folder and what it holds; contents starting with
// "mmdb:" name the database type and IP version that make-test-mmdb.pl writes instead.
struct InputFile {
  std::string name;
  // After the type and version the spec may hold one more word for the script, such as long-city
  // or latitude=nan, which the error cases use to get a bad value into the file.
  std::string contents;
};

// One address and the fields lookup must report for it ("found": false for none).
struct Expected {
  const char* address;
  // lookup may print more; a field not named here is not checked, so a case can leave out those it
  // is not about.
  json fields;
};

// Import writes the inputs and builds out.bin; Summary then reads the result's standard output,
// and ExpectLookups runs the tool again on out.bin. ExpectLookups therefore needs an Import that
// succeeded before it.
class BuildDbImportTest : public ToolTest {
 protected:
  // Writes the inputs, then runs build-db with `options` on them into out.bin.
  ToolResult Import(const std::vector<std::string>& options, const std::vector<InputFile>& files) {
    // The inputs go in the order of `files`, which matters for GeoLite2: blocks first, then
    // locations. `options` need not hold --from; with --type alone the same run reads the
    // project's own layout.
    std::vector<std::string> args = {"build-db"};
    args.insert(args.end(), options.begin(), options.end());
    for (const InputFile& f : files) args.push_back(Make(f));
    args.push_back(Path("out.bin"));
    return Run(args);
  }

  // The input's path, written first.
  std::string Make(const InputFile& f) {
    // rfind with position 0 can match at the start alone, which makes it a test for the prefix.
    if (f.contents.rfind("mmdb:", 0) != 0) return WriteFile(f.name, f.contents);
    std::string spec = f.contents.substr(5);  // "DATABASE_TYPE IP_VERSION"
    // `spec` stays outside the quotes, so that the shell splits it and its words reach the script
    // as separate arguments; the paths are quoted to stay whole.
    std::string command = "perl '" QUOVARA_TEST_MMDB_SCRIPT "' '" + Path(f.name) + "' " + spec;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Path(f.name);
  }

  // Looks every address up in out.bin and compares the fields `expected` names.
  void ExpectLookups(const std::vector<Expected>& expected) {
    // One run looks up the whole list: lookup prints one line for each address, in the order
    // given, so line i belongs to expected[i].
    std::vector<std::string> args = {"lookup", Path("out.bin")};
    for (const Expected& e : expected) args.push_back(e.address);
    ToolResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    // ASSERT, because the loop indexes `lines` by the length of `expected`.
    ASSERT_EQ(lines.size(), expected.size()) << r.out;
    for (size_t i = 0; i < expected.size(); ++i) {
      json got = json::parse(lines[i]);
      for (auto& [key, value] : expected[i].fields.items()) {
        // Coordinates are compared with a tolerance of 0.0001, since their stored form may be
        // rounded. The default -999 lies outside latitude and longitude, so a field that is absent
        // fails; in the other branch got[key] gives null for it and fails as well.
        if (value.is_number_float())
          EXPECT_NEAR(got.value(key, -999.0), value.get<double>(), 1e-4)
              << expected[i].address << " " << key;
        else
          EXPECT_EQ(got[key], value) << expected[i].address << " " << key;
      }
    }
  }

  // The type, family and ranges of the summary line.
  static std::string Summary(const ToolResult& r) {
    // What comes before the first ": " is the path of out.bin, which the cases do not spell out.
    // The line feed stays in the result, so callers add "\n" to what they expect. An output
    // without ": " comes back whole and shows in the failure.
    size_t colon = r.out.find(": ");
    return colon == std::string::npos ? r.out : r.out.substr(colon + 2);
  }
};

json Country(const char* code, const char* name) {
  return {{"countryShort", code}, {"countryLong", name}};
}
// The coordinates are doubles, so even a plain 0 becomes 0.0 and takes the tolerant comparison in
// ExpectLookups.
json City(const char* code, const char* name, const char* region, const char* city, double latitude,
          double longitude) {
  return {{"countryShort", code}, {"countryLong", name},  {"region", region},
          {"city", city},         {"latitude", latitude}, {"longitude", longitude}};
}
// On a key that both hold, the value of `b` wins. `a` is a copy, so the shared constants stay as
// they are.
json Merged(json a, const json& b) {
  a.update(b);
  return a;
}
// What lookup says outside the outermost ranges, before the first or after the last. An address in
// a gap between ranges is found instead, with "-" as its texts.
const json kNotFound = {{"found", false}};

const char kTorIPv4[] =
    "# Converted from a location database, with \"quotes\", commas, and a ??.\n"
    "\n"
    "16909056,16909311,AU\n"    // 1.2.3.0 - 1.2.3.255
    "16909312,16909567,AU\n"    // 1.2.4.0 - 1.2.4.255: merged with the one before
    "33554432,33554687,??\n"    // 2.0.0.0 - 2.0.0.255
    "134744064,134744319,US\n"  // 8.8.8.0 - 8.8.8.255
    "134744320,134744575,AN\n"  // 8.8.9.0: a withdrawn code
    "3221225472,3221225727,EU\n"
    "4294967040,4294967295,JP\n";
const char kTorIPv6[] =
    "# IPv6\n"
    "2001:200::,2001:200:ffff:ffff:ffff:ffff:ffff:ffff,JP\n"
    "2001:4860::,2001:4860:ffff:ffff:ffff:ffff:ffff:ffff,US\n"
    "2a00:1450::,2a00:1450:ffff:ffff:ffff:ffff:ffff:ffff,??\n";

// Out of order: the import sorts it, then merges 1.0.4.0 - 1.0.7.255 and 1.0.8.0/24.
const char kDbipCountry[] =
    "1.0.8.0,1.0.8.255,AU\n"
    "1.0.0.0,1.0.0.255,AU\n"
    "2001:200::,2001:200:ffff:ffff:ffff:ffff:ffff:ffff,JP\n"
    "1.0.1.0,1.0.3.255,CN\n"
    "1.0.4.0,1.0.7.255,AU\n"
    "2001:4860::,2001:4860:ffff:ffff:ffff:ffff:ffff:ffff,US\n"
    "5.0.0.0,5.0.0.255,ZZ\n";
// Eight values in a row: first and last address, continent, country, region, city, latitude,
// longitude. IPv4 and IPv6 rows are mixed and an import takes those of its own family: five for
// IPv4, two for IPv6. The two empty coordinates of the Zurich row are stored as 0, and the code ZZ
// gives "-".
const char kDbipCity[] =
    "1.0.0.0,1.0.0.255,OC,AU,Queensland,\"South Brisbane, Qld\",-27.4748,153.017\n"
    "1.0.1.0,1.0.1.255,AS,CN,Fujian,Wenzhou,26.0614,119.306\n"
    "::,1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,ZZ,ZZ,,,0,0\n"
    "2001:200::,2001:200:ffff:ffff:ffff:ffff:ffff:ffff,AS,JP,Tokyo,東京,35.6895,139.692\n"
    "1.0.2.0,1.0.2.255,SA,BR,\"São Paulo\",\"São José dos Campos\",-23.1794,-45.8869\n"
    "1.0.3.0,1.0.3.255,EU,CH,Zurich,Zürich,,\n"
    "1.0.4.0,1.0.4.255,NA,US,\"Washington, D.C.\",\"Washington, D.C.\",38.8951,-77.0364\n";

const char kGeoLite2CityBlocks4[] =
    "network,geoname_id,registered_country_geoname_id,represented_country_geoname_id,"
    "is_anonymous_proxy,is_satellite_provider,postal_code,latitude,longitude,accuracy_radius,"
    "is_anycast\n"
    "1.2.3.4/24,2172517,2077456,,0,0,4101,-27.4748,153.0170,5,\n"  // host bits set
    "5.6.0.0/21,,2921044,,0,0,,,,100,\n"                           // registered country only
    "10.0.0.0/27,2657896,2658434,,0,0,8001,47.3667,8.5500,20,\n"
    "10.0.0.32/28,2657896,2658434,,0,0,8001,,,20,\n"  // blank coordinates
    "200.1.0.0/17,4140963,6252001,,0,0,20001,38.8951,-77.0364,10,\n";
// This header has no is_anycast column, unlike the IPv4 one, and must be accepted too. The two /33
// halves hold equal values and join to one range, 2001:200::/32. The /125 covers eight addresses,
// 2a00:1450:: to 2a00:1450::7.
const char kGeoLite2CityBlocks6[] =
    "network,geoname_id,registered_country_geoname_id,represented_country_geoname_id,"
    "is_anonymous_proxy,is_satellite_provider,postal_code,latitude,longitude,accuracy_radius\n"
    "2001:200::/33,1850147,1861060,,0,0,100-0001,35.6895,139.6917,50\n"
    "2001:200:8000::/33,1850147,1861060,,0,0,100-0001,35.6895,139.6917,50\n"
    "2a00:1450::/125,,2963597,,0,0,,,,1000\n";
const char kGeoLite2CityLocations[] =
    "geoname_id,locale_code,continent_code,continent_name,country_iso_code,country_name,"
    "subdivision_1_iso_code,subdivision_1_name,subdivision_2_iso_code,subdivision_2_name,"
    "city_name,metro_code,time_zone,is_in_european_union\n"
    "2172517,en,OC,Oceania,AU,Australia,QLD,Queensland,,,\"South Brisbane\",,Australia/Brisbane,0\n"
    "2077456,en,OC,Oceania,AU,Australia,,,,,,,Australia/Sydney,0\n"
    "2921044,en,EU,Europe,DE,Germany,,,,,,,Europe/Berlin,1\n"
    "2657896,en,EU,Europe,CH,Switzerland,ZH,Zürich,,,Zürich,,Europe/Zurich,0\n"
    "2658434,en,EU,Europe,CH,Switzerland,,,,,,,Europe/Zurich,0\n"
    "4140963,en,NA,\"North America\",US,\"United States\",DC,\"District of Columbia\",,,"
    "\"Washington, D.C.\",511,America/New_York,0\n"
    "6252001,en,NA,\"North America\",US,\"United States\",,,,,,,America/Chicago,0\n"
    "1850147,en,AS,Asia,JP,Japan,13,Tokyo,,,東京,,Asia/Tokyo,0\n"
    "1861060,en,AS,Asia,JP,Japan,,,,,,,Asia/Tokyo,0\n"
    "2963597,en,EU,Europe,IE,Ireland,,,,,,,Europe/Dublin,1\n";
const char kGeoLite2CountryBlocks[] =
    "network,geoname_id,registered_country_geoname_id,represented_country_geoname_id,"
    "is_anonymous_proxy,is_satellite_provider\n"
    "1.0.0.0/24,2077456,2077456,,0,0\n"
    "1.0.1.0/24,2077456,2077456,,0,0\n"   // merged with the one before
    "1.0.2.0/23,,1814991,,0,0\n"          // registered country only
    "1.0.4.0/22,6255148,2921044,,0,0\n";  // a continent: the registered country's code
const char kGeoLite2CountryLocations[] =
    "geoname_id,locale_code,continent_code,continent_name,country_iso_code,country_name,"
    "is_in_european_union\n"
    "2077456,en,OC,Oceania,AU,Australia,0\n"
    "1814991,en,AS,Asia,CN,China,0\n"
    "6255148,en,EU,Europe,,,0\n"
    "2921044,en,EU,Europe,DE,Germany,1\n";

TEST_F(BuildDbImportTest, EachLayoutImportsAndLooksUpItsValues) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<InputFile> files;
    // Three counts: the ranges read for the family, what is left after equal neighbours are
    // merged, and the rows stored, where each gap between ranges takes one more. For Tor's IPv4
    // file 7 are read, two of them merge to leave 6, and 4 gaps make 10 rows.
    const char* summary;  // the summary line after "out.bin: "
    std::vector<Expected> expected;
  };
  const json au = Country("AU", "Australia");
  const json unknown = Country("-", "-");
  const json brisbane = City("AU", "Australia", "Queensland", "South Brisbane", -27.4748, 153.017);
  const Case cases[] = {
      {"tor, IPv4",
       {"--from", "tor"},
       {{"geoip", kTorIPv4}},
       "type 1 IPv4, 6 ranges in 10 rows (7 read from tor)",
       {{"1.2.3.4", au},
        {"1.2.4.255", au},
        {"2.0.0.1", unknown},
        {"8.8.8.8", Country("US", "United States")},
        {"8.8.9.9", Country("AN", "Netherlands Antilles")},
        {"192.0.0.1", Country("EU", "European Union")},
        {"255.255.255.255", Country("JP", "Japan")},
        {"1.2.2.255", kNotFound},
        {"4.4.4.4", unknown}}},
      {"tor, IPv6",
       {"--from", "tor", "--ipv6"},
       {{"geoip6", kTorIPv6}},
       "type 1 IPv6, 3 ranges in 5 rows (3 read from tor)",
       {{"2001:200::1", Country("JP", "Japan")},
        {"2001:4860:4860::8888", Country("US", "United States")},
        {"2a00:1450:4001::1", unknown}}},
      {"dbip-country, IPv4 rows of a mixed file",
       {"--from", "dbip-country"},
       {{"dbip.csv", kDbipCountry}},
       "type 1 IPv4, 4 ranges in 5 rows (5 read from dbip-country)",
       {{"1.0.0.1", au},
        {"1.0.2.1", Country("CN", "China")},
        {"1.0.7.255", au},
        {"1.0.8.255", au},
        {"5.0.0.9", unknown},
        {"4.0.0.1", unknown}}},
      {"dbip-country, IPv6 rows of a mixed file",
       {"--from", "dbip-country", "--ipv6"},
       {{"dbip.csv", kDbipCountry}},
       "type 1 IPv6, 2 ranges in 3 rows (2 read from dbip-country)",
       {{"2001:200::1", Country("JP", "Japan")}, {"2001:4860::1", Country("US", "United States")}}},
      {"dbip-city, IPv4",
       {"--from", "dbip-city"},
       {{"dbip-city.csv", kDbipCity}},
       "type 5 IPv4, 5 ranges in 5 rows (5 read from dbip-city)",
       {{"1.0.0.1",
         City("AU", "Australia", "Queensland", "South Brisbane, Qld", -27.4748, 153.017)},
        {"1.0.1.1", City("CN", "China", "Fujian", "Wenzhou", 26.0614, 119.306)},
        {"1.0.2.1", City("BR", "Brazil", "São Paulo", "São José dos Campos", -23.1794, -45.8869)},
        {"1.0.3.1", City("CH", "Switzerland", "Zurich", "Zürich", 0, 0)},
        {"1.0.4.1",
         City("US", "United States", "Washington, D.C.", "Washington, D.C.", 38.8951, -77.0364)}}},
      {"dbip-city, IPv6",
       {"--from", "dbip-city", "--ipv6"},
       {{"dbip-city.csv", kDbipCity}},
       "type 5 IPv6, 2 ranges in 3 rows (2 read from dbip-city)",
       {{"::1", City("-", "-", "-", "-", 0, 0)},
        {"2001:200::1", City("JP", "Japan", "Tokyo", "東京", 35.6895, 139.692)}}},
      {"geolite2-city, IPv4",
       {"--from", "geolite2-city"},
       {{"blocks.csv", kGeoLite2CityBlocks4}, {"locations.csv", kGeoLite2CityLocations}},
       "type 11 IPv4, 5 ranges in 8 rows (5 read from geolite2-city)",
       {{"1.2.3.0", Merged(brisbane, {{"zipCode", "4101"}, {"timeZone", "Australia/Brisbane"}})},
        {"1.2.3.255", brisbane},
        {"5.6.7.255",
         Merged(City("DE", "Germany", "-", "-", 0, 0), {{"zipCode", "-"}, {"timeZone", "-"}})},
        {"10.0.0.31", Merged(City("CH", "Switzerland", "Zürich", "Zürich", 47.3667, 8.55),
                             {{"zipCode", "8001"}, {"timeZone", "Europe/Zurich"}})},
        {"10.0.0.47", City("CH", "Switzerland", "Zürich", "Zürich", 0, 0)},
        {"10.0.0.48", unknown},
        {"1.2.2.255", kNotFound},
        {"200.1.127.1", Merged(City("US", "United States", "District of Columbia",
                                    "Washington, D.C.", 38.8951, -77.0364),
                               {{"zipCode", "20001"}, {"timeZone", "America/New_York"}})}}},
      {"geolite2-city, IPv6",
       {"--from", "geolite2-city", "--ipv6"},
       {{"blocks6.csv", kGeoLite2CityBlocks6}, {"locations.csv", kGeoLite2CityLocations}},
       "type 11 IPv6, 2 ranges in 3 rows (3 read from geolite2-city)",
       {{"2001:200:ffff::1", Merged(City("JP", "Japan", "Tokyo", "東京", 35.6895, 139.6917),
                                    {{"zipCode", "100-0001"}, {"timeZone", "Asia/Tokyo"}})},
        {"2a00:1450::7", Merged(Country("IE", "Ireland"), {{"city", "-"}, {"timeZone", "-"}})},
        {"2a00:1450::8", kNotFound}}},
      {"geolite2-country",
       {"--from", "geolite2-country"},
       {{"blocks.csv", kGeoLite2CountryBlocks}, {"locations.csv", kGeoLite2CountryLocations}},
       "type 1 IPv4, 3 ranges in 3 rows (4 read from geolite2-country)",
       {{"1.0.1.255", au},
        {"1.0.3.0", Country("CN", "China")},
        {"1.0.7.1", Country("DE", "Germany")}}},
      {"mmdb, city edition, IPv4",
       {"--from", "mmdb"},
       {{"city.mmdb", "mmdb:Test-City 6"}},
       "type 11 IPv4, 5 ranges in 8 rows (6 read from mmdb)",
       {{"1.2.3.4", Merged(brisbane, {{"zipCode", "4101"}, {"timeZone", "Australia/Brisbane"}})},
        {"1.2.5.255", brisbane},
        {"5.6.7.1", Merged(City("DE", "Germany", "-", "-", 0, 0), {{"zipCode", "-"}})},
        {"10.0.0.1", Merged(City("CH", "Switzerland", "Zürich", "Zürich", 0, 0),
                            {{"timeZone", "Europe/Zurich"}})},
        {"10.0.0.40", City("CH", "Switzerland", "-", "-", 0, 0)},
        {"200.1.2.3", City("BR", "Brazil", "São Paulo", "São José dos Campos", -23.1794, -45.8869)},
        {"9.9.9.9", unknown}}},
      {"mmdb, city edition, IPv6 without the IPv4 aliases",
       {"--from", "mmdb", "--ipv6"},
       {{"city.mmdb", "mmdb:Test-City 6"}},
       "type 11 IPv6, 8 ranges in 13 rows (9 read from mmdb)",
       {{"::102:304", brisbane},
        {"::ffff:102:304", unknown},
        {"2002:102:304::", unknown},
        {"2001::102:304", unknown},
        {"2001:db8::1", Merged(City("JP", "Japan", "Tokyo", "東京", 35.6895, 139.6917),
                               {{"zipCode", "100-0001"}, {"timeZone", "Asia/Tokyo"}})},
        {"2a00:1450::1", Country("US", "United States")},
        {"2a00:1458::7", Country("IE", "Ireland")},
        {"2a00:1458::8", kNotFound}}},
      {"mmdb, country edition, IPv4 tree",
       {"--from", "mmdb"},
       {{"country.mmdb", "mmdb:Test-Country 4"}},
       "type 1 IPv4, 4 ranges in 7 rows (6 read from mmdb)",
       {{"1.2.5.1", au},
        {"5.6.0.0", Country("DE", "Germany")},
        {"10.0.0.40", Country("CH", "Switzerland")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolResult r = Import(c.options, c.files);
    ASSERT_EQ(r.status, 0) << r.err;
    // These imports leave the type to the layout, so no field has to be filled in and there is
    // nothing to warn of.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Summary(r), std::string(c.summary) + "\n");
    ExpectLookups(c.expected);
  }
}

TEST_F(BuildDbImportTest, TypeWithFieldsTheLayoutLacksFillsThemAndSaysSoOnce) {
  ToolResult r = Import({"--from", "dbip-country", "--type", "5"}, {{"dbip.csv", kDbipCountry}});
  ASSERT_EQ(r.status, 0) << r.err;
  // A country file has just the country, yet type 5 also stores region, city and coordinates. The
  // text is compared whole, so a note repeated for the five rows read would fail.
  EXPECT_EQ(r.err,
            "quovara build-db: DB-IP's country lite CSV file has no region, city, latitude, "
            "longitude; type 5 stores \"-\" there (0 for numbers)\n");
  ExpectLookups({{"1.0.0.1", City("AU", "Australia", "-", "-", 0, 0)}});
}

// DB-IP city rows of one line each, for the error cases.
std::string DbipCityRow(const std::string& city) {
  // `city` goes in raw, so a caller that needs quotes brings them. The range is the same for each
  // row made here; with two such rows the too-long city is still what is reported, and not the
  // overlap.
  return "1.0.0.0,1.0.0.255,OC,AU,Queensland," + city + ",-27.4748,153.017\n";
}

TEST_F(BuildDbImportTest, BadInputIsNamedByFileAndLineAndLeavesNoOutput) {
  // Where a file is in the wrong layout, its first line that does not fit is named. The project's
  // own type-5 row has 8 values just as a DB-IP city row has, so the count cannot tell them apart
  // and the continent code does: "AU" stands where OC would be.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    // For GeoLite2 the order of the two files is part of the case: swapped, the locations file is
    // read as blocks and fails on its header, which has no column "network".
    std::vector<InputFile> files;
    const char* where;    // "FILE:LINE:" or "FILE:"
    std::string message;  // part of the error
  };
  const std::string longCity(256, 'x');
  // Three real column names and c0 to c99 make 103 columns, past the 64 that a header may have.
  std::string wideHeader = "network,geoname_id,registered_country_geoname_id";
  for (int i = 0; i < 100; ++i) wideHeader += ",c" + std::to_string(i);
  const std::string geolite2Header =
      std::string(kGeoLite2CityBlocks4).substr(0, std::string(kGeoLite2CityBlocks4).find('\n') + 1);
  // The bounds traced: 1 << 20 is 1,048,576 bytes, so the "# " before that many x's takes the Tor
  // line over, and being a comment does not exempt it. 497 commas after three values give 500
  // values. An address of 5000 ones is shown as 77 of them and three dots, 80 bytes in all, with
  // the full length behind it.
  const Case cases[] = {
      // A file in another layout: the first line that does not fit.
      {"a DB-IP city file as a country file",
       {"--from", "dbip-country"},
       {{"in.csv", kDbipCity}},
       "in.csv:1:",
       "8 values where a row of DB-IP's country lite CSV file has 3"},
      {"a DB-IP country file as a city file",
       {"--from", "dbip-city"},
       {{"in.csv", kDbipCountry}},
       "in.csv:1:",
       "3 values where a row of DB-IP's city lite CSV file has 8"},
      {"the project's type-5 rows as a DB-IP city file",
       {"--from", "dbip-city"},
       {{"in.csv", "1.0.0.0,1.0.0.255,AU,Australia,Queensland,Brisbane,-27.4,153.0\n"}},
       "in.csv:1:",
       "\"AU\" is not a continent code"},
      {"a GeoLite2 blocks file as DB-IP",
       {"--from", "dbip-country"},
       {{"in.csv", kGeoLite2CountryBlocks}},
       "in.csv:1:",
       "6 values where"},
      {"GeoLite2 inputs swapped",
       {"--from", "geolite2-city"},
       {{"locations.csv", kGeoLite2CityLocations}, {"blocks.csv", kGeoLite2CityBlocks4}},
       "locations.csv:1:",
       "not the header of a GeoLite2 City blocks file: it has no column \"network\""},
      {"GeoLite2 country blocks as city blocks",
       {"--from", "geolite2-city"},
       {{"blocks.csv", kGeoLite2CountryBlocks}, {"locations.csv", kGeoLite2CityLocations}},
       "blocks.csv:1:",
       "no column \"postal_code\""},
      {"GeoLite2 country locations as city locations",
       {"--from", "geolite2-city"},
       {{"blocks.csv", kGeoLite2CityBlocks4}, {"locations.csv", kGeoLite2CountryLocations}},
       "locations.csv:1:",
       "no column \"subdivision_1_name\""},
      {"GeoLite2 IPv6 blocks without --ipv6",
       {"--from", "geolite2-city"},
       {{"blocks.csv", kGeoLite2CityBlocks6}, {"locations.csv", kGeoLite2CityLocations}},
       "blocks.csv:2:",
       "an IPv6 network in an IPv4 import"},
      {"GeoLite2 IPv4 blocks with --ipv6",
       {"--from", "geolite2-city", "--ipv6"},
       {{"blocks.csv", kGeoLite2CityBlocks4}, {"locations.csv", kGeoLite2CityLocations}},
       "blocks.csv:2:",
       "an IPv4 network in an IPv6 import"},
      {"GeoLite2 network that is no network",
       {"--from", "geolite2-city"},
       {{"blocks.csv", geolite2Header + "1.2.3.0/33,2172517,,,0,0,,,,5,\n"},
        {"locations.csv", kGeoLite2CityLocations}},
       "blocks.csv:2:",
       "\"1.2.3.0/33\" is not an address/prefix network"},
      {"GeoLite2 geoname_id missing from the locations",
       {"--from", "geolite2-city"},
       {{"blocks.csv",
         geolite2Header + "1.2.3.0/24,2172517,,,0,0,,,,5,\n1.2.4.0/24,999,,,0,0,,,,5,\n"},
        {"locations.csv", kGeoLite2CityLocations}},
       "blocks.csv:3:",
       "geoname_id 999 is not in"},
      {"Tor's geoip6 without --ipv6",
       {"--from", "tor"},
       {{"geoip6", kTorIPv6}},
       "geoip6:2:",
       "in an IPv4 import: this is Tor's geoip6 file; add --ipv6"},
      {"Tor's geoip with --ipv6",
       {"--from", "tor", "--ipv6"},
       {{"geoip", kTorIPv4}},
       "geoip:3:",
       "in an IPv6 import: this is Tor's geoip file; leave out --ipv6"},
      {"Tor line with a bad country code",
       {"--from", "tor"},
       {{"geoip", "1,2,AU\n3,4,Australia\n"}},
       "geoip:2:",
       "\"Australia\" is not a two-letter country code"},
      {"a CSV file as a MaxMind DB file",
       {"--from", "mmdb"},
       {{"in.mmdb", kDbipCountry}},
       "in.mmdb",
       "as a MaxMind DB file"},
      {"an IPv4 MaxMind DB with --ipv6",
       {"--from", "mmdb", "--ipv6"},
       {{"in.mmdb", "mmdb:Test-Country 4"}},
       "in.mmdb:",
       "the file holds IPv4 networks only"},
      // Overlapping or contradictory ranges, in any order: the later one is named.
      {"DB-IP ranges overlap",
       {"--from", "dbip-country"},
       {{"in.csv", "1.0.0.0,1.0.0.255,AU\n1.0.0.128,1.0.1.0,US\n"}},
       "in.csv:2:",
       "this range overlaps the one at "},
      {"DB-IP ranges overlap out of order",
       {"--from", "dbip-country"},
       {{"in.csv", "5.0.0.0,5.0.0.255,AU\n9.0.0.0,9.0.0.1,AU\n1.0.0.0,5.0.0.0,US\n"}},
       "in.csv:1:",
       "overlaps the one at "},
      {"GeoLite2 network inside another",
       {"--from", "geolite2-city"},
       {{"blocks.csv",
         geolite2Header + "1.2.0.0/16,2172517,,,0,0,,,,5,\n1.2.3.0/24,2172517,,,0,0,,,,5,\n"},
        {"locations.csv", kGeoLite2CityLocations}},
       "blocks.csv:3:",
       "overlaps the one at "},
      {"Tor network given twice with two countries",
       {"--from", "tor"},
       {{"geoip", "16909056,16909311,AU\n16909056,16909311,NZ\n"}},
       "geoip:2:",
       "overlaps the one at "},
      // Texts that cannot be stored, and values out of range.
      {"DB-IP city over 255 bytes",
       {"--from", "dbip-city"},
       {{"in.csv", DbipCityRow("x") + DbipCityRow(longCity)}},
       "in.csv:2:",
       "city is 256 bytes long"},
      {"DB-IP city holding a line break",
       {"--from", "dbip-city"},
       {{"in.csv", DbipCityRow("\"Two\nlines\"")}},
       "in.csv:1:",
       "city holds a line break"},
      {"DB-IP latitude past 90",
       {"--from", "dbip-city"},
       {{"in.csv", "1.0.0.0,1.0.0.255,OC,AU,Q,B,91,153\n"}},
       "in.csv:1:",
       "latitude \"91\" is not a number from -90 to 90"},
      {"MaxMind DB city over 255 bytes",
       {"--from", "mmdb"},
       {{"in.mmdb", "mmdb:Test-City 6 long-city"}},
       "in.mmdb: network 9.9.9.0 to 9.9.9.255:",
       "city is 256 bytes long"},
      {"GeoLite2 location holding a line break",
       {"--from", "geolite2-country"},
       {{"blocks.csv", kGeoLite2CountryBlocks},
        {"locations.csv",
         std::string(kGeoLite2CountryLocations) + "1,en,EU,Europe,FR,\"Fr\nance\",1\n"}},
       "locations.csv:6:",
       "holds a line break"},
      {"GeoLite2 location over 255 bytes",
       {"--from", "geolite2-country"},
       {{"blocks.csv", kGeoLite2CountryBlocks},
        {"locations.csv",
         std::string(kGeoLite2CountryLocations) + "1,en,EU,Europe,FR," + longCity + ",1\n"}},
       "locations.csv:6:",
       "a text of 256 bytes"},
      {"no range of the family asked for",
       {"--from", "dbip-country", "--ipv6"},
       {{"in.csv", "1.0.0.0,1.0.0.255,AU\n"}},
       "in.csv",
       "holds no IPv6 ranges"},
      // Texts the filter could only send empty, and coordinates that are no numbers.
      {"DB-IP city holding a control byte",
       {"--from", "dbip-city"},
       {{"in.csv", DbipCityRow("A\x01"
                               "B")}},
       "in.csv:1:",
       "city holds the control byte \\x01, which a request header cannot carry"},
      {"GeoLite2 location holding an escape sequence",
       {"--from", "geolite2-country"},
       {{"blocks.csv", kGeoLite2CountryBlocks},
        {"locations.csv",
         std::string(kGeoLite2CountryLocations) + "1,en,EU,Europe,FR,\"\x1b[2JFrance\",1\n"}},
       "locations.csv:6:",
       "\"\\x1b[2JFrance\" holds the control byte \\x1b"},
      {"MaxMind DB latitude NaN",
       {"--from", "mmdb"},
       {{"in.mmdb", "mmdb:Test-City 6 latitude=nan"}},
       "in.mmdb: network 9.9.9.0 to 9.9.9.255:",
       "nan\" is not a number from -90 to 90"},
      {"MaxMind DB longitude minus infinity, IPv4 tree",
       {"--from", "mmdb"},
       {{"in.mmdb", "mmdb:Test-City 4 longitude=-inf"}},
       "in.mmdb: network 9.9.9.0 to 9.9.9.255:",
       "longitude \"-inf\" is not a number from -180 to 180"},
      {"MaxMind DB latitude past 90",
       {"--from", "mmdb"},
       {{"in.mmdb", "mmdb:Test-City 6 latitude=90.5"}},
       "in.mmdb: network 9.9.9.0 to 9.9.9.255:",
       "latitude \"90.5\" is not a number from -90 to 90"},
      // Values a message repeats are quoted, at most 80 bytes, control bytes escaped.
      {"Tor country code holding an escape sequence",
       {"--from", "tor"},
       {{"geoip", "1,2,AU\n3,4,\x1b]0;owned\x07\x1b[2J\n"}},
       "geoip:2:",
       "\"\\x1b]0;owned\\x07\\x1b[2J\" is not a two-letter country code or ??"},
      {"DB-IP address of 5000 bytes",
       {"--from", "dbip-country"},
       {{"in.csv", std::string(5000, '1') + ",1.0.0.255,AU\n"}},
       "in.csv:1:",
       "start: unreadable address \"" + std::string(77, '1') + "...\" (5000 bytes)"},
      // Lines and rows that no layout has: read no further than their bound.
      {"Tor line over 1 MiB",
       {"--from", "tor"},
       {{"geoip", "1,2,AU\n# " + std::string(1 << 20, 'x') + "\n"}},
       "geoip:2:",
       "the line is longer than 1 MiB (1048576 bytes)"},
      {"DB-IP line of commas over 1 MiB",
       {"--from", "dbip-country"},
       {{"in.csv", "1.0.0.0,1.0.0.255,AU\n" + std::string(1 << 20, ',') + "\n"}},
       "in.csv:2:",
       "the row is longer than 1 MiB (1048576 bytes)"},
      {"DB-IP row of 500 values",
       {"--from", "dbip-country"},
       {{"in.csv", "1.0.0.0,1.0.0.255,AU" + std::string(497, ',') + "\n"}},
       "in.csv:1:",
       "500 values where a row of DB-IP's country lite CSV file has 3"},
      {"GeoLite2 header of 103 columns",
       {"--from", "geolite2-country"},
       {{"blocks.csv", wideHeader + "\n"}, {"locations.csv", kGeoLite2CountryLocations}},
       "blocks.csv:1:",
       "not the header of a GeoLite2 Country blocks file: it has 103 columns, more than 64"},
      {"GeoLite2 locations row past its header",
       {"--from", "geolite2-country"},
       {{"blocks.csv", kGeoLite2CountryBlocks},
        {"locations.csv",
         std::string(kGeoLite2CountryLocations) + "1,en,EU,Europe,FR,France,1,x,y\n"}},
       "locations.csv:6:",
       "9 values where the header has 7"},
      // The last address alone is left out (see below); it cannot be the only range, and
      // no row may follow it.
      {"only the last address alone",
       {"--type", "1"},
       {{"in.csv", "255.255.255.255,255.255.255.255,JP,Japan\n"}},
       "in.csv",
       "holds no ranges that a lookup can find"},
      {"a row after the last address alone",
       {"--type", "1"},
       {{"in.csv", "1,2,AU,A\n255.255.255.255,255.255.255.255,JP,Japan\n3,4,AU,A\n"}},
       "in.csv:3:",
       "ranges out of order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolResult r = Import(c.options, c.files);
    EXPECT_EQ(r.status, 1);
    // Path() puts the test's folder before `where`, so the message has to name the input by the
    // full path it was given.
    EXPECT_NE(r.err.find(Path(c.where)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 600);
    // Short lines of printable bytes, whatever the input held.
    EXPECT_LT(r.err.size(), 800u);
    // Counts control bytes that a terminal could act on. Line feeds are let through, as the error
    // may take more than one line, and so are UTF-8 bytes: the cast keeps them above 0x20 where
    // char is signed.
    EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(),
                            [](char b) {
                              return (static_cast<unsigned char>(b) < 0x20 && b != '\n') ||
                                     b == 0x7F;
                            }),
              0)
        << r.err.substr(0, 800);
    // Also a check on the cases before: they share the folder, so a file built by one would be
    // seen by the rest.
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
  }
}

// A range of the last address alone (255.255.255.255/32, the IPv6 all-ones address)
// starts where the closing row does, so no lookup could find it: it is left out with a
// warning naming it, in every layout, and the import goes on. Only the range as written
// counts: merged with the range before, it is found.
TEST_F(BuildDbImportTest, TheLastAddressAloneIsLeftOutWithAWarning) {
  const char* const kAllOnes = "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
  // The wording after the range is the same in each warning; the cases supply the part before it.
  const std::string kLeftOut =
      ": a range of the last address alone, which no lookup finds (a range ends where the next "
      "row starts), is left out";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    InputFile file;
    std::string warning;  // "FILE:LINE: warning: RANGE" before kLeftOut; empty: none
    // A range left out still counts as read: Tor's two lines give "2 read" and one range.
    const char* summary;
    std::vector<Expected> expected;
  };
  const json au = Country("AU", "Australia");
  const json jp = Country("JP", "Japan");
  // 4294967295 is 2^32 - 1, so 255.255.255.255. In the merged case it follows 4294967294 with the
  // same country, and the two lines become one range from 255.255.255.0. That range starts at an
  // address a lookup can reach, so the last address is found and no warning comes.
  const Case cases[] = {
      {"the project's layout, IPv4",
       {"--type", "1"},
       {"in.csv", "1,2,AU,Australia\n255.255.255.255,255.255.255.255,JP,Japan\n"},
       "in.csv:2: warning: 255.255.255.255 to 255.255.255.255",
       "type 1 IPv4, 1 ranges in 1 rows",
       {{"0.0.0.2", au}, {"255.255.255.254", kNotFound}, {"255.255.255.255", kNotFound}}},
      {"the project's layout, IPv6",
       {"--type", "1", "--ipv6"},
       {"in.csv",
        std::string("::1,::2,AU,Australia\n") + kAllOnes + "," + kAllOnes + ",JP,Japan\n"},
       std::string("in.csv:2: warning: ") + kAllOnes + " to " + kAllOnes,
       "type 1 IPv6, 1 ranges in 1 rows",
       {{"::2", au}, {"ffff::", kNotFound}, {kAllOnes, kNotFound}}},
      {"Tor, in order",
       {"--from", "tor"},
       {"geoip", "16909056,16909311,AU\n4294967295,4294967295,JP\n"},
       "geoip:2: warning: 255.255.255.255 to 255.255.255.255",
       "type 1 IPv4, 1 ranges in 1 rows (2 read from tor)",
       {{"1.2.3.4", au}, {"255.255.255.255", kNotFound}}},
      {"DB-IP, out of order",
       {"--from", "dbip-country"},
       {"in.csv", "255.255.255.255,255.255.255.255,JP\n1.0.0.0,1.0.0.255,AU\n"},
       "in.csv:1: warning: 255.255.255.255 to 255.255.255.255",
       "type 1 IPv4, 1 ranges in 1 rows (2 read from dbip-country)",
       {{"1.0.0.1", au}, {"255.255.255.255", kNotFound}}},
      {"Tor, merged with the range before",
       {"--from", "tor"},
       {"geoip", "4294967040,4294967294,JP\n4294967295,4294967295,JP\n"},
       "",
       "type 1 IPv4, 1 ranges in 1 rows (2 read from tor)",
       {{"255.255.255.0", jp}, {"255.255.255.255", jp}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolResult r = Import(c.options, {c.file});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared whole, so the warning must come once, and an import without one must print nothing.
    EXPECT_EQ(r.err,
              c.warning.empty() ? "" : "quovara build-db: " + Path(c.warning) + kLeftOut + "\n");
    EXPECT_EQ(Summary(r), std::string(c.summary) + "\n");
    ExpectLookups(c.expected);
  }
}

// Today as the header stores it, YYYY-MM-DD in UTC.
std::string Today() {
  // system_clock counts from 1970 in UTC; rounding down to whole days drops the time, and
  // year_month_day turns the day number into a date.
  const std::chrono::year_month_day today{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(today.year()),
                static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
  return text;
}

// Without --date the header holds the day the data was made, where the input says one
// (a MaxMind DB's build time, the "# Generated:" line of Tor's files), so that `info`
// shows how old the data is; else today. --date always wins.
TEST_F(BuildDbImportTest, DefaultDateIsTheDayTheDataWasMade) {
  // Ends after "Generated: ", so that a case adds the date and its own line feed; kTorIPv4 then
  // follows with the ranges.
  const std::string generated = "# Location Database Export\n#\n# Generated: ";
  const struct {
    const char* label;
    std::vector<std::string> options;
    InputFile file;
    // 1767225599 is one second before 2026-01-01 00:00 UTC and gives 2025-12-31, while 1767225600
    // gives the new day, so a shift by a time zone would show. Where the Generated line cannot be
    // used, because 31 June does not exist or the header cannot hold 1999, the date falls back to
    // today.
    const char* date;  // nullptr: today
  } cases[] = {
      {"tor's Generated line",
       {"--from", "tor"},
       {"geoip", generated + "Thu, 25 Jun 2026 04:33:59 GMT\n" + kTorIPv4},
       "2026-06-25"},
      {"the first Generated line, without a weekday",
       {"--from", "tor"},
       {"geoip", generated + "3 Feb 2027 23:59:59 GMT\n# Generated: Mon, 1 Jan 2024\n" + kTorIPv4},
       "2027-02-03"},
      {"--date over the Generated line",
       {"--from", "tor", "--date", "2025-01-02"},
       {"geoip", generated + "Thu, 25 Jun 2026 04:33:59 GMT\n" + kTorIPv4},
       "2025-01-02"},
      {"a Generated day the header cannot hold",
       {"--from", "tor"},
       {"geoip", generated + "Fri, 31 Dec 1999 10:00:00 GMT\n" + kTorIPv4},
       nullptr},
      {"a Generated line that is no date",
       {"--from", "tor"},
       {"geoip", generated + "Thu, 31 Jun 2026 04:33:59 GMT\n" + kTorIPv4},
       nullptr},
      {"tor without a Generated line", {"--from", "tor"}, {"geoip", kTorIPv4}, nullptr},
      {"a MaxMind DB's build time",
       {"--from", "mmdb"},
       {"city.mmdb", "mmdb:GeoLite2-City 6 epoch=1767225599"},
       "2025-12-31"},
      {"a MaxMind DB built at midnight UTC",
       {"--from", "mmdb"},
       {"city.mmdb", "mmdb:GeoLite2-City 4 epoch=1767225600"},
       "2026-01-01"},
      {"the project's own layout",
       {"--type", "1"},
       {"in.csv", "1.2.3.0,1.2.3.255,AU,Australia\n"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Taken before the import, because midnight may pass during the run.
    const std::string before = Today();
    ToolResult r = Import(c.options, {c.file});
    ASSERT_EQ(r.status, 0) << r.err;
    // The date is read back from the finished file by `info`, not from what the import printed.
    ToolResult info = Run({"info", Path("out.bin")});
    ASSERT_EQ(info.status, 0) << info.err;
    const std::string date = json::parse(info.out)["date"];
    // Without a fixed date the stored day must be the one noted before the run or, failing that,
    // the one it is now.
    if (c.date != nullptr) {
      EXPECT_EQ(date, c.date);
    } else if (date != before) {
      EXPECT_EQ(date, Today());  // the day turned during the run
    }
  }
}

// On a terminal the progress line is drawn from the first range on; once the input is
// read whole it stands at 100% and ends with a newline before what comes next, and a
// failed import ends it before its message, without claiming to write anything.
TEST_F(BuildDbImportTest, ProgressLineEndsAtFullAndOnALineOfItsOwn) {
  const struct {
    const char* label;
    std::vector<std::string> options;
    InputFile file;
    // In the failing case the bad line follows a good one, so progress has been drawn before the
    // failure.
    int status;
    // A terminal turns a line feed into CR LF, hence "\r\n". In the first two cases it must stand
    // between "(100%)" and the next line; in the third it must stand before the error message, so
    // that the message does not run on behind the progress text.
    const char* shown;  // part of what the terminal showed
  } cases[] = {
      {"tor", {"--from", "tor"}, {"geoip", kTorIPv4}, 0, "(100%)\r\nbuild-db: writing "},
      {"an IPv4 import of an IPv6 tree",
       {"--from", "mmdb"},
       {"city.mmdb", "mmdb:GeoLite2-City 6"},
       0,
       "networks read (100%)\r\nbuild-db: writing "},
      {"a bad line",
       {"--from", "tor"},
       {"geoip", "16909056,16909311,AU\n1,2,X\n"},
       1,
       "\r\nquovara build-db: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Put together here and not through Import, which uses Run: the progress line is drawn just
    // when standard error is a terminal, as RunOnTerminal provides.
    std::vector<std::string> args = {"build-db"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Make(c.file));
    args.push_back(Path("out.bin"));
    ToolResult r = RunOnTerminal(args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    if (c.status != 0) {
      EXPECT_EQ(r.out.find("writing"), std::string::npos) << r.out;
    }
  }
}

TEST_F(BuildDbImportTest, WrongCommandLinesAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<InputFile> files;
    const char* message;
  };
  // Import adds out.bin last, so the tool counts what stands before it: GeoLite2 needs 2 inputs
  // and gets 1, Tor needs 1 and gets 2. The last case has neither --from nor --type, and for the
  // project's own layout the type has to be given.
  const Case cases[] = {
      {"unknown layout", {"--from", "csv"}, {{"in.csv", kDbipCountry}}, "--from must be one of"},
      {"GeoLite2 without its locations",
       {"--from", "geolite2-city"},
       {{"blocks.csv", kGeoLite2CityBlocks4}},
       "2 inputs before OUTPUT.bin, not 1"},
      {"two inputs for one",
       {"--from", "tor"},
       {{"geoip", kTorIPv4}, {"geoip6", kTorIPv6}},
       "1 input before OUTPUT.bin, not 2"},
      {"the project's layout without --type", {}, {{"in.csv", "1,2,AU,A\n"}}, "--type is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolResult r = Import(c.options, c.files);
    // 2 marks a command line that is wrong in itself; a bad input file gives 1 in the tests above.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
  }
}

}  // namespace
}  // namespace quovara::testing
