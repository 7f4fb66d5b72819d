// The request and redirect tables of the filter tests.
#include "filter/testing/RequestCases.h"

namespace quovara::testing {

// A visitor's request for `script` on `host` from `address`.
FilterRequest Visit(const std::string& address, const std::string& host,
                    const std::string& script) {
  // url and scriptName start out equal and Host is the one header. An edit that changes the page
  // has to set both fields, unless the difference between them is its point.
  FilterRequest request;
  request.url = script;
  request.headers = {{"Host", host}};
  request.remoteAddr = address;
  // Does not follow `host`: with a host outside the domain list, this field still names the listed
  // domain.
  request.serverName = "example.com";
  request.scriptName = script;
  // Present but empty, which the redirect rows keep apart from std::nullopt, a query that cannot
  // be read.
  request.queryString = "";
  return request;
}

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// namespace of RequestCase. A parameter then prints as its label instead of a dump of its bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.label; }
void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.label; }

namespace {

// Like the helpers below, returns a closure that holds its argument by copy, because the static
// tables run it long after the argument is gone. std::nullopt makes the address absent, for which
// the table expects the request to be passed on; text that is no address is expected to be handled
// as invalid.
auto WithAddress(std::optional<std::string> address) {
  return [address](FilterRequest& r) { r.remoteAddr = address; };
}
auto WithHost(std::string host) {
  // Replaces the whole header list, so headers set by an earlier edit are lost.
  return [host](FilterRequest& r) { r.headers = {{"Host", host}}; };
}
auto WithPage(std::string page) {
  // Sets both fields, so the page is the same whichever of them the filter reads. The rows about a
  // missing scriptName set them apart by hand instead.
  return [page](FilterRequest& r) {
    r.scriptName = page;
    r.url = page;
  };
}

// IPDB6 names the IPv6 sample beside the IPv4 one (IPDB), or `path` when given.
auto WithIPv6Database(std::optional<std::string> path = std::nullopt) {
  // The sample's path is worked out when the edit runs, since the database location is not known
  // while the table is built. Without `path`, c.ipdb must therefore hold a value at that moment;
  // with `path`, it is not read.
  return [path](FilterConfig& c) { c.ipdb6 = path ? *path : SampleIPv6Database(*c.ipdb); };
}
// Replaces the default list instead of adding to it. A row that still wants ".asp" has to name it,
// as StarAdmitsAnUnlistedExtension does beside its "*".
auto WithExtensions(KeyValues extensions) {
  return [extensions](FilterConfig& c) { c.mimeType = extensions; };
}
auto WithUpperCaseValues(std::string value) {
  return [value](FilterConfig& c) { c.upperCaseValues = value; };
}

}  // namespace

// A row holds its label, an edit of the configuration, an edit of the request, the expected status
// and the expected country text; a null edit changes nothing. The rows know three outcomes. A
// request passed on with SF_STATUS_REQ_NEXT_NOTIFICATION has no text. A handled one has either a
// text, which may be an "INVALID ..." message, or nullptr, as when the page's extension is not
// listed or isServerVar is not exactly "1". A new row has to state both the status and the text,
// since the status alone does not tell the last two apart.
const std::vector<RequestCase>& RequestCases() {
  // Some rows sit at length limits. "example.com" has 11 characters, so HostFillingItsBuffer sends
  // 1012 + 11 = 1023 and is handled, while HostLongerThanItsBuffer sends 1100 + 11 = 1111 and is
  // passed on. An address of 79 characters is still read and found invalid; one of 80 is passed on
  // like an absent address. Changing a padding number moves a row off its limit.
  static const std::vector<RequestCase> cases = {
      {"Processed", nullptr, nullptr, SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"NotReadyWithoutIPDB", [](FilterConfig& c) { c.ipdb.reset(); }, nullptr,
       SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      {"NotReadyWhenTheDatabaseIsMissing", [](FilterConfig& c) { c.ipdb = "/nonexistent/x.bin"; },
       nullptr, SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      {"DomainListEmpty", [](FilterConfig& c) { c.domain.clear(); }, nullptr,
       SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      {"DomainRefused", nullptr, WithHost("example.org"), SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      {"DomainWithSubdomainPortAndCapitals", nullptr, WithHost("WWW.Example.COM:8080"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"DomainEntryInCapitals",
       [](FilterConfig& c) {
         // The row before puts the capitals in the host, this one in the list, so together they
         // cover both sides of a comparison that ignores case.
         c.domain = {{"x", "EXAMPLE.com"}};
       },
       nullptr, SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"DomainSubstringOfLongerHost", nullptr, WithHost("notexample.community"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"EmptyDomainEntryAdmitsEveryHost",
       [](FilterConfig& c) {
         // An empty entry is not an empty list: DomainListEmpty expects every host to be refused.
         // Entries are searched for inside the host, as "example.com" is found in
         // "notexample.community", and empty text is found in any host. ToIni writes this entry as
         // a line holding only "=".
         c.domain = {{"", ""}};
       },
       WithHost("anything.net"), SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"HostAbsent", nullptr, [](FilterRequest& r) { r.headers.clear(); },
       SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      {"HostLongerThanItsBuffer", nullptr, WithHost(std::string(1100, 'a') + "example.com"),
       SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      {"HostFillingItsBuffer", nullptr, WithHost(std::string(1012, 'a') + "example.com"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"AddressInvalid", nullptr, WithAddress("1.2.3"), SF_STATUS_REQ_HANDLED_NOTIFICATION,
       "INVALID IPV4 ADDRESS"},
      {"AddressIPv6AgainstIPv4File", nullptr, WithAddress("::1"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV4 ADDRESS"},
      {"AddressInNoRange", nullptr, WithAddress("8.8.8.8"), SF_STATUS_REQ_NEXT_NOTIFICATION,
       nullptr},
      // An IPv4 client in the IPv6 form ::ffff:a.b.c.d is looked up as a.b.c.d; only that
      // exact form, the letters in any case.
      {"AddressIPv4Mapped", nullptr, WithAddress("::ffff:1.0.0.1"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"AddressIPv4MappedInCapitals", nullptr, WithAddress("::FFFF:5.0.0.1"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "UK"},
      {"AddressIPv4MappedInNoRange", nullptr, WithAddress("::ffff:8.8.8.8"),
       SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      {"AddressIPv4MappedWithAnInvalidIPv4", nullptr, WithAddress("::ffff:1.0.0"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV4 ADDRESS"},
      {"AddressIPv4MappedInHexadecimal", nullptr, WithAddress("::ffff:100:1"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV4 ADDRESS"},
      {"AddressIPv4MappedWrittenInFull", nullptr, WithAddress("0:0:0:0:0:ffff:1.0.0.1"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV4 ADDRESS"},
      {"AddressAbsent", nullptr, WithAddress(std::nullopt), SF_STATUS_REQ_NEXT_NOTIFICATION,
       nullptr},
      {"AddressOf80Bytes", nullptr, WithAddress(std::string(80, '1')),
       SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      {"AddressOf79Bytes", nullptr, WithAddress(std::string(79, '1')),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV4 ADDRESS"},
      {"CountryDash", nullptr, WithAddress("2.0.0.9"), SF_STATUS_REQ_HANDLED_NOTIFICATION, "--"},
      {"CountryQuestionMarks", nullptr, WithAddress("3.0.0.9"), SF_STATUS_REQ_HANDLED_NOTIFICATION,
       "--"},
      {"CountryInLowerCase", nullptr, WithAddress("7.1.2.3"), SF_STATUS_REQ_HANDLED_NOTIFICATION,
       "DE"},
      {"ExtensionInCapitals", nullptr, WithPage("/shop/index.ASP"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"ExtensionEntryInCapitals",
       [](FilterConfig& c) {
         c.mimeType = {{"x", ".ASP"}};
       },
       nullptr, SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"ExtensionRefused", nullptr, WithPage("/index.php"), SF_STATUS_REQ_HANDLED_NOTIFICATION,
       nullptr},
      {"ExtensionEntryWithoutDot",
       [](FilterConfig& c) {
         // The extension is compared with its dot, so "asp" does not match ".asp". The request is
         // still handled, but without a country.
         c.mimeType = {{"x", "asp"}};
       },
       nullptr, SF_STATUS_REQ_HANDLED_NOTIFICATION, nullptr},
      {"RootPassesAnEmptyList", [](FilterConfig& c) { c.mimeType.clear(); }, WithPage("/"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"DirectoryRefused", nullptr, WithPage("/dir/"), SF_STATUS_REQ_HANDLED_NOTIFICATION, nullptr},
      {"DottedDirectoryGivesTheRestAsExtension",
       [](FilterConfig& c) {
         // The extension runs from the dot to the end of the page, across the slash:
         // "/dir.old/page" gives ".old/page", and the entry has to spell all of it.
         c.mimeType = {{"x", ".old/page"}};
       },
       WithPage("/dir.old/page"), SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"PageFromTheUrlWithoutScriptName", nullptr,
       [](FilterRequest& r) {
         // An empty scriptName makes the url the source of the page. Its query has to be cut off
         // first: "//shop/item.asp?id=7" must give ".asp", as ".asp?id=7" would match no entry.
         r.scriptName = "";
         r.url = "//shop/item.asp?id=7";
       },
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"PageFromTheUrlWhenScriptNameIsAbsent", nullptr,
       [](FilterRequest& r) {
         // Absent here, where the row before has it empty; both fall back to the url. The listed
         // ".asp" stands only in the query and the page itself ends in ".php", so a country in the
         // result would mean that the query had been searched.
         r.scriptName.reset();
         r.url = "/shop/item.php?x=.asp";
       },
       SF_STATUS_REQ_HANDLED_NOTIFICATION, nullptr},
      {"EmptyUrlAndScriptNameIsTheRoot", [](FilterConfig& c) { c.mimeType.clear(); },
       [](FilterRequest& r) {
         // With both sources empty the page counts as the root, so the outcome equals that of
         // RootPassesAnEmptyList, which asks for "/" outright.
         r.scriptName = "";
         r.url = "";
       },
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"HeadersOnlyForExactlyOne", [](FilterConfig& c) { c.isServerVar = "true"; }, nullptr,
       SF_STATUS_REQ_HANDLED_NOTIFICATION, nullptr},
      {"HeadersOff", [](FilterConfig& c) { c.isServerVar = "0"; }, nullptr,
       SF_STATUS_REQ_HANDLED_NOTIFICATION, nullptr},
      // With IPDB6, IPv6 clients are looked up there (the sample's ::100:1 is US), all
      // others, the IPv4-mapped ones too, in IPDB; an IPDB6 that cannot serve leaves IPv6
      // clients to IPDB, as without it.
      {"IPv6ClientInTheIPv6Database", WithIPv6Database(), WithAddress("::100:1"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"IPv4ClientBesideAnIPv6Database", WithIPv6Database(), nullptr,
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"IPv4MappedClientBesideAnIPv6Database", WithIPv6Database(), WithAddress("::ffff:5.0.0.1"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "UK"},
      {"IPv6ClientInNoRangeOfTheIPv6Database", WithIPv6Database(), WithAddress("2001:db8::1"),
       SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      {"InvalidIPv6TextBesideAnIPv6Database", WithIPv6Database(), WithAddress("::ffff:1.0.0"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV6 ADDRESS"},
      {"InvalidIPv4TextBesideAnIPv6Database", WithIPv6Database(), WithAddress("1.2.3"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV4 ADDRESS"},
      {"IPv6DatabaseMissing", WithIPv6Database("/nonexistent/v6.bin"), WithAddress("::100:1"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV4 ADDRESS"},
      {"IPv6DatabaseIsNoDatabaseFile",
       [](FilterConfig& c) { c.ipdb6 = FileBeside(*c.ipdb, "quovara.ini"); },
       WithAddress("::100:1"), SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV4 ADDRESS"},
      {"IPv6DatabaseHoldingIPv4Ranges", [](FilterConfig& c) { c.ipdb6 = c.ipdb; },
       WithAddress("::100:1"), SF_STATUS_REQ_HANDLED_NOTIFICATION, "INVALID IPV4 ADDRESS"},
      {"IPv6DatabaseWithoutIPDB",
       [](FilterConfig& c) {
         // Has to come before the reset, because the IPv6 path is derived from the value of ipdb.
         // The row expects the request to be passed on although the IPv6 sample could answer for
         // this client: IPDB6 does not replace IPDB.
         c.ipdb6 = SampleIPv6Database(*c.ipdb);
         c.ipdb.reset();
       },
       WithAddress("::100:1"), SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr},
      // A MIMEType entry "*" admits every page, those without an extension too.
      {"StarAdmitsAPageWithoutExtension", WithExtensions({{"every page", "*"}}),
       WithPage("/api/users"), SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"StarAdmitsADirectory", WithExtensions({{"every page", "*"}}), WithPage("/shop/"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"StarAdmitsAnUnlistedExtension", WithExtensions({{"ASP page", ".asp"}, {"all", "*"}}),
       WithPage("/index.php"), SF_STATUS_REQ_HANDLED_NOTIFICATION, "US"},
      {"StarWithAnExtensionIsNoWildcard", WithExtensions({{"x", "*.asp"}}), WithPage("/index.asp"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, nullptr},
      // UpperCaseValues "0" sends the values as stored (the sample's 7.x record is "de");
      // "1", any other text and no key at all upper-case them.
      {"ValuesAsStoredWithZero", WithUpperCaseValues("0"), WithAddress("7.1.2.3"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "de"},
      {"ValuesUpperCasedWithOne", WithUpperCaseValues("1"), WithAddress("7.1.2.3"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "DE"},
      {"ValuesUpperCasedWithAnotherText", WithUpperCaseValues("false"), WithAddress("7.1.2.3"),
       SF_STATUS_REQ_HANDLED_NOTIFICATION, "DE"},
  };
  // The table lives until the program ends, so callers may keep references to its rows. The edits
  // do not change what they captured, so a row can be run repeatedly and in any order.
  return cases;
}

namespace {

// Sets the visitor's country, through the address, and the page in one edit, the two things that a
// rule's key is matched against besides the domain. The query is left alone.
auto From(std::string address, std::string page) {
  return [address, page](FilterRequest& r) {
    r.remoteAddr = address;
    r.scriptName = page;
    r.url = page;
  };
}
// Takes the two apart because they play different parts: a "?" in the url decides whether anything
// is appended, and queryString supplies the text after it. "/index.asp" with "a=1" adds nothing,
// and "/index.asp?" with "" adds a bare "?". A query that is absent, too long or holds a line
// break also leaves just the "?". scriptName is not touched, so the rule goes on matching the
// page.
auto WithQuery(std::string url, std::optional<std::string> query) {
  return [url, query](FilterRequest& r) {
    r.url = url;
    r.queryString = query;
  };
}

// A list line holds at most 259 characters: key, "=" and value.
const std::string kLongTarget = "http://t.example/" + std::string(259 - 25 - 17, 'x');
// The longest query that the table expects to be appended whole; QueryLongerThanItsBuffer sends
// one character more. The parentheses are needed, since braces would be read as a list of
// characters.
const std::string kQuery8191(8191, 'q');
// Has to stand below kQuery8191, as these constants are initialised in the order of their
// definition. It is a named constant because its row takes c_str(), and the pointer into a
// temporary would dangle.
const std::string kLocationWith8191 = "T?" + kQuery8191;

// The United Kingdom's two codes, by rule spelling and visitor: the importers store GB, a
// rule may say gb or uk in either case, and both codes match every such rule. Other codes
// match only their own rules.
struct CountryCodeCase {
  const char* label;
  const char* ruleCountry;
  const char* address;  // of the sample database: 4.x GB, 5.x UK, 1.x US, 7.x de
  // False turns into an expected location of nullptr, meaning that the rule must not apply.
  bool redirected;
};
// clang-format off
const CountryCodeCase kCountryCodeCases[] = {
    {"RuleGbVisitorGB",        "gb", "4.0.0.1", true},
    {"RuleCapitalGBVisitorGB", "GB", "4.0.0.1", true},
    {"RuleUkVisitorGB",        "uk", "4.0.0.1", true},
    {"RuleCapitalUKVisitorGB", "UK", "4.0.0.1", true},
    {"RuleGbVisitorUK",        "gb", "5.0.0.1", true},
    {"RuleCapitalGBVisitorUK", "GB", "5.0.0.1", true},
    {"RuleUkVisitorUK",        "uk", "5.0.0.1", true},
    {"RuleCapitalUKVisitorUK", "UK", "5.0.0.1", true},
    {"RuleGbVisitorUS",        "gb", "1.0.0.1", false},
    {"RuleUkVisitorUS",        "uk", "1.0.0.1", false},
    {"RuleUsVisitorGB",        "us", "4.0.0.1", false},
    {"RuleUsVisitorUK",        "us", "5.0.0.1", false},
    {"RuleGbVisitorDe",        "gb", "7.0.0.1", false},
    {"RuleDeVisitorDe",        "DE", "7.0.0.1", true},
};
// clang-format on

// `cases` followed by those of kCountryCodeCases, on the page index.asp of example.com.
std::vector<RedirectCase> WithCountryCodeCases(std::vector<RedirectCase> cases) {
  for (const CountryCodeCase& c : kCountryCodeCases) {
    cases.push_back({c.label,
                     {{std::string(c.ruleCountry) + "@example.com/index.asp", "http://c.example/"}},
                     From(c.address, "/index.asp"),
                     c.redirected ? "http://c.example/" : nullptr});
  }
  return cases;
}

}  // namespace

const std::vector<RedirectCase>& RedirectCases() {
  static const std::vector<RedirectCase> cases = WithCountryCodeCases({
      {"ExactPage",
       {{"us@example.com/index.asp", "http://us.example/"}},
       nullptr,
       "http://us.example/"},
      {"TargetKeepsItsCase",
       {{"us@example.com/index.asp", "/Welcome/US.asp"}},
       nullptr,
       "/Welcome/US.asp"},
      {"OtherCountry", {{"de@example.com/index.asp", "http://de.example/"}}, nullptr, nullptr},
      {"OtherDomain", {{"us@example.org/index.asp", "http://us.example/"}}, nullptr, nullptr},
      {"GbRuleMatchesUkVisitorInAnyCase",
       {{"GB@Example.com/Index.asp", "http://uk.example/"}},
       [](FilterRequest& r) {
         // This address has a record with the code UK while the rule says GB, so the row needs the
         // two codes treated as one. Domain, page and host differ from the rule in case as well,
         // and any comparison that minded case would lose the redirect.
         r.remoteAddr = "5.0.0.1";
         r.scriptName = r.url = "/Index.ASP";
         r.headers = {{"Host", "EXAMPLE.COM"}};
       },
       "http://uk.example/"},
      {"IPv4MappedVisitorByTheCountryOfItsIPv4",
       {{"us@example.com/index.asp", "http://us.example/"}},
       From("::ffff:1.0.0.1", "/index.asp"),
       "http://us.example/"},
      {"StarMatchesEveryPage",
       {{"us@example.com/*", "http://all.example/"}},
       From("1.0.0.1", "/shop/deep/page.asp"),
       "http://all.example/"},
      {"StarMatchesTheRoot",
       {{"us@example.com/*", "http://all.example/"}},
       From("1.0.0.1", "/"),
       "http://all.example/"},
      {"StarBeforeExtension",
       {{"us@example.com/*.asp", "http://news.example/"}},
       From("1.0.0.1", "/news.asp"),
       "http://news.example/"},
      {"StarBeforeExtensionSkipsTwoDots",
       {{"us@example.com/*.asp", "http://news.example/"}},
       From("1.0.0.1", "/a.b.asp"),
       nullptr},
      {"TwoStarsTakeThePageBaseTwice",
       {{"us@example.com/*.*", "http://twice.example/"}},
       From("1.0.0.1", "/asp.asp"),
       "http://twice.example/"},
      {"DirectoryAndStarMatchesNothing",
       {{"us@example.com/dir/*", "http://dir.example/"}},
       From("1.0.0.1", "/dir/page.asp"),
       nullptr},
      {"FirstMatchWins",
       {{"us@example.com/*", "http://first.example/"},
        {"us@example.com/index.asp", "http://second.example/"}},
       nullptr,
       "http://first.example/"},
      {"LaterRuleWhenTheFirstFails",
       {{"de@example.com/*", "http://de.example/"}, {"us@example.com/*", "http://us.example/"}},
       nullptr,
       "http://us.example/"},
      {"QueryAppended",
       {{"us@example.com/index.asp", "http://us.example/"}},
       WithQuery("/index.asp?a=1&b=2", "a=1&b=2"),
       "http://us.example/?a=1&b=2"},
      {"QueryAppendedAfterTargetQuery",
       {{"us@example.com/index.asp", "http://us.example/?x=1"}},
       WithQuery("/index.asp?a=1", "a=1"),
       "http://us.example/?x=1?a=1"},
      {"BareQuestionMark",
       {{"us@example.com/index.asp", "http://us.example/"}},
       WithQuery("/index.asp?", ""),
       "http://us.example/?"},
      {"QueryUnreadable",
       {{"us@example.com/index.asp", "http://us.example/"}},
       WithQuery("/index.asp?a=1", std::nullopt),
       "http://us.example/?"},
      {"QueryLongerThanItsBuffer",
       {{"us@example.com/index.asp", "http://us.example/"}},
       WithQuery("/index.asp?a", std::string(8192, 'q')),
       "http://us.example/?"},
      {"QueryFillingItsBuffer",
       {{"us@example.com/index.asp", "T"}},
       WithQuery("/index.asp?a", kQuery8191),
       kLocationWith8191.c_str()},
      {"QueryWithLineBreakDropped",
       {{"us@example.com/index.asp", "http://us.example/"}},
       WithQuery("/index.asp?a", "a=1\r\nSet-Cookie: s=1"),
       "http://us.example/?"},
      {"NoQueryWithoutQuestionMarkInUrl",
       {{"us@example.com/index.asp", "http://us.example/"}},
       WithQuery("/index.asp", "a=1"),
       "http://us.example/"},
      {"LongestTargetAFileHolds",
       {{"us@example.com/index.asp", kLongTarget}},
       nullptr,
       kLongTarget.c_str()},
      {"EmptyTarget", {{"us@example.com/index.asp", ""}}, nullptr, nullptr},
      {"PageRefusedByExtension",
       {{"us@example.com/*", "http://all.example/"}},
       From("1.0.0.1", "/index.php"),
       nullptr},
  });
  return cases;
}

}  // namespace quovara::testing
