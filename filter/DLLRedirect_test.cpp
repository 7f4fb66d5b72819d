// FindRedirectRule on its own: the rules of a configuration file, a visitor's country
// code, a host and a page, and the rule found (its index) or none. Each case runs with the
// detailed log off, where rules of another length than the request key are passed over
// unbuilt, and on, where every rule is built and compared.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filter/DLL.h"
#include "filter/testing/FilterSandbox.h"

namespace quovara {
namespace {

using testing::FilterConfig;
using testing::FilterSandbox;

// A filter object whose detailed log the test switches.
class RuleFilter : public DLL {
 public:
  void SetDetailLog(bool on) { detailLog = on; }
};

struct RuleCase {
  const char* label;
  const char* country;  // the visitor's
  const char* host;
  const char* page;
  int found;                       // the index of the rule found, or -1
  std::vector<std::string> rules;  // the keys of the `Country` list, in file order
};

const RuleCase kRuleCases[] = {
    {"ExactRule", "US", "example.com", "index.asp", 0, {"us@example.com/index.asp"}},
    {"RuleAndPageInAnyCase", "us", "example.com", "INDEX.asp", 0, {"US@Example.COM/Index.ASP"}},
    {"HostInCapitals", "US", "EXAMPLE.com", "index.asp", 0, {"us@example.com/index.asp"}},
    {"SlashesBeforePage", "US", "example.com", "//index.asp", 0, {"us@example.com/index.asp"}},
    {"OtherCountry", "US", "example.com", "index.asp", -1, {"de@example.com/index.asp"}},
    {"SubdomainDiffers", "US", "www.example.com", "index.asp", -1, {"us@example.com/index.asp"}},
    {"OtherPage", "US", "example.com", "other.asp", -1, {"us@example.com/index.asp"}},
    {"NoRules", "US", "example.com", "index.asp", -1, {}},
    {"StarTakesTheWholePage", "US", "example.com", "shop/deep/page.asp", 0, {"us@example.com/*"}},
    {"StarTakesTheEmptyPage", "US", "example.com", "", 0, {"us@example.com/*"}},
    {"StarBeforeTheExtension", "US", "example.com", "news.asp", 0, {"us@example.com/*.asp"}},
    {"StarBeforeTwoDots", "US", "example.com", "a.b.asp", -1, {"us@example.com/*.asp"}},
    {"TwoStarsTakeThePageBase", "US", "example.com", "asp.asp", 0, {"us@example.com/*.*"}},
    {"DirectoryAndStar", "US", "example.com", "dir/page.asp", -1, {"us@example.com/dir/*"}},
    {"NoStarForTheCountry", "US", "example.com", "index.asp", -1, {"*@example.com/index.asp"}},
    // clang-format off
    {"FirstOfTwoMatching", "US", "example.com", "index.asp", 0,
     {"us@example.com/*", "us@example.com/index.asp"}},
    {"SecondWhenOnlyItMatches", "US", "example.com", "index.asp", 1,
     {"de@example.com/*", "us@example.com/index.asp"}},
    // clang-format on
    // The United Kingdom: a rule's gb@ is compared as uk@, and so is a visitor's GB (the
    // code the importers store), so either spelling of rule matches either code.
    {"RuleGbVisitorUK", "UK", "example.com", "index.asp", 0, {"gb@example.com/index.asp"}},
    {"RuleGbVisitorGB", "GB", "example.com", "index.asp", 0, {"gb@example.com/index.asp"}},
    {"RuleCapitalGBVisitorGb", "gb", "example.com", "index.asp", 0, {"GB@Example.com/index.asp"}},
    {"RuleUkVisitorGB", "GB", "example.com", "index.asp", 0, {"uk@example.com/index.asp"}},
    {"RuleUkVisitorUK", "UK", "example.com", "index.asp", 0, {"uk@example.com/index.asp"}},
    {"StarRuleGbVisitorGB", "GB", "example.com", "", 0, {"gb@example.com/*"}},
    {"RuleGbVisitorUS", "US", "example.com", "index.asp", -1, {"gb@example.com/index.asp"}},
    {"RuleUsVisitorGB", "GB", "example.com", "index.asp", -1, {"us@example.com/index.asp"}},
    {"ThreeLetterGbrIsNotGb", "GBR", "example.com", "index.asp", -1, {"ukr@example.com/index.asp"}},
};

class FindRedirectRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FindRedirectRuleTest, FindsTheFirstMatchingRuleOrNone) {
  const RuleCase& c = GetParam();
  FilterSandbox sandbox;
  FilterConfig config;
  config.ipdb = sandbox.WriteSampleDatabase();
  config.logging = sandbox.LogFolder();
  config.redirection = "1";
  for (size_t i = 0; i < c.rules.size(); ++i) {
    config.country.emplace_back(c.rules[i], "http://target" + std::to_string(i) + ".example/");
  }
  ASSERT_TRUE(sandbox.Configure(config));
  RuleFilter filter;
  for (const bool detailLog : {false, true}) {
    filter.SetDetailLog(detailLog);
    EXPECT_EQ(filter.FindRedirectRule(c.country, c.host, c.page), c.found)
        << "detailed log " << (detailLog ? "on" : "off");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FindRedirectRuleTest, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace quovara
