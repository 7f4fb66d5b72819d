// QuovaraFilter.so loaded by the in-process host: start-up, registration, the request
// pipeline, country redirection, the log and unloading, each through the real library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "filter/testing/FilterSandbox.h"
#include "filter/testing/RequestCases.h"
#include "host/FilterHost.h"
#include "platform/AsciiText.h"

namespace quovara {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FilterConfig;
using testing::FilterSandbox;
using ::testing::IsEmpty;
using testing::RedirectCase;
using testing::RedirectCases;
using testing::RequestCase;
using testing::RequestCases;
using testing::Visit;

// The reader's unavailable text as the filter sends it by default, in capitals. With
// UpperCaseValues "0" the same text arrives in mixed case, which
// ValuesAsStoredWhenUpperCaseValuesIsZero spells out itself.
constexpr const char* kUnavailable =
    "THIS PARAMETER IS UNAVAILABLE FOR SELECTED DATA FILE. PLEASE UPGRADE THE DATA FILE.";

// clang-format off
const std::vector<std::string> kHeaderNames = {
    "X-Country-Short:",        "X-Country-Long:",        "X-Country-Region:",
    "X-Country-City:",         "X-Country-Isp:",         "X-Country-Latitude:",
    "X-Country-Longitude:",    "X-Country-Domain:",      "X-Country-Zipcode:",
    "X-Country-Timezone:",     "X-Country-Netspeed:",    "X-Country-IDD-Code:",
    "X-Country-Area-Code:",    "X-Country-Weather-Code:", "X-Country-Weather-Name:",
    "X-Country-MCC:",          "X-Country-MNC:",         "X-Country-Mobile-Brand:",
    "X-Country-Elevation:",    "X-Country-Usage-Type:"};
// clang-format on

std::string HeaderValue(const FilterOutcome& outcome, const std::string& name) {
  // Names are compared exactly, colon and letter case included, and the first match wins. A header
  // that was never set gives "<not set>", so a test that expects "" fails when the filter skips
  // the header instead of sending it empty.
  for (const auto& [header, value] : outcome.headersSet) {
    if (header == name) return std::string(value);
  }
  return "<not set>";
}

// Keeps the order in which the filter set the headers, so a test can compare the whole list by
// position.
std::vector<std::string> Values(const FilterOutcome& outcome) {
  std::vector<std::string> values;
  for (const auto& header : outcome.headersSet) values.emplace_back(header.second);
  return values;
}

class FilterTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against an empty
  // database path.
  void SetUp() override {
    database = sandbox.WriteSampleDatabase();
    ASSERT_FALSE(database.empty());
  }

  // The configuration most tests start from: the sample database, headers on, .asp
  // pages of example.com, logging into the sandbox.
  FilterConfig Config() const {
    // Only the two paths depend on the sandbox and are filled in here; every other setting keeps
    // FilterConfig's own default. The result is a copy that a test changes before it calls Start.
    FilterConfig config;
    config.ipdb = database;
    config.logging = sandbox.LogFolder();
    return config;
  }

  // Configures the machine, loads the library and registers it, as a web server does.
  void Start(const FilterConfig& config) {
    // The configuration has to be in place before the library loads, because opening the database
    // and the log belongs to start-up. A test that wants other settings must unload first and call
    // Start again. A failed ASSERT leaves only this method, not the calling test, so the test goes
    // on and fails at its own checks.
    ASSERT_TRUE(sandbox.Configure(config));
    std::string error;
    ASSERT_TRUE(host.Load(FilterSandbox::FilterLibrary(), &error)) << error;
    version = host.GetFilterVersion();
  }

  // Unloads the library and returns the messages of its log.
  std::vector<std::string> Stop() {
    // Unloading comes first because the stop line is written while the library shuts down; read
    // earlier, the log would lack it. EXPECT is used since ASSERT cannot appear in a method that
    // returns a value.
    EXPECT_TRUE(host.Unload()) << "the library stayed in the process";
    return sandbox.LogMessages();
  }

  // Members are destroyed in reverse order, so the host goes before the sandbox whose files the
  // loaded library uses. Keep the sandbox declared first.
  FilterSandbox sandbox;
  FilterHost host;
  FilterVersion version;
  std::string database;
};

// ---------------------------------------------------------------------------------------
// Registration.

struct PriorityCase {
  // nullopt leaves the value out of the configuration, while "" stores an empty one. The table has
  // a row for both.
  std::optional<std::string> priority;
  DWORD flags;
};

// GoogleTest finds this by argument-dependent lookup and prints the priority in failure messages
// instead of the raw bytes of the struct. This suite has no name generator, so its tests are
// numbered and this text is what tells the rows apart.
void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.priority.value_or("<none>"); }

class FilterPriority : public FilterTest, public ::testing::WithParamInterface<PriorityCase> {};

// Start has already called GetFilterVersion and kept the answer in `version`, so the checks need
// no further call into the library.
TEST_P(FilterPriority, SetsOrderAndNotifications) {
  FilterConfig config = Config();
  config.priority = GetParam().priority;
  Start(config);
  EXPECT_TRUE(version.ok);
  EXPECT_EQ(version.flags, GetParam().flags);
  EXPECT_EQ(version.filterVersion, 0x60000u);
  EXPECT_EQ(version.description, "Quovara ISAPI Filter");
}

// The low digits 4103 are the same in each row; only the digit above them changes, 2 for Low, 4
// for Medium and 8 for High. The comparison is case-sensitive: "medium" and "HIGH" give 0x24103,
// just as an empty or absent value does.
INSTANTIATE_TEST_SUITE_P(Table, FilterPriority,
                         ::testing::Values(PriorityCase{"Low", 0x24103},
                                           PriorityCase{"Medium", 0x44103},
                                           PriorityCase{"High", 0x84103},
                                           PriorityCase{"medium", 0x24103},
                                           PriorityCase{"HIGH", 0x24103}, PriorityCase{"", 0x24103},
                                           PriorityCase{std::nullopt, 0x24103}));

TEST_F(FilterTest, RegistersAtLowOrderWithoutAnyConfiguration) {
  // No MyConfig value at all: no configuration, no log, no database, still loaded.
  std::string error;
  // Loads directly instead of through Start, which would write a configuration first.
  ASSERT_TRUE(host.Load(FilterSandbox::FilterLibrary(), &error)) << error;
  version = host.GetFilterVersion();
  EXPECT_TRUE(version.ok);
  EXPECT_EQ(version.flags, 0x24103u);
  EXPECT_EQ(host.Run(Visit("1.0.0.1")).status, SF_STATUS_REQ_NEXT_NOTIFICATION);
  EXPECT_TRUE(host.Unload());
}

TEST_F(FilterTest, ExportsAnswerNeutrallyWhenCalledWrongly) {
  Start(Config());
  // The exports are called through their raw pointers, because host.Run would supply valid
  // arguments.
  EXPECT_EQ(host.GetFilterVersionExport()(nullptr), FALSE);
  EXPECT_EQ(host.HttpFilterProcExport()(nullptr, SF_NOTIFY_PREPROC_HEADERS, nullptr),
            static_cast<DWORD>(SF_STATUS_REQ_NEXT_NOTIFICATION));
  // A context without its record, and notifications the filter leaves to the base.
  RequestContext context(Visit("1.0.0.1"));
  EXPECT_EQ(host.HttpFilterProcExport()(context.Context(), SF_NOTIFY_PREPROC_HEADERS, nullptr),
            static_cast<DWORD>(SF_STATUS_REQ_NEXT_NOTIFICATION));
  // One zeroed record serves every type in the list. The filter has to answer from the type alone,
  // before it reads anything from the record.
  HTTP_FILTER_LOG log{};
  for (DWORD type :
       {SF_NOTIFY_LOG, SF_NOTIFY_END_OF_NET_SESSION, SF_NOTIFY_END_OF_REQUEST, 0x10000000u}) {
    EXPECT_EQ(host.HttpFilterProcExport()(context.Context(), type, &log),
              static_cast<DWORD>(SF_STATUS_REQ_NEXT_NOTIFICATION));
  }
  // The outcome gathers the effects of all the calls made on this context, so one check at the end
  // covers them together.
  EXPECT_THAT(context.Outcome().headersSet, IsEmpty());
}

// ---------------------------------------------------------------------------------------
// The request pipeline.

class FilterRequests : public FilterTest, public ::testing::WithParamInterface<RequestCase> {
 protected:
  // Starts the filter on the case's configuration; the case's request.
  FilterRequest StartCase(const RequestCase& c) {
    FilterConfig config = Config();
    if (c.configure) c.configure(config);
    Start(config);
    FilterRequest request = Visit("1.0.0.1");
    if (c.request) c.request(request);
    return request;
  }
};

TEST_P(FilterRequests, StatusAndHeaders) {
  const RequestCase& c = GetParam();
  FilterRequest request = StartCase(c);
  const FilterOutcome outcome = host.Run(request);
  EXPECT_EQ(FilterStatusName(outcome.status), FilterStatusName(c.status));
  // A null countryShort means that the filter must set no header at all. Otherwise it must set all
  // 20, so a partly filled request fails the count even when the country is right.
  if (c.countryShort == nullptr) {
    EXPECT_THAT(outcome.headersSet, IsEmpty());
  } else {
    ASSERT_EQ(outcome.headersSet.size(), 20u);
    EXPECT_EQ(HeaderValue(outcome, "X-Country-Short:"), c.countryShort);
  }
  // None of the cases in this table may end in a response sent by the filter itself; those belong
  // to the redirection tests.
  EXPECT_FALSE(outcome.response.has_value());
}

// The label becomes part of the test name, so it must be unique within the table and hold only
// letters, digits and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Table, FilterRequests, ::testing::ValuesIn(RequestCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------
// A client's own X-Country- headers, in any spelling an application reads as the filter's.

// Headers a client may send to pass for the filter's: the names in other letter case, a
// repeat, and '_' for '-' at any separator (CGI reads X_Country_Short and X-Country-Short
// both as HTTP_X_COUNTRY_SHORT); and headers that only look alike, which stay.
const HeaderList kForgedHeaders = {
    {"X-Country-Short", "XX"},        {"x-country-short", "YY"},
    {"X_Country_Short", "XX"},        {"X-Country_City", "XX"},
    {"x_country-IDD_code", "XX"},     {"X-Country-Usage_Type", "XX"},
    {"X_COUNTRY_MOBILE_BRAND", "XX"}, {"X-Country-Weather_Name", "XX"},
    {"X_Country-Region", "XX"},       {"X-Country-Foo", "kept"},
    {"X-Countryside", "kept"},        {"Accept", "kept"}};
// The same pairs stand at the end of kForgedHeaders, and ForeignCountryHeaders looks for them by
// name and value. A look-alike added or changed in one list has to be changed in the other.
const HeaderList kLookAlikes = {
    {"X-Country-Foo", "kept"}, {"X-Countryside", "kept"}, {"Accept", "kept"}};

// The header of the 20 that an application reading `name` the CGI way takes it for
// ("X-Country-Short:" for X_COUNTRY_short), or "" for none.
std::string TakenFor(const std::string& name) {
  // The names in kHeaderNames end in a colon, so one is added before comparing. For example
  // X_COUNTRY_short becomes "x-country-short:", which equals the lower-case form of
  // "X-Country-Short:", and that spelling is returned. Comparing whole names keeps X-Country-Foo
  // and X-Countryside out.
  std::string cgi = name + ":";
  for (char& c : cgi) c = c == '_' ? '-' : static_cast<char>(std::tolower(c));
  for (const std::string& own : kHeaderNames) {
    std::string lower = own;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    if (lower == cgi) return own;
  }
  return "";
}

// Runs `request` through the filter on a host of its own and returns the request as the
// application then sees it; the filter's calls in *outcome. Without allRaw, the host
// answers no ALL_RAW, as a host that lacks it.
BOOL WINAPI (*hostGetServerVariable)(HTTP_FILTER_CONTEXT*, LPSTR, LPVOID, LPDWORD);
// Refuses ALL_RAW and hands any other name to the host's own callback. The callback is a plain
// function pointer that cannot capture, so the original is kept in a global, which Passed must
// fill before it installs this function.
BOOL WINAPI WithoutAllRaw(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPVOID buffer, LPDWORD size) {
  if (std::string_view(name) == "ALL_RAW") {
    errno = ENOENT;
    return FALSE;
  }
  return hostGetServerVariable(pfc, name, buffer, size);
}

FilterRequest Passed(const FilterHost& host, const FilterRequest& request, FilterOutcome* outcome,
                     bool allRaw = true) {
  // The export is called directly because host.Run returns only the outcome, while the callers
  // also need the request as the filter left it.
  RequestContext context(request);
  if (!allRaw) {
    // Save first, then replace. In the other order the saved pointer would be this replacement,
    // and any name other than ALL_RAW would call itself without end.
    hostGetServerVariable = context.Context()->GetServerVariable;
    context.Context()->GetServerVariable = &WithoutAllRaw;
  }
  // The direct call bypasses host.Run, so the status has to be stored in the outcome by hand for
  // the callers to compare.
  context.Outcome().status = host.HttpFilterProcExport()(
      context.Context(), SF_NOTIFY_PREPROC_HEADERS, context.PreprocHeaders());
  FilterRequest seen = context.Request();  // before the calls it refers to move out
  *outcome = std::move(context.Outcome());
  return seen;
}

// What is wrong with the X-Country- headers the application sees: each must be one of the
// filter's, as it set it, or (!handled) there must be none; the look-alikes stay.
std::vector<std::string> ForeignCountryHeaders(const FilterRequest& seen,
                                               const FilterOutcome& outcome, bool handled) {
  std::vector<std::string> wrong;
  std::vector<std::string> taken;
  for (const auto& [name, value] : seen.headers) {
    const std::string own = TakenFor(name);
    // Names that no application would take for one of the 20 do not matter here. The look-alikes
    // among them are checked after the loop.
    if (own.empty()) continue;
    // Letter case may differ, but an underscore may not: X_Country-Short fails EqualNoCase even
    // with the right value. The value must be the one the filter set, and a second header for the
    // same name is reported although it matches. If the filter never set the name, HeaderValue
    // gives "<not set>", so a client's "XX" is reported as well.
    if (!handled || !ascii::EqualNoCase(name + ":", own) || value != HeaderValue(outcome, own) ||
        std::count(taken.begin(), taken.end(), own) != 0) {
      wrong.push_back(name + ": " + value);
    }
    // Names go in even when they were just reported, so a later copy in another spelling counts as
    // a repeat.
    taken.push_back(own);
  }
  // Guards against removing too much: a filter that dropped every header starting with X-Country
  // would pass the loop above but lose X-Country-Foo and X-Countryside.
  for (const auto& alike : kLookAlikes) {
    if (std::find(seen.headers.begin(), seen.headers.end(), alike) == seen.headers.end()) {
      wrong.push_back("lost " + alike.first);
    }
  }
  return wrong;
}

TEST_P(FilterRequests, ClientsOwnCountryHeadersNeverReachTheApplication) {
  const RequestCase& c = GetParam();
  FilterRequest request = StartCase(c);
  // The forged headers come after whatever the case put in, so the case's own setup still decides
  // how the request is handled.
  request.headers.insert(request.headers.end(), kForgedHeaders.begin(), kForgedHeaders.end());
  // Both rounds use the same loaded filter and the same request. Passed takes the request by const
  // reference, so the second round starts with the forged headers still in it.
  for (const bool allRaw : {true, false}) {
    SCOPED_TRACE(allRaw ? "the host lists the headers" : "the host lacks ALL_RAW");
    FilterOutcome outcome;
    const FilterRequest seen = Passed(host, request, &outcome, allRaw);
    EXPECT_EQ(FilterStatusName(outcome.status), FilterStatusName(c.status));
    // A case without country headers counts as not handled, so there the forged ones must be gone
    // with nothing put in their place.
    EXPECT_THAT(ForeignCountryHeaders(seen, outcome, c.countryShort != nullptr), IsEmpty());
    if (c.countryShort != nullptr) {
      EXPECT_EQ(HeaderValue(outcome, "X-Country-Short:"), c.countryShort);
    }
  }
}

// `request` adds to a visit that already carries kForgedHeaders. With `allRaw` false, Passed makes
// the host refuse ALL_RAW and the filter has to find the headers another way.
struct ForgedCase {
  const char* label;
  std::function<void(FilterRequest&)> request;
  bool allRaw;
};

void PrintTo(const ForgedCase& c, std::ostream* os) { *os << c.label; }

class FilterForged : public FilterTest, public ::testing::WithParamInterface<ForgedCase> {};

// The ways the filter can learn which headers a client sent: each finds them all, on a
// processed request, on a redirected one and on one it does not serve.
TEST_P(FilterForged, EverySpellingIsRemovedHoweverTheFilterFindsIt) {
  FilterConfig config = Config();
  config.redirection = "1";
  config.country = {{"de@example.com/index.asp", "http://de.example/"}};
  Start(config);
  const struct {
    const char* what;
    const char* address;
    const char* host;
    bool handled;
  } paths[] = {{"processed", "1.0.0.1", "example.com", true},
               {"redirected", "7.1.2.3", "example.com", true},
               {"domain not served", "1.0.0.1", "example.org", false}};
  for (const auto& path : paths) {
    SCOPED_TRACE(path.what);
    FilterRequest request = Visit(path.address, path.host);
    request.headers.insert(request.headers.end(), kForgedHeaders.begin(), kForgedHeaders.end());
    GetParam().request(request);
    FilterOutcome outcome;
    const FilterRequest seen = Passed(host, request, &outcome, GetParam().allRaw);
    // Proves that each path really is the one its name says: a response must appear for the German
    // address and for no other. Without this the redirected row could pass without a redirect.
    EXPECT_EQ(outcome.response.has_value(), std::string(path.address) == "7.1.2.3");
    // A redirected request counts as handled, since the filter sets its headers on it before it
    // answers. A domain that is not served gets none, yet the client's forged ones must still be
    // removed.
    EXPECT_THAT(ForeignCountryHeaders(seen, outcome, path.handled), IsEmpty());
  }
}

// Every spelling of every name, in capitals: 108 headers.
void AddEverySpelling(FilterRequest& request) {
  for (const std::string& own : kHeaderNames) {
    // The positions of the dashes in the name. Each one can independently stay a dash or become an
    // underscore.
    std::vector<size_t> separators;
    for (size_t i = 0; i + 1 < own.size(); ++i) {
      if (own[i] == '-') separators.push_back(i);
    }
    // Each bit of `mix` decides one separator, so two separators give four spellings and three
    // give eight. X-Country-City has dashes at 1 and 9; mix 2 sets only the second bit and gives
    // X-COUNTRY_CITY, while mix 0 keeps both dashes.
    for (unsigned mix = 0; mix < (1u << separators.size()); ++mix) {
      // Drops the closing colon, which belongs to the names the filter sets and not to the names
      // in a request's header list.
      std::string name = own.substr(0, own.size() - 1);
      for (size_t bit = 0; bit < separators.size(); ++bit) {
        if ((mix >> bit & 1) != 0) name[separators[bit]] = '_';
      }
      for (char& c : name) c = static_cast<char>(std::toupper(c));
      request.headers.emplace_back(name, "XX");
    }
  }
}

// Each entry adds to kForgedHeaders rather than replacing it. The 20000-byte cookie goes in last,
// so the list becomes long while the forged names stand ahead of it. The cases with every spelling
// run with and without ALL_RAW, because the filter learns the names differently in each.
const ForgedCase kForgedCases[] = {
    {"HostListsTheHeaders", [](FilterRequest&) {}, true},
    {"HostLacksAllRaw", [](FilterRequest&) {}, false},
    {"ListLongerThanTheFiltersBuffer",
     [](FilterRequest& r) { r.headers.emplace_back("Cookie", std::string(20000, 'c')); }, true},
    {"EverySpellingOfEveryName", AddEverySpelling, true},
    {"EverySpellingOfEveryNameWithoutAllRaw", AddEverySpelling, false},
};

INSTANTIATE_TEST_SUITE_P(Table, FilterForged, ::testing::ValuesIn(kForgedCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FilterTest, SetsTheTwentyHeadersInOrderInUpperCase) {
  Start(Config());
  const FilterOutcome outcome = host.Run(Visit("1.0.0.1"));
  std::vector<std::string> names;
  for (const auto& header : outcome.headersSet) names.emplace_back(header.first);
  // Compares order, count and exact spelling with the colon, so kHeaderNames is also the required
  // order of the calls.
  EXPECT_THAT(names, ElementsAreArray(kHeaderNames));
  EXPECT_THAT(Values(outcome),
              ElementsAre("US", "UNITED STATES", "CALIFORNIA", "MOUNTAIN VIEW", "GOOGLE LLC",
                          "37.39", "-122.08", "GOOGLE.COM", "94043", "-07:00", "T1", "1", "650",
                          "USCA0746", "MOUNTAIN VIEW", "310", "410", "AT&T", "32.00", "DCH"));
  // The application sees the headers on the request itself.
  RequestContext context(Visit("1.0.0.1"));
  // Calls the export directly to keep hold of the context and read its request afterwards. Visit's
  // request brings one header of its own, and the 20 from the filter make 21.
  host.HttpFilterProcExport()(context.Context(), SF_NOTIFY_PREPROC_HEADERS,
                              context.PreprocHeaders());
  EXPECT_EQ(context.Request().headers.size(), 21u);
}

// UpperCaseValues "0": every value as the database stores it, the reader's unavailable
// text too; a text with a line break is still sent empty.
TEST_F(FilterTest, ValuesAsStoredWhenUpperCaseValuesIsZero) {
  FilterConfig config = Config();
  config.upperCaseValues = "0";
  Start(config);
  EXPECT_THAT(Values(host.Run(Visit("1.0.0.1"))),
              ElementsAre("US", "United States", "California", "Mountain View", "Google LLC",
                          "37.39", "-122.08", "google.com", "94043", "-07:00", "T1", "1", "650",
                          "USCA0746", "Mountain View", "310", "410", "AT&T", "32.00", "DCH"));
  // This record stores its texts in lower case, so "de" shows that nothing was changed. The same
  // record arrives as "M\xfcNCHEN" when upper-casing is on.
  const FilterOutcome german = host.Run(Visit("7.200.0.1"));
  EXPECT_EQ(HeaderValue(german, "X-Country-Short:"), "de");
  EXPECT_EQ(HeaderValue(german, "X-Country-City:"), "m\xfcnchen");
  EXPECT_EQ(HeaderValue(host.Run(Visit("6.0.0.1")), "X-Country-City:"), "");
  // The library must be out of the process before Start runs again, so that the next load takes up
  // the new database. `config` keeps upperCaseValues "0" for that second load.
  EXPECT_TRUE(host.Unload());

  config.ipdb = sandbox.WriteDatabase("type1.bin", 1, false, testing::SampleRanges());
  Start(config);
  const FilterOutcome type1 = host.Run(Visit("1.0.0.1"));
  EXPECT_EQ(HeaderValue(type1, "X-Country-City:"),
            "This parameter is unavailable for selected data file. Please upgrade the data file.");
  EXPECT_EQ(HeaderValue(type1, "X-Country-Latitude:"), "0.00");
}

TEST_F(FilterTest, NumberFormatsAndCaseOfAnotherRecord) {
  Start(Config());
  const FilterOutcome outcome = host.Run(Visit("7.200.0.1"));
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Long:"), "GERMANY");
  // Only ASCII letters are upper-cased. The byte 0xFC passes unchanged between the capitals.
  EXPECT_EQ(HeaderValue(outcome, "X-Country-City:"), "M\xfcNCHEN");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Latitude:"), "-33.87");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Longitude:"), "151.21");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Elevation:"), "-5.50");
  // The header is set with an empty value. Had it been left out, HeaderValue would return "<not
  // set>" and this would fail.
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Isp:"), "");
}

// A number prints as "%.2f" does, in upper case: 0 as the constant "0.00", but -0 with its
// sign and an infinity as printf spells it.
TEST_F(FilterTest, NumbersOfEveryKindPrintAsPrintfDoes) {
  GeoRangeValues values;
  values.countryShort = "NZ";
  values.countryLong = "New Zealand";
  values.latitude = -0.0f;
  values.longitude = std::numeric_limits<float>::infinity();
  FilterConfig config = Config();
  config.ipdb = sandbox.WriteDatabase("numbers.bin", 24, false, {{0x01000000, 0x010000FF, values}});
  Start(config);
  const FilterOutcome outcome = host.Run(Visit("1.0.0.1"));
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Latitude:"), "-0.00");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Longitude:"), "INF");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Elevation:"), "0.00");
}

TEST_F(FilterTest, InvalidAddressGivesTheReadersTexts) {
  Start(Config());
  const FilterOutcome outcome = host.Run(Visit("1.2.3.256"));
  for (const auto& [name, value] : outcome.headersSet) {
    // These three fields are numbers and cannot carry the reader's message, so they arrive as zero
    // while all the others repeat the text.
    const bool number = name == "X-Country-Latitude:" || name == "X-Country-Longitude:" ||
                        name == "X-Country-Elevation:";
    EXPECT_EQ(value, number ? "0.00" : "INVALID IPV4 ADDRESS") << name;
  }
  // The loop would pass without checking anything if no header had been set; the count rules that
  // out.
  EXPECT_EQ(outcome.headersSet.size(), 20u);
}

TEST_F(FilterTest, FieldsAFileTypeLacksArriveAsTheUnavailableText) {
  FilterConfig config = Config();
  config.ipdb = sandbox.WriteDatabase("type1.bin", 1, false, testing::SampleRanges());
  Start(config);
  const FilterOutcome outcome = host.Run(Visit("1.0.0.1"));
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Long:"), "UNITED STATES");
  // The type 1 file holds the country but no city. A text field it lacks is sent as the message
  // and a number field as 0.00, and the request is still handled.
  EXPECT_EQ(HeaderValue(outcome, "X-Country-City:"), kUnavailable);
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Latitude:"), "0.00");
}

TEST_F(FilterTest, IPv6FileTakesIPv6AddressesAndRefusesIPv4Texts) {
  FilterConfig config = Config();
  config.ipdb = sandbox.WriteDatabase("v6.bin", 24, true, testing::SampleRanges());
  Start(config);
  EXPECT_EQ(HeaderValue(host.Run(Visit("::100:1")), "X-Country-Short:"), "US");
  EXPECT_EQ(HeaderValue(host.Run(Visit("1.0.0.1")), "X-Country-Short:"), "INVALID IPV6 ADDRESS");
  // The IPv4-mapped form is an IPv4 address, which an IPv6 file does not hold.
  EXPECT_EQ(HeaderValue(host.Run(Visit("::ffff:1.0.0.1")), "X-Country-Short:"),
            "INVALID IPV6 ADDRESS");
}

TEST_F(FilterTest, DatabaseTextsWithLineBreaksAreSentEmpty) {
  Start(Config());
  const FilterOutcome outcome = host.Run(Visit("6.0.0.1"));
  // Each field is judged by itself. The short name of this record is harmless and still sent,
  // while the fields with a line break arrive empty.
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Short:"), "BR");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Long:"), "");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-City:"), "");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Region:"), "");
}

// No HTTP field value may hold a control character: a database text with any of them
// (DEL too, the tab excepted) is sent empty, as one with a line break is; a zero byte still
// ends the value first, so a control after it is never seen.
TEST_F(FilterTest, DatabaseTextsWithControlCharactersAreSentEmpty) {
  // `city` is what the database stores and `sent` what the header must hold. The two texts with a
  // zero byte are given a length of 4, because a std::string made from a plain literal would stop
  // at the zero. Bytes from 0x80 up are not control characters and pass unchanged.
  const struct {
    const char* label;
    std::string city;
    std::string sent;
  } cases[] = {
      {"plain", "Paris", "PARIS"},
      {"tab", "a\tb", "A\tB"},
      {"vertical tab", "a\vb", ""},
      {"form feed", "a\fb", ""},
      {"escape", "a\x1b[2Jb", ""},
      {"SOH", "\x01", ""},
      {"unit separator at the end", "ab\x1f", ""},
      {"DEL", "a\x7f", ""},
      {"backspace in a long text", std::string(200, 'y') + "\b", ""},
      {"bytes above DEL", "caf\xe9 \x80\xff", "CAF\xe9 \x80\xff"},
      {"control after a zero byte", std::string("ok\0\x1b", 4), "OK"},
      {"control before a zero byte", std::string("\x1bok\0", 4), ""},
  };
  std::vector<testing::SampleRange> ranges;
  // Each case gets a range of a single address, 0x01000000 + i, which the requests below reach as
  // 1.0.0.i. The ranges therefore come out in ascending order without overlapping.
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    GeoRangeValues values;
    values.countryShort = "FR";
    values.city = cases[i].city;
    ranges.push_back({0x01000000 + i, 0x01000000 + i, values});
  }
  FilterConfig config = Config();
  config.ipdb = sandbox.WriteDatabase("controls.bin", 24, false, ranges);
  Start(config);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    const FilterOutcome outcome = host.Run(Visit("1.0.0." + std::to_string(i)));
    EXPECT_EQ(HeaderValue(outcome, "X-Country-Short:"), "FR") << cases[i].label;
    EXPECT_EQ(HeaderValue(outcome, "X-Country-City:"), cases[i].sent) << cases[i].label;
  }
}

// Header values end at a text's first zero byte (a line break after it is never sent),
// and every letter of a text at the reader's longest is upper-cased.
TEST_F(FilterTest, DatabaseTextsEndAtAZeroByteAndLongTextsAreUpperCasedWhole) {
  // 255 characters in all. The different last letter shows that upper-casing reaches the very end
  // and that nothing is cut off.
  const std::string longest = std::string(254, 'x') + "y";
  GeoRangeValues values;
  values.countryShort = "fr";
  values.countryLong = longest;
  // The explicit lengths keep the zero bytes inside the strings. In the region the zero comes
  // before the line break, so the value ends after "a" and is sent as "A" instead of being
  // emptied.
  values.city = std::string("Zero\0Byte", 9);
  values.region = std::string("a\0\r\nb", 5);
  values.isp = std::string("\0", 1);
  FilterConfig config = Config();
  config.ipdb = sandbox.WriteDatabase("zero.bin", 24, false, {{0x01000000, 0x010000FF, values}});
  Start(config);
  const FilterOutcome outcome = host.Run(Visit("1.0.0.1"));
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Short:"), "FR");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Long:"), std::string(254, 'X') + "Y");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-City:"), "ZERO");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Region:"), "A");
  EXPECT_EQ(HeaderValue(outcome, "X-Country-Isp:"), "");
}

TEST_F(FilterTest, OutsideValuesOfAnyLengthAndBytesNeverBreakARequest) {
  FilterConfig config = Config();
  config.domain = {{"", ""}};
  config.mimeType.clear();
  config.redirection = "1";
  config.country = {{"us@*", "http://target.example/"}};
  Start(config);
  // A fixed seed, so a failing pass can be run again with the same noise.
  std::mt19937 random(20240501);
  // The argument is an upper bound: the length is random from 0 to maxLength inclusive. The bytes
  // cover all 256 values, so zero bytes and line breaks turn up in every kind of field.
  auto noise = [&](size_t maxLength) {
    std::string text(random() % (maxLength + 1), '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    return text;
  };
  const size_t lengths[] = {0, 1, 79, 80, 511, 512, 1023, 1024, 8191, 8192, 20000};
  // The choices below depend on i modulo 11, 2, 3 and 4, and 11 shares no factor with the others.
  // The combinations repeat after 132 passes, so 400 passes go through each of them at least three
  // times.
  for (int i = 0; i < 400; ++i) {
    // Every third request keeps a real US address, so the us@ rule can apply and the redirect path
    // sees noise too. The others mostly test how the address itself is read.
    FilterRequest request = Visit(i % 3 == 0 ? "1.0.0.1" : noise(100));
    const size_t length = lengths[i % std::size(lengths)];
    request.url = i % 2 ? noise(length) : "/" + noise(length) + "?" + noise(length);
    request.headers = {{"Host", noise(length)}};
    request.scriptName = i % 4 ? noise(length) : "";
    request.serverName = noise(length);
    request.queryString = noise(length);
    const FilterOutcome outcome = host.Run(request);
    for (const auto& [name, value] : outcome.headersSet) {
      ASSERT_EQ(value.find_first_of("\r\n"), std::string::npos) << name;
      ASSERT_LT(value.size(), 1024u);
    }
    if (outcome.response) {
      const std::string& block = outcome.response->headers;
      // The block must end in the four characters CR LF CR LF, and the first line break must be
      // the start of that ending. One that got in through the URL or the query string would be
      // found earlier.
      ASSERT_EQ(block.find_first_of("\r\n"), block.size() - 4) << "a line break from outside";
      // The sum is 9230. The 10 is the length of "Location: " and the 4 is the closing blank line.
      ASSERT_LE(block.size(), 10u + 1024 + 1 + 8191 + 4);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Country redirection.

class FilterRedirects : public FilterTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(FilterRedirects, LocationByRule) {
  const RedirectCase& c = GetParam();
  FilterConfig config = Config();
  config.redirection = "1";
  config.country = c.rules;
  Start(config);
  FilterRequest request = Visit("1.0.0.1");
  if (c.request) c.request(request);
  const FilterOutcome outcome = host.Run(request);
  // A null location means that no rule applies. The request then has to end like any processed
  // one, with the handled status and without a response.
  if (c.location == nullptr) {
    EXPECT_FALSE(outcome.response.has_value());
    EXPECT_EQ(FilterStatusName(outcome.status), "SF_STATUS_REQ_HANDLED_NOTIFICATION");
    return;
  }
  ASSERT_TRUE(outcome.response.has_value());
  EXPECT_EQ(outcome.response->status, "302 Redirect");
  // The whole block is compared, so any additional header or a missing blank line fails. The
  // finished status below tells the server that the filter has answered and the request goes no
  // further.
  EXPECT_EQ(outcome.response->headers, std::string("Location: ") + c.location + "\r\n\r\n");
  EXPECT_EQ(FilterStatusName(outcome.status), "SF_STATUS_REQ_FINISHED_KEEP_CONN");
}

INSTANTIATE_TEST_SUITE_P(Table, FilterRedirects, ::testing::ValuesIn(RedirectCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FilterTest, RedirectsWithoutHeadersWhenHeadersAreOff) {
  FilterConfig config = Config();
  config.redirection = "1";
  // Turns off the headers only. The country is still looked up, since the us@ rule has to match.
  config.isServerVar = "0";
  config.country = {{"us@example.com/index.asp", "http://us.example/"}};
  Start(config);
  const FilterOutcome outcome = host.Run(Visit("1.0.0.1"));
  EXPECT_TRUE(outcome.response.has_value());
  EXPECT_THAT(outcome.headersSet, IsEmpty());
}

TEST_F(FilterTest, RedirectionOffSendsNothing) {
  FilterConfig config = Config();
  // Only "1" turns redirection on, so "true" leaves it off even though a matching rule exists.
  // LogInfo works the other way round, taking "true" and not "1".
  config.redirection = "true";
  config.country = {{"us@example.com/*", "http://us.example/"}};
  Start(config);
  EXPECT_FALSE(host.Run(Visit("1.0.0.1")).response.has_value());
}

// ---------------------------------------------------------------------------------------
// The log.

const std::regex kStampedLine(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] [\s\S]*)");

// `startLines` are only the database lines of a case; the test adds the start and stop lines that
// all cases share. `configure` receives the sandbox so that it can name paths inside it.
struct StartCase {
  const char* label;
  std::function<void(FilterConfig&, const FilterSandbox&)> configure;
  std::vector<std::string> startLines;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

class FilterStartLog : public FilterTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(FilterStartLog, StartAndStopLines) {
  FilterConfig config = Config();
  GetParam().configure(config, sandbox);
  Start(config);
  // The request must leave no trace in the log, because in no case is LogInfo exactly "true". Any
  // line from it would appear between the start and stop lines and break the comparison.
  host.Run(Visit("1.0.0.1"));
  std::vector<std::string> expected = GetParam().startLines;
  expected.push_back("# Quovara ISAPI Filter (Version 6.0) started.");
  expected.push_back("# Quovara ISAPI Filter stopped.");
  // The stop message is followed by an empty line, which counts as a message of its own. LogLines
  // returns the lines with their time stamps, so empty ones are left out of the check below.
  expected.push_back("");
  EXPECT_THAT(Stop(), ElementsAreArray(expected));
  for (const std::string& line : sandbox.LogLines()) {
    if (!line.empty()) {
      EXPECT_TRUE(std::regex_match(line, kStampedLine)) << line;
    }
  }
}

// IPDB and IPDB6 are reported separately, and a failure of one does not keep the other from
// loading. A missing IPv6 file and one that is no database give the same message, while a readable
// database with only IPv4 ranges gets a different one.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterStartLog,
    ::testing::Values(
        StartCase{"DatabaseLoaded",
                  [](FilterConfig&, const FilterSandbox&) {},
                  {"# Quovara database loaded."}},
        StartCase{"NoIPDB",
                  [](FilterConfig& c, const FilterSandbox&) { c.ipdb = ""; },
                  {"# Not able to allocate Quovara database."}},
        StartCase{"DatabaseMissing",
                  [](FilterConfig& c, const FilterSandbox& s) { c.ipdb = s.Path("none.bin"); },
                  {"# Failed to open Quovara database."}},
        // IPDB6: one line of its own after IPDB's.
        StartCase{"IPv6DatabaseLoaded",
                  [](FilterConfig& c, const FilterSandbox&) {
                    c.ipdb6 = testing::SampleIPv6Database(*c.ipdb);
                  },
                  {"# Quovara database loaded.", "# Quovara IPv6 database loaded."}},
        StartCase{"IPv6DatabaseMissing",
                  [](FilterConfig& c, const FilterSandbox& s) { c.ipdb6 = s.Path("none6.bin"); },
                  {"# Quovara database loaded.", "# Failed to open Quovara IPv6 database."}},
        StartCase{"IPv6DatabaseIsNoDatabaseFile",
                  [](FilterConfig& c, const FilterSandbox& s) { c.ipdb6 = s.Path("quovara.ini"); },
                  {"# Quovara database loaded.", "# Failed to open Quovara IPv6 database."}},
        StartCase{"IPv6DatabaseHoldingIPv4Ranges",
                  [](FilterConfig& c, const FilterSandbox&) { c.ipdb6 = c.ipdb; },
                  {"# Quovara database loaded.", "# Quovara IPv6 database holds no IPv6 ranges."}},
        StartCase{"IPv6DatabaseWithoutIPDB",
                  [](FilterConfig& c, const FilterSandbox&) {
                    // The IPv6 sample is made from the IPv4 path, so this has to happen before
                    // `ipdb` is cleared on the next line.
                    c.ipdb6 = testing::SampleIPv6Database(*c.ipdb);
                    c.ipdb = "";
                  },
                  {"# Not able to allocate Quovara database.", "# Quovara IPv6 database loaded."}},
        StartCase{"DetailSwitchOnlyForRequests",
                  [](FilterConfig& c, const FilterSandbox&) { c.logInfo = "True"; },
                  {"# Quovara database loaded."}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FilterTest, NoLogFileWithoutLogging) {
  FilterConfig config = Config();
  // Removes the value altogether. Detail logging is on and a request is run, so there would be
  // plenty to write if the filter picked a place of its own.
  config.logging.reset();
  config.logInfo = "true";
  Start(config);
  host.Run(Visit("1.0.0.1"));
  // Unloading before the check gives the filter its last chance to write, so a file created only
  // at shutdown would be noticed too.
  Stop();
  EXPECT_FALSE(std::filesystem::exists(sandbox.LogFile()));
}

TEST_F(FilterTest, LogFolderThatDoesNotExistLeavesTheFilterWorking) {
  FilterConfig config = Config();
  config.logging = sandbox.Path("missing/folder");
  Start(config);
  // A log that cannot be opened must not cost the site its headers, so lookups go on as usual.
  EXPECT_EQ(HeaderValue(host.Run(Visit("1.0.0.1")), "X-Country-Short:"), "US");
  EXPECT_TRUE(host.Unload());
}

TEST_F(FilterTest, LogIsAppendedAcrossLoads) {
  // Both loads share one sandbox and therefore one log file. The first result is dropped because
  // the second Stop reads the whole file, which must hold both runs in order.
  Start(Config());
  Stop();
  Start(Config());
  const std::vector<std::string> once = {"# Quovara database loaded.",
                                         "# Quovara ISAPI Filter (Version 6.0) started.",
                                         "# Quovara ISAPI Filter stopped.", ""};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_THAT(Stop(), ElementsAreArray(twice));
}

struct DetailCase {
  std::optional<std::string> logInfo;
  bool detailed;
};

void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.logInfo.value_or("<none>"); }

class FilterLogInfo : public FilterTest, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(FilterLogInfo, OnlyTrueSwitchesDetailedLinesOn) {
  FilterConfig config = Config();
  config.logInfo = GetParam().logInfo;
  Start(config);
  host.Run(Visit("1.0.0.1"));
  // The database line, the start line, the stop line and the empty line after it. Anything beyond
  // these four can only come from the request.
  const size_t startAndStop = 4;
  EXPECT_EQ(Stop().size() > startAndStop, GetParam().detailed);
}

// Only the exact lower-case "true" counts. "True", "TRUE" and "1" leave the details off, as an
// empty or absent value does.
INSTANTIATE_TEST_SUITE_P(Table, FilterLogInfo,
                         ::testing::Values(DetailCase{"true", true}, DetailCase{"True", false},
                                           DetailCase{"TRUE", false}, DetailCase{"1", false},
                                           DetailCase{"", false}, DetailCase{std::nullopt, false}));

// The detailed trace of one request, from the start-up lines to the stop line.
std::vector<std::string> Trace(std::vector<std::string> lines) {
  // Fits only runs whose database was loaded. DetailedTraceWhenNotReady has a different first line
  // and lists its messages itself.
  std::vector<std::string> all = {"# Quovara database loaded.",
                                  "# Quovara ISAPI Filter (Version 6.0) started."};
  all.insert(all.end(), lines.begin(), lines.end());
  all.push_back("# Quovara ISAPI Filter stopped.");
  all.push_back("");
  return all;
}

TEST_F(FilterTest, DetailedTraceOfARedirectedRequest) {
  FilterConfig config = Config();
  config.logInfo = "true";
  config.redirection = "1";
  config.country = {{"US@example.com/*", "http://us.example/"}};
  Start(config);
  // The capital in the host shows where the filter keeps a text and where it folds it: the Host
  // line logs "Example.com", the domain line "example.com".
  FilterRequest request = Visit("1.0.0.1", "Example.com");
  request.url = "/Index.asp?a=1";
  request.scriptName = "";
  request.queryString = "a=1";
  host.Run(request);
  // The messages are compared byte for byte, including a trailing "\r" and the spaces before
  // colons. A redirected request ends at "Redirection completed." without the request-end lines.
  EXPECT_THAT(Stop(),
              // clang-format off
              ElementsAreArray(Trace({
                  "L 98 ----------------------------------> Recieved Request!",
                  "L 99 OnPreprocHeaders Executed!",
                  "L 110 Host: Example.com",
                  "REMOTE_ADDR: 1.0.0.1",
                  "SERVER_NAME: example.com",
                  "L 38 url Trim to UrlTemp : Index.asp",
                  "L 142 SCRIPT_NAME: ",
                  "L 158 DomainName is :example.com",
                  "L 162 IsAllowDomain OK",
                  "L 182 countryShort is : US",
                  "L 317 pThisPage is ; Index.asp",
                  "L 320 IsAllowMIMEType OK!",
                  "L 679 country:US  Domain:example.com  Page :Index.asp",
                  "L 681 Location is : us@example.com/index.asp",
                  "domainName IS:\r",
                  "example.com",
                  "targetUrl is :http://us.example/",
                  "Starting redirection...",
                  "Website    : example.com",
                  "IP Address : 1.0.0.1 (United States)",
                  "Redirect page \"Index.asp\" to page \"http://us.example/\".",
                  "Redirection completed.",
              })));
  // clang-format on
}

TEST_F(FilterTest, DetailedTraceOfRequestsThatStopEarly) {
  FilterConfig config = Config();
  config.logInfo = "true";
  config.redirection = "1";
  Start(config);
  host.Run(Visit("1.0.0.1", "example.org"));
  host.Run(Visit("8.8.8.8"));
  FilterRequest noAddress = Visit("1.0.0.1");
  noAddress.remoteAddr.reset();
  host.Run(noAddress);
  host.Run(Visit("1.0.0.1", "example.com", "/index.php"));
  host.Run(Visit("1.0.0.1"));
  const std::vector<std::string> head = {
      "L 98 ----------------------------------> Recieved Request!",
      "L 99 OnPreprocHeaders Executed!"};
  // The lines shared by all five requests, up to the domain. SERVER_NAME stays example.com even
  // for a visit to example.org, so the domain the filter checks comes from the Host header.
  auto request = [&](std::string host, std::string address, std::string page) {
    std::vector<std::string> lines = head;
    lines.insert(lines.end(),
                 {"L 110 Host: " + host, "REMOTE_ADDR: " + address, "SERVER_NAME: example.com",
                  "L 142 SCRIPT_NAME: " + page, "L 158 DomainName is :" + host});
    return lines;
  };
  std::vector<std::string> expected;
  auto add = [&](std::vector<std::string> lines) {
    expected.insert(expected.end(), lines.begin(), lines.end());
  };
  // Follows the three requests given up before a country is known. The other two, stopped by the
  // page type or by the lack of a rule, end without these lines.
  const std::vector<std::string> end = {"--------------------------------------Request End\r", ""};
  add(request("example.org", "1.0.0.1", "/index.asp"));
  add(end);
  add(request("example.com", "8.8.8.8", "/index.asp"));
  add({"L 162 IsAllowDomain OK", "if(ProcessIP(&record , szAddress))  Error!"});
  add(end);
  add(request("example.com", "", "/index.asp"));
  add({"L 162 IsAllowDomain OK", "httpText->GetServerVariable(\"REMOTE_ADDR\") Error\r", ""});
  add(end);
  add(request("example.com", "1.0.0.1", "/index.php"));
  // The country is looked up before the page type is checked, so it appears even for a page the
  // filter then leaves alone.
  add({"L 162 IsAllowDomain OK", "L 182 countryShort is : US", "L 317 pThisPage is ; /index.php",
       "L 324 IsAllowMIMEType Not OK!"});
  add(request("example.com", "1.0.0.1", "/index.asp"));
  add({"L 162 IsAllowDomain OK", "L 182 countryShort is : US", "L 317 pThisPage is ; /index.asp",
       "L 320 IsAllowMIMEType OK!", "L 679 country:US  Domain:example.com  Page :index.asp",
       "L 681 Location is : us@example.com/index.asp", "domainName IS:\r", "example.com",
       "targetUrl IS : index.asp", "countryCodeIndex Index is not valid !"});
  EXPECT_THAT(Stop(), ElementsAreArray(Trace(expected)));
}

TEST_F(FilterTest, DetailedTraceWhenNotReady) {
  FilterConfig config = Config();
  config.logInfo = "true";
  config.ipdb = "";
  Start(config);
  host.Run(Visit("1.0.0.1"));
  // Without a database the request is dropped right after the two opening lines. Not even its host
  // or address is logged.
  EXPECT_THAT(Stop(), ElementsAre("# Not able to allocate Quovara database.",
                                  "# Quovara ISAPI Filter (Version 6.0) started.",
                                  "L 98 ----------------------------------> Recieved Request!",
                                  "L 99 OnPreprocHeaders Executed!",
                                  "--------------------------------------Request End\r", "",
                                  "# Quovara ISAPI Filter stopped.", ""));
}

TEST_F(FilterTest, OutsideLineBreaksCannotForgeLogLines) {
  FilterConfig config = Config();
  config.logInfo = "true";
  config.redirection = "1";
  config.domain = {{"", ""}};
  config.country = {{"br@example.com/index.asp", "http://br.example/"}};
  Start(config);
  host.Run(Visit("1.0.0.1", "x\r\n[2000-01-01 00:00:00] forged"));
  // A database name with a line break, logged by the redirection.
  host.Run(Visit("6.0.0.1"));
  // Reads the raw lines, since a forged entry would show as a line of its own that starts with the
  // made-up stamp. rfind with position 0 matches only at the start of a line, so the same text
  // further along is allowed.
  for (const std::string& line : sandbox.LogLines()) {
    EXPECT_NE(line.rfind("[2000", 0), 0u) << "a line forged by the Host header";
    EXPECT_NE(line.rfind("Break", 0), 0u) << "a line broken by a database text";
  }
  const std::vector<std::string> messages = Stop();
  // The line break is written out as backslash letters within a single line, so the text is kept
  // but cannot start a new entry. These two checks also prove that both texts reached the log,
  // without which the loop above would mean nothing.
  EXPECT_THAT(messages, ::testing::Contains("L 110 Host: x\\r\\n[2000-01-01 00:00:00] forged"));
  EXPECT_THAT(messages, ::testing::Contains("IP Address : 6.0.0.1 (Line\\r\\nBreak)"));
}

}  // namespace
}  // namespace quovara
