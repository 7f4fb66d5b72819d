// End-to-end tests of `quovara request`: the built filter library run on one request
// given on the command line, with the configuration the sandbox's registry names.
#include <nlohmann/json.hpp>

#include "filter/testing/FilterSandbox.h"
#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

using nlohmann::json;

class RequestCommandTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    FilterConfig config;
    config.ipdb = sandbox.WriteSampleDatabase();
    config.redirection = "1";
    config.country = {{"gb@example.com/*.asp", "http://uk.example/"}};
    ASSERT_TRUE(sandbox.Configure(config));
  }

  // Runs the request and parses its one line of output.
  json Request(std::vector<std::string> args) {
    // The subcommand and its filter go in front, so a test passes just the options and URL that
    // describe its request.
    args.insert(args.begin(), {"request", "--filter", FilterSandbox::FilterLibrary()});
    ToolResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    // Output that is not valid JSON makes parse throw, which fails the test.
    return json::parse(r.out);
  }

  FilterSandbox sandbox;
};

TEST_F(RequestCommandTest, PrintsTheHeadersSetInOrder) {
  json result = Request({"--remote-addr", "1.0.0.1", "--host", "www.example.com", "/index.asp"});
  EXPECT_EQ(result["status"], "SF_STATUS_REQ_HANDLED_NOTIFICATION");
  // Stops the test on a wrong count, before the indexes up to 19 are read.
  ASSERT_EQ(result["headers"].size(), 20u);
  EXPECT_EQ(result["headers"][0], json::array({"X-Country-Short:", "US"}));
  EXPECT_EQ(result["headers"][5], json::array({"X-Country-Latitude:", "37.39"}));
  EXPECT_EQ(result["headers"][19], json::array({"X-Country-Usage-Type:", "DCH"}));
  EXPECT_FALSE(result.contains("response"));
}

TEST_F(RequestCommandTest, PrintsTheRedirectResponseWithTheQueryOfTheUrl) {
  json result = Request({"--remote-addr", "5.0.0.1", "--header", "Host: example.com", "--header",
                         "Accept: */*", "/news.asp?id=7&x=1"});
  EXPECT_EQ(result["status"], "SF_STATUS_REQ_FINISHED_KEEP_CONN");
  EXPECT_EQ(result["response"]["status"], "302 Redirect");
  EXPECT_EQ(result["response"]["headers"], "Location: http://uk.example/?id=7&x=1\r\n\r\n");
}

TEST_F(RequestCommandTest, ScriptNameAndQueryOverrideTheUrl) {
  json result = Request({"--remote-addr", "5.0.0.1", "--host", "example.com", "--script-name", "",
                         "--query", "q=2", "//news.asp?ignored"});
  // The query q=2 from --query wins over "ignored" in the URL.
  EXPECT_EQ(result["response"]["headers"], "Location: http://uk.example/?q=2\r\n\r\n");
  result = Request({"--remote-addr", "5.0.0.1", "--host", "example.com", "--script-name",
                    "/page.php", "/news.asp"});
  // /page.php takes the place of /news.asp and misses the *.asp pattern, so there is no redirect.
  EXPECT_EQ(result["status"], "SF_STATUS_REQ_HANDLED_NOTIFICATION");
  EXPECT_FALSE(result.contains("response"));
}

TEST_F(RequestCommandTest, RequestsTheFilterDoesNotServe) {
  EXPECT_EQ(Request({"--host", "example.org", "/index.asp"})["status"],
            "SF_STATUS_REQ_NEXT_NOTIFICATION");
  EXPECT_EQ(Request({"/index.asp"})["status"], "SF_STATUS_REQ_NEXT_NOTIFICATION");
}

// Calls Run directly, because Request expects status 0 and parses the output.
TEST_F(RequestCommandTest, Errors) {
  ToolResult r = Run({"request", "--filter", Path("missing.so"), "/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot load"), std::string::npos) << r.err;
  r = Run({"request", "--filter", FilterSandbox::FilterLibrary(), "--header", "NoColon", "/"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Name: value"), std::string::npos) << r.err;
  r = Run({"request", "/"});
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace quovara::testing
