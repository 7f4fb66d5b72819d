// End-to-end tests of the nginx ISAPI host module with the small test filters: a real
// nginx in a folder of its own, the echo upstream behind it, curl in front.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "host/nginx/test/ProbeCases.h"
#include "platform/testing/TempFolder.h"
#include "registration/testing/AppHostText.h"
#include "tests/CurlClient.h"
#include "tests/EchoUpstream.h"
#include "tests/NginxServer.h"

namespace quovara::testing {
namespace {

std::string FilterPath(const std::string& name) {
  return std::string(QUOVARA_TEST_FILTER_DIR) + "/isapi_test_" + name + ".so";
}

// Registers the test filters of these names, each allowed, in this order.
std::string Registered(const std::vector<std::string>& names) {
  std::string filters, restrictions;
  for (const std::string& n : names) {
    filters += FilterElement(n, FilterPath(n));
    restrictions += AllowEntry(FilterPath(n));
  }
  return IisConfig(filters, restrictions);
}

class NginxModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(upstream_.Start(&error)) << error;
    nginx_ = std::make_unique<NginxServer>(dir_ / "nginx");
  }

  void TearDown() override { nginx_.reset(); }

  // The machine's applicationHost.config, where the module looks by default.
  std::filesystem::path IisConfigPath() const {
    return nginx_->Root() / "etc/quovara/system/inetsrv/config/ApplicationHost.config";
  }

  void WriteIisConfig(const std::string& text) {
    std::filesystem::create_directories(IisConfigPath().parent_path());
    std::ofstream(IisConfigPath()) << text;
  }

  void StartNginx(NginxSettings settings = {}) {
    settings.upstreamPort = upstream_.Port();
    nginx_->Configure(settings);
    std::string error;
    ASSERT_TRUE(nginx_->Start(&error)) << error;
  }

  // GETs path; the response must come from the upstream, whose echo is returned.
  std::vector<std::pair<std::string, std::string>> Echo(
      const std::string& url, const std::vector<std::string>& headers = {}) {
    HttpResponse response;
    std::string error;
    EXPECT_TRUE(CurlClient::Get(url, headers, &response, &error)) << error;
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK") << response.body;
    return EchoedHeaders(response);
  }

  // The lines the test filters wrote at load and unload.
  std::vector<std::string> LifeLines() const {
    std::vector<std::string> lines;
    std::ifstream in(nginx_->Root() / "test-filters.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  int CountLines(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : LifeLines()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  // Waits until at least `count` life lines start with prefix.
  bool WaitForLines(const std::string& prefix, int count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (CountLines(prefix) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  testing::TempFolder temp_{"nginx-test"};
  std::filesystem::path dir_ = temp_.path();
  EchoUpstream upstream_;
  std::unique_ptr<NginxServer> nginx_;
};

// The probe's answers and what the upstream receives, as host/nginx/test/ProbeCases.h
// says, in the headers the upstream echoed for the probe request.
void ExpectProbeAnswers(const std::vector<std::pair<std::string, std::string>>& echoed,
                        int request) {
  for (const quovara_probe_case& c : quovara_probe_cases) {
    const auto answer = probe::Values(echoed, probe::ReportName(c));
    EXPECT_TRUE(probe::Matches(c.answer, answer))
        << "request " << request << ": " << c.report << " for " << c.name << ": "
        << answer.value_or("(not reported)") << ", expected " << c.answer;
  }
  for (const quovara_probe_result& r : quovara_probe_results) {
    const auto values = probe::Values(echoed, r.name);
    if (r.values == nullptr) {
      EXPECT_FALSE(values.has_value())
          << "request " << request << ": " << r.name << ": " << *values;
    } else {
      EXPECT_EQ(values.value_or("(none)"), r.values) << "request " << request << ": " << r.name;
    }
  }
}

// The probe's calls answered as host/nginx/test/ProbeCases.h says, the table the
// in-process host is held to as well (host/ProbeFilter_test.cpp).
TEST_F(NginxModuleTest, FilterSeesTheRequestAsTheClientSentItAfterRealip) {
  WriteIisConfig(Registered({"probe"}));
  StartNginx();
  const std::vector<std::string> sent(std::begin(quovara_probe_request_headers),
                                      std::end(quovara_probe_request_headers));
  ExpectProbeAnswers(Echo(nginx_->Url(QUOVARA_PROBE_URL), sent), 1);
}

// The worker keeps what it made of the names and values in a filter's constant memory
// (found again by their address): its later requests get the same answers, and a
// constant name that is there already (the client's, in any case) is still replaced.
TEST_F(NginxModuleTest, EveryRequestOfAWorkerGetsTheSameAnswers) {
  WriteIisConfig(Registered({"probe"}));
  StartNginx();
  const std::vector<std::string> sent(std::begin(quovara_probe_request_headers),
                                      std::end(quovara_probe_request_headers));
  for (int request = 1; request <= 3; ++request) {
    ExpectProbeAnswers(Echo(nginx_->Url(QUOVARA_PROBE_URL), sent), request);
  }
  // Without the client's header of the name, the filter's is added once.
  const auto echoed = Echo(nginx_->Url("/"));
  EXPECT_EQ(Count(echoed, "X-Isapi-Fixed-Case"), 1);
  EXPECT_EQ(Find(echoed, "X-Isapi-Fixed-Case"), "filter");
  EXPECT_EQ(Find(echoed, "X-Isapi-Fixed-Twice"), "2");
}

TEST_F(NginxModuleTest, RemoteAddrIsTheClientAfterRealipForIpv4AndIpv6) {
  WriteIisConfig(Registered({"probe"}));
  StartNginx();
  const struct {
    bool overIpv6;
    const char* forwardedFor;
    const char* remoteAddr;
  } cases[] = {
      {false, "81.2.69.160", "81.2.69.160"}, {false, "2001:db8::1", "2001:db8::1"},
      {true, "81.2.69.160", "81.2.69.160"},  {true, nullptr, "::1"},
      {false, nullptr, "127.0.0.1"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> headers;
    if (c.forwardedFor != nullptr)
      headers.push_back(std::string("X-Forwarded-For: ") + c.forwardedFor);
    auto echoed = Echo(c.overIpv6 ? nginx_->Url6("/") : nginx_->Url("/"), headers);
    EXPECT_EQ(Find(echoed, "X-Isapi-Remote-Addr"), c.remoteAddr)
        << (c.forwardedFor ? c.forwardedFor : "(direct)");
  }
}

TEST_F(NginxModuleTest, SetHeaderReplacesRemovesAndAddsWhatTheUpstreamReceives) {
  WriteIisConfig(Registered({"probe"}));
  NginxSettings settings;
  // nginx's own view of well-known headers follows the filter's changes.
  settings.location =
      "      proxy_set_header X-Seen-Referer $http_referer;\n"
      "      proxy_set_header X-Seen-Language $http_accept_language;\n";
  StartNginx(settings);
  auto echoed =
      Echo(nginx_->Url("/"), {"X-Replace-Me: first", "X-Remove-Me: gone", "X-Replace-Me: second",
                              "X-Kept: kept", "Referer: http://referrer.example/"});
  EXPECT_EQ(Count(echoed, "Referer"), 0);
  EXPECT_EQ(Count(echoed, "X-Seen-Referer"), 0);
  EXPECT_EQ(Find(echoed, "Accept-Language"), "xx");
  EXPECT_EQ(Find(echoed, "X-Seen-Language"), "xx");
  EXPECT_EQ(Count(echoed, "X-Replace-Me"), 1);
  EXPECT_EQ(Find(echoed, "X-Replace-Me"), "replaced");
  EXPECT_EQ(Count(echoed, "X-Remove-Me"), 0);
  EXPECT_EQ(Find(echoed, "X-Kept"), "kept");
  EXPECT_EQ(Find(echoed, "X-Isapi-Added"), "1");
  // A value with a line break would smuggle a header into the upstream request.
  EXPECT_EQ(Find(echoed, "X-Isapi-Line-Break-Refused"), "(EINVAL)");
  EXPECT_EQ(Count(echoed, "X-Injected"), 0);
  EXPECT_EQ(Count(echoed, "X-Evil"), 0);
}

// nginx keeps request headers in a list of parts of 20; removals take headers out of
// part starts, ends and middles (splitting a part) and whole parts, then additions
// extend the changed list.
TEST_F(NginxModuleTest, RemovingAndAddingManyHeadersKeepsTheRest) {
  WriteIisConfig(Registered({"probe"}));
  StartNginx();
  auto name = [](int i) { return "X-H-" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
  // After Host, User-Agent and Accept: X-H-01 to X-H-17 fill the first part, X-H-18 to
  // X-H-37 the second, X-H-38 to X-H-40 and the two test headers the third.
  const std::vector<int> removed = {1, 17, 18, 25, 26, 37, 38, 39, 40};
  std::vector<std::string> headers;
  for (int i = 1; i <= 40; ++i) headers.push_back(name(i) + ": " + std::to_string(i));
  std::string names;
  for (int i : removed) names += (names.empty() ? "" : ",") + name(i);
  headers.push_back("X-Test-Remove: " + names + ",X-Test-Add");
  headers.push_back("X-Test-Add: 30");

  auto echoed = Echo(nginx_->Url("/"), headers);
  std::vector<std::string> seen, expected;
  for (const auto& [n, v] : echoed) {
    if (n.rfind("X-H-", 0) == 0 || n.rfind("X-Added-", 0) == 0) seen.push_back(n + "=" + v);
  }
  for (int i = 1; i <= 40; ++i) {
    if (std::find(removed.begin(), removed.end(), i) == removed.end()) {
      expected.push_back(name(i) + "=" + std::to_string(i));
    }
  }
  for (int i = 1; i <= 30; ++i)
    expected.push_back("X-Added-" + std::to_string(i) + "=" + std::to_string(i));
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Count(echoed, "X-Test-Add"), 0);
}

TEST_F(NginxModuleTest, FiltersRunHighPriorityFirstAndHandledEndsTheChain) {
  WriteIisConfig(Registered({"probe", "medium", "high"}));
  StartNginx();
  EXPECT_EQ(Find(Echo(nginx_->Url("/")), "X-Isapi-Order"), "high,medium,probe");

  auto handled = Echo(nginx_->Url("/"), {"X-Test-Action: medium=handled"});
  EXPECT_EQ(Find(handled, "X-Isapi-Order"), "high,medium");
  EXPECT_EQ(Count(handled, "X-Isapi-Url"), 0);
}

TEST_F(NginxModuleTest, SentResponseIsExactlyTheFiltersAndTheConnectionServesTheNext) {
  WriteIisConfig(Registered({"probe", "high"}));
  StartNginx();
  std::vector<HttpResponse> responses;
  std::string error;
  ASSERT_TRUE(CurlClient::Get({nginx_->Url("/test-action/high=respond"), nginx_->Url("/next")}, {},
                              &responses, &error))
      << error;
  const HttpResponse& sent = responses[0];
  EXPECT_EQ(sent.statusLine, "HTTP/1.1 302 Redirect");
  EXPECT_EQ(sent.Header("Location"), "/elsewhere?from=filter");  // not made absolute
  EXPECT_EQ(sent.Count("Location"), 1);
  EXPECT_EQ(sent.Header("X-Isapi-Extra"), "yes");
  EXPECT_EQ(sent.Header("Content-Length"), "0");
  EXPECT_EQ(sent.body, "");

  const HttpResponse& next = responses[1];
  EXPECT_EQ(next.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(next.newConnections, 0) << "the connection was not kept open";
  EXPECT_EQ(Find(EchoedHeaders(next), "X-Isapi-Order"), "high,probe");
}

TEST_F(NginxModuleTest, EndingStatusesWithoutAResponse) {
  WriteIisConfig(Registered({"probe", "high"}));
  StartNginx();
  std::string output;
  // SF_STATUS_REQ_FINISHED with nothing sent: the connection closes, no response.
  EXPECT_EQ(CurlClient::Run({nginx_->Url("/test-action/high=finish")}, &output), 52) << output;

  HttpResponse response;
  std::string error;
  ASSERT_TRUE(CurlClient::Get(nginx_->Url("/test-action/high=error"), {}, &response, &error));
  EXPECT_EQ(response.statusLine, "HTTP/1.1 500 Internal Server Error");

  // A response with an unusable status line is refused; the request goes on.
  auto echoed = Echo(nginx_->Url("/test-action/high=respond-bad"));
  EXPECT_EQ(Find(echoed, "X-Isapi-Bad-Status-Refused"), "yes");
  EXPECT_EQ(Find(echoed, "X-Isapi-Order"), "high,probe");
}

TEST_F(NginxModuleTest, FiltersThatCannotRunAreLoggedAndSkipped) {
  const std::string missing = (dir_ / "no-such-filter.so").string();
  WriteIisConfig(IisConfig(
      FilterElement("missing", missing) + FilterElement("refuse", FilterPath("refuse")) +
          FilterElement("relative", "isapi_test_high.so") +
          FilterElement("notallowed", FilterPath("medium")) +
          FilterElement("probe", FilterPath("probe")),
      AllowEntry(missing) + AllowEntry(FilterPath("refuse")) + AllowEntry("isapi_test_high.so") +
          AllowEntry(FilterPath("medium"), false) + AllowEntry(FilterPath("probe"))));
  StartNginx();
  EXPECT_EQ(Find(Echo(nginx_->Url("/")), "X-Isapi-Order"), "probe");
  const std::string log = nginx_->ErrorLog();
  for (const char* line : {
           "isapi filter \"missing\" not loaded: ",
           "isapi filter \"refuse\" not loaded: its GetFilterVersion returned FALSE",
           "isapi filter \"relative\" not loaded: path \"isapi_test_high.so\" is not absolute",
           "isapi filter \"notallowed\" skipped: ",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // The refusing filter was unloaded again at once.
  EXPECT_EQ(CountLines("refuse stopped"), 1);
}

TEST_F(NginxModuleTest, OnlyTheGlobalAllowedListCounts) {
  const std::string probe = FilterPath("probe"), high = FilterPath("high");
  const struct {
    const char* what;
    std::string config;
    const char* order;  // "" when no filter ran
  } cases[] = {
      {"filter in a site's location section",
       "<configuration><location path=\"site\"><system.webServer><isapiFilters>" +
           FilterElement("high", high) + "</isapiFilters></system.webServer></location>" +
           "<system.webServer><isapiFilters>" + FilterElement("probe", probe) +
           "</isapiFilters><security><isapiCgiRestriction>" + AllowEntry(probe) + AllowEntry(high) +
           "</isapiCgiRestriction></security></system.webServer>"
           "</configuration>",
       "probe"},
      {"commented-out filter",
       IisConfig("<!--" + FilterElement("high", high) + "-->" + FilterElement("probe", probe),
                 AllowEntry(probe) + AllowEntry(high)),
       "probe"},
      {"not listed, not-listed filters refused",
       IisConfig(FilterElement("high", high) + FilterElement("probe", probe), AllowEntry(probe)),
       "probe"},
      {"not listed, not-listed filters allowed",
       IisConfig(FilterElement("high", high) + FilterElement("probe", probe), AllowEntry(probe),
                 " notListedIsapisAllowed=\"true\""),
       "high,probe"},
      {"removed again",
       IisConfig(FilterElement("high", high) + FilterElement("probe", probe) +
                     "      <remove name=\"high\" />\n",
                 AllowEntry(probe) + AllowEntry(high)),
       "probe"},
      {"path written with an XML character reference",
       IisConfig("<filter name=\"probe\" path=\"&#x2F;" + probe.substr(1) + "\" />",
                 AllowEntry(probe)),
       "probe"},
      {"malformed file",
       "<configuration><system.webServer><isapiFilters>" + FilterElement("probe", probe), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIisConfig(c.config);
    StartNginx();
    EXPECT_EQ(Find(Echo(nginx_->Url("/")), "X-Isapi-Order"), c.order);
    nginx_->Stop();
  }
}

TEST_F(NginxModuleTest, FiltersOfTheIis6StoreLoadAfterThoseOfIis7AndOnlyOnce) {
  WriteIisConfig(Registered({"probe"}));
  std::ofstream(nginx_->Root() / "etc/quovara/system/inetsrv/MetaBase.txt")
      << "FilterLoadOrder=S:medium, again\n"
      << "[IIsFilter medium]\nFilterPath=S:" << FilterPath("medium") << "\n"
      << "[IIsFilter again]\nFilterPath=S:" << FilterPath("probe") << "\n";
  StartNginx();
  EXPECT_EQ(Find(Echo(nginx_->Url("/")), "X-Isapi-Order"), "medium,probe");
  EXPECT_NE(nginx_->ErrorLog().find("isapi filter \"again\" skipped: \"" + FilterPath("probe") +
                                    "\" is already loaded as filter \"probe\""),
            std::string::npos)
      << nginx_->ErrorLog();
}

// A symbolic link is another spelling of the same library: dlopen hands back the one
// already loaded, so the module must see the same file (device and inode), not two paths.
TEST_F(NginxModuleTest, ALibraryRegisteredUnderTwoSpellingsOfItsPathRunsOnce) {
  const std::string link = (dir_ / "probe-link.so").string();
  std::filesystem::create_symlink(FilterPath("probe"), link);
  WriteIisConfig(IisConfig(
      FilterElement("probe", FilterPath("probe")) + FilterElement("linked", link) +
          FilterElement("medium", FilterPath("medium")),
      AllowEntry(FilterPath("probe")) + AllowEntry(link) + AllowEntry(FilterPath("medium"))));
  StartNginx();
  EXPECT_EQ(Find(Echo(nginx_->Url("/")), "X-Isapi-Order"), "medium,probe");
  EXPECT_NE(nginx_->ErrorLog().find("isapi filter \"linked\" skipped: \"" + link +
                                    "\" is already loaded as filter \"probe\""),
            std::string::npos)
      << nginx_->ErrorLog();
}

TEST_F(NginxModuleTest, AMalformedIis6StoreIsLoggedWithItsReasonAndLoadsNoFilter) {
  WriteIisConfig(Registered({"probe"}));
  std::ofstream(nginx_->Root() / "etc/quovara/system/inetsrv/MetaBase.txt")
      << "FilterLoadOrder=S:medium\n"
      << "[IIsFilter medium]\nFilterPath =S:" << FilterPath("medium") << "\n";
  StartNginx();
  EXPECT_EQ(Find(Echo(nginx_->Url("/")), "X-Isapi-Order"), "probe");
  EXPECT_NE(nginx_->ErrorLog().find("is malformed (line 3: blank at the end of the property name "
                                    "\"FilterPath \"), no filter loaded from it"),
            std::string::npos)
      << nginx_->ErrorLog();
}

TEST_F(NginxModuleTest, RequestsPassUntouchedWhereFiltersAreOff) {
  WriteIisConfig(Registered({"probe"}));
  NginxSettings settings;
  settings.filters = false;
  StartNginx(settings);
  auto echoed = Echo(nginx_->Url("/"), {"X-Remove-Me: kept"});
  EXPECT_EQ(Count(echoed, "X-Isapi-Order"), 0);
  EXPECT_EQ(Find(echoed, "X-Remove-Me"), "kept");
  // Not in use anywhere: no worker loads the filters.
  EXPECT_EQ(CountLines("probe started"), 0);
}

TEST_F(NginxModuleTest, EachWorkerLoadsTheFiltersAndUnloadsThemAtExit) {
  WriteIisConfig(Registered({"probe", "high"}));
  NginxSettings settings;
  settings.workers = 3;
  StartNginx(settings);
  ASSERT_TRUE(WaitForLines("probe started", 3));
  ASSERT_TRUE(WaitForLines("high started", 3));
  Echo(nginx_->Url("/"));
  ASSERT_TRUE(nginx_->Stop());
  EXPECT_EQ(CountLines("probe stopped"), 3);
  EXPECT_EQ(CountLines("high stopped"), 3);
  // Each worker stopped what it started.
  for (const std::string& line : LifeLines()) {
    if (line.rfind("probe started ", 0) != 0) continue;
    const std::string pid = line.substr(sizeof("probe started ") - 1);
    EXPECT_EQ(CountLines("probe stopped " + pid), 1) << pid;
  }
}

TEST_F(NginxModuleTest, ReloadStartsWorkersWithFreshlyLoadedFilters) {
  WriteIisConfig(Registered({"probe"}));
  StartNginx();
  ASSERT_TRUE(WaitForLines("probe started", 1));
  EXPECT_EQ(Find(Echo(nginx_->Url("/")), "X-Isapi-Order"), "probe");

  WriteIisConfig(Registered({"probe", "high"}));
  std::string output;
  ASSERT_TRUE(nginx_->Reload(&output)) << output;
  ASSERT_TRUE(WaitForLines("high started", 1));
  ASSERT_TRUE(WaitForLines("probe stopped", 1));  // the old worker unloaded its filter
  EXPECT_EQ(Find(Echo(nginx_->Url("/")), "X-Isapi-Order"), "high,probe");
}

TEST_F(NginxModuleTest, NginxTestChecksTheModulesDirectives) {
  WriteIisConfig(Registered({"probe"}));
  NginxSettings settings;
  settings.upstreamPort = upstream_.Port();
  const struct {
    std::string http, server;
    int exitCode;
    const char* message;
  } cases[] = {
      {"", "", 0, "test is successful"},
      {"", "    isapi_filters off;\n", 0, "test is successful"},
      {"", "    isapi_filters perhaps;\n", 1, "invalid value \"perhaps\""},
      {"", "    isapi_filters_config /x;\n", 1,
       "\"isapi_filters_config\" directive is not allowed here"},
      {"  isapi_filters_config " + (dir_ / "none.config").string() + ";\n", "", 0,
       "isapi filters: cannot read"},
  };
  for (const auto& c : cases) {
    settings.http = c.http;
    settings.server = c.server;
    nginx_->Configure(settings);
    std::string output;
    EXPECT_EQ(nginx_->Test(&output), c.exitCode) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
}

TEST_F(NginxModuleTest, ConfigDirectiveNamesAnotherFileAndAMissingOneStillServes) {
  const std::filesystem::path other = dir_ / "other.config";
  std::ofstream(other) << Registered({"high"});
  WriteIisConfig(Registered({"probe"}));
  NginxSettings settings;
  settings.http = "  isapi_filters_config " + other.string() + ";\n";
  StartNginx(settings);
  EXPECT_EQ(Find(Echo(nginx_->Url("/")), "X-Isapi-Order"), "high");
  nginx_->Stop();

  settings.http = "  isapi_filters_config " + (dir_ / "none.config").string() + ";\n";
  StartNginx(settings);
  EXPECT_EQ(Count(Echo(nginx_->Url("/")), "X-Isapi-Order"), 0);
}

// isapi_filters at location level, and the one run per client request. The probe appends
// its name to X-Isapi-Order each time it runs; a location named by path sets the filters
// on or off and passes to the echo upstream, or redirects internally to one that does.
class NginxLocationTest : public NginxModuleTest {
 protected:
  void SetUp() override {
    NginxModuleTest::SetUp();
    WriteIisConfig(Registered({"probe"}));
    std::filesystem::create_directories(dir_ / "www/index");
    std::ofstream(dir_ / "www/index/page") << "not served: the index redirects to the upstream\n";
  }

  std::string Upstream() const {
    return "proxy_pass http://127.0.0.1:" + std::to_string(upstream_.Port()) + ";";
  }

  // The server's locations beside location / (which has the filters on).
  std::string Locations() const {
    const std::string pass = Upstream();
    std::string text;
    text += "    location /api/ { isapi_filters off; " + pass + " }\n";
    text += "    location /index/ { root " + (dir_ / "www").string() + "; index page; }\n";
    text += "    location = /index/page { " + pass + " }\n";
    text += "    location /try/ { try_files /no-such-file @app; }\n";
    text += "    location @app { " + pass + " }\n";
    text += "    location /static/ { isapi_filters off; try_files /no-such-file /app$uri; }\n";
    text += "    location /app/ { " + pass + " }\n";
    text += "    location /error/ { isapi_filters off; error_page 404 = /app/404; return 404; }\n";
    // Were the filters run for the subrequest, it would end with the 500 its path asks for.
    text += "    location /private/ { auth_request /test-action/probe=error; " + pass + " }\n";
    return text;
  }
};

TEST_F(NginxLocationTest, FiltersRunOnceInTheFirstLocationThatHasThemOn) {
  NginxSettings settings;
  settings.server = Locations();
  StartNginx(settings);
  const struct {
    const char* path;
    const char* order;  // "" when the filters did not run
    const char* what;
  } cases[] = {
      {"/", "probe", "on in the server"},
      {"/api/v1", "", "off in this location"},
      {"/index/", "probe", "the index module's internal redirect"},
      {"/try/x", "probe", "try_files to a named location"},
      {"/static/x", "probe", "off here, on where try_files redirects"},
      {"/error/x", "probe", "off here, on where error_page redirects"},
      {"/private/x", "probe", "not for the auth_request subrequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ": " + c.what);
    EXPECT_EQ(Find(Echo(nginx_->Url(c.path)), "X-Isapi-Order"), c.order);
  }
}

TEST_F(NginxLocationTest, ALocationSwitchesTheFiltersOnInAServerThatHasThemOff) {
  NginxSettings settings;
  settings.filters = false;
  settings.server =
      "    isapi_filters off;\n    location /on/ { isapi_filters on; " + Upstream() + " }\n";
  StartNginx(settings);
  EXPECT_EQ(Count(Echo(nginx_->Url("/")), "X-Isapi-Order"), 0);
  EXPECT_EQ(Find(Echo(nginx_->Url("/on/x")), "X-Isapi-Order"), "probe");
  // Only a location has them on: the workers still load the filters.
  EXPECT_EQ(CountLines("probe started"), 1);
}

// A location's own realip settings apply in the pre-access phase too: the filters run
// after them. (The server's, X-Forwarded-For, find no such header in these requests.)
TEST_F(NginxLocationTest, FiltersSeeTheAddressALocationsRealipSets) {
  NginxSettings settings;
  settings.server = "    location /realip/ { real_ip_header X-Real-IP; " + Upstream() + " }\n";
  StartNginx(settings);
  EXPECT_EQ(Find(Echo(nginx_->Url("/realip/x"), {"X-Real-IP: 81.2.69.160"}), "X-Isapi-Remote-Addr"),
            "81.2.69.160");
  EXPECT_EQ(Find(Echo(nginx_->Url("/x"), {"X-Real-IP: 81.2.69.160"}), "X-Isapi-Remote-Addr"),
            "127.0.0.1");
}

// The filters answer in the pre-access phase, after the location's rewrite directives.
TEST_F(NginxLocationTest, ALocationsFilterResponseComesAfterItsRewrites) {
  NginxSettings settings;
  settings.server = "    location /moved/ { rewrite ^/moved/(.*)$ /test-action/$1 last; }\n";
  StartNginx(settings);
  HttpResponse response;
  std::string error;
  ASSERT_TRUE(CurlClient::Get(nginx_->Url("/moved/probe=respond"), {}, &response, &error)) << error;
  EXPECT_EQ(response.statusLine, "HTTP/1.1 302 Redirect");
  EXPECT_EQ(response.Header("Location"), "/elsewhere?from=filter");
}

// The $isapi_ variables with the probe filter: what it wrote for the request, read in the
// rewrite phase (which runs it then), after the pre-access phase, in subrequests and in
// the log. Each location passes to the echo upstream unless it answers itself.
class NginxVariablesTest : public NginxModuleTest {
 protected:
  void SetUp() override {
    NginxModuleTest::SetUp();
    WriteIisConfig(Registered({"probe"}));
  }

  std::string Pass() const {
    return " proxy_pass http://127.0.0.1:" + std::to_string(upstream_.Port()) + "; }\n";
  }

  // The response to a GET of path with these request headers.
  HttpResponse Get(const std::string& path, const std::vector<std::string>& headers = {}) {
    HttpResponse response;
    std::string error;
    EXPECT_TRUE(CurlClient::Get(nginx_->Url(path), headers, &response, &error)) << error;
    return response;
  }
};

// The value the filter wrote for the header, never a client's header of the name; the
// same whether the read comes before the filter ran (set, which runs it then) or after.
TEST_F(NginxVariablesTest, AVariableIsTheFiltersValueAndNeverTheClients) {
  const struct {
    const char* variable;
    const char* value;
    const char* what;
  } cases[] = {
      {"x_isapi_order", "probe", "set by the filter"},
      {"x_isapi_remote_addr", "81.2.69.160", "made of the address realip set"},
      {"x_replace_me", "replaced", "the client's two replaced by the filter's one"},
      {"x_repeat", "c", "the client's, in two cases of the name, replaced"},
      {"x_isapi_fixed_case", "filter", "a constant value over the client's"},
      {"x_isapi_twice", "1, 2", "added twice"},
      {"x_isapi_set_twice", "2", "set twice"},
      {"x_isapi_added", "", "added, then removed by the filter"},
      {"x_remove_me", "", "the client's, removed by the filter"},
      {"x_kept", "", "the client's alone"},
      {"user_agent", "", "the client's alone"},
      {"x_absent", "", "nobody's"},
  };
  std::string early = "    location /early/ {", late = "    location /late/ {";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string n = std::to_string(i), var = std::string("$isapi_") + cases[i].variable;
    early += " set $v" + n + " " + var + "; proxy_set_header X-Seen-" + n + " \"[$v" + n + "]\";";
    late += " proxy_set_header X-Seen-" + n + " \"[" + var + "]\";";
  }
  NginxSettings settings;
  settings.server = early + Pass() + late + Pass();
  StartNginx(settings);
  std::vector<std::string> headers(std::begin(quovara_probe_request_headers),
                                   std::end(quovara_probe_request_headers));
  headers.push_back("X-Test-Remove: X-Isapi-Added");
  for (const char* path : {"/early/x", "/late/x"}) {
    SCOPED_TRACE(path);
    const auto echoed = Echo(nginx_->Url(path), headers);
    EXPECT_EQ(Find(echoed, "X-Isapi-Order"), "probe") << "the filter ran more than once";
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(Find(echoed, "X-Seen-" + std::to_string(i)),
                std::string("[") + cases[i].value + "]")
          << "$isapi_" << cases[i].variable << ": " << cases[i].what;
    }
  }
}

// A read before the pre-access phase runs the filter there and then, once, with the
// address realip has set by then; after an internal redirect the values stay. Where the
// filters are off for the location, a read is empty and runs nothing.
TEST_F(NginxVariablesTest, AReadBeforePreAccessRunsTheFiltersOnce) {
  NginxSettings settings;
  settings.server =
      "    location /if/ { if ($isapi_x_isapi_order = probe) { return 403; }" + Pass() +
      "    location /if-off/ { isapi_filters off;"
      " if ($isapi_x_isapi_order = probe) { return 403; }" +
      Pass() +
      "    location /set/ { set $o $isapi_x_isapi_order; proxy_set_header X-Seen \"[$o]\";" +
      Pass() +
      "    location /redirect/ { set $o $isapi_x_isapi_order; rewrite ^ /set/ last; }\n"
      "    location /realip/ { real_ip_header X-Real-IP;"
      " set $a $isapi_x_isapi_remote_addr; proxy_set_header X-Seen \"[$a]\";" +
      Pass() + "    location /return/ { return 200 \"[$isapi_x_isapi_order]\"; }\n";
  StartNginx(settings);
  const struct {
    const char* path;
    const char* status;
    const char* seen;   // X-Seen at the upstream, the body of /return/, or nullptr
    const char* order;  // X-Isapi-Order at the upstream (how often the filter ran), or
                        // nullptr where the upstream is not asked
    const char* what;
  } cases[] = {
      {"/if/x", "403", nullptr, nullptr, "the filter's value ends the request"},
      {"/if-off/x", "200", nullptr, "", "off here: empty, and the filter does not run"},
      {"/set/x", "200", "[probe]", "probe", "run by the read, not again"},
      {"/redirect/x", "200", "[probe]", "probe", "run before the internal redirect"},
      {"/realip/x", "200", "[127.0.0.1]", "probe", "a location's realip comes at pre-access"},
      {"/return/x", "200", "[probe]", nullptr, "return's text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ": " + c.what);
    const HttpResponse response = Get(c.path, {"X-Real-IP: 81.2.69.160"});
    EXPECT_EQ(response.statusLine.substr(9, 3), c.status) << response.statusLine;
    if (c.order == nullptr) {
      if (c.seen != nullptr) {
        EXPECT_EQ(response.body, c.seen);
      }
      continue;
    }
    const auto echoed = EchoedHeaders(response);
    EXPECT_EQ(Find(echoed, "X-Isapi-Order"), c.order);
    EXPECT_EQ(Find(echoed, "X-Seen"), c.seen != nullptr ? c.seen : "");
    // The filter saw the connection's address, realip's X-Forwarded-For finding none.
    if (c.order[0] != '\0') {
      EXPECT_EQ(Find(echoed, "X-Isapi-Remote-Addr"), "127.0.0.1");
    }
  }
}

// How a run asked for by a read ended is carried out when the request reaches the
// pre-access phase, in the location it has reached by then; what the rewrite module
// answers before that phase goes out alone, nothing of the filter's response with it.
TEST_F(NginxVariablesTest, HowAnEarlyRunEndedIsCarriedOutAtPreAccess) {
  NginxSettings settings;
  settings.server =
      "    location /if/ { if ($isapi_x_isapi_order = probe) { return 403; }" + Pass() +
      "    location /set/ { set $o $isapi_x_isapi_order;" + Pass() +
      "    location /then-off/ { set $o $isapi_x_isapi_order; rewrite ^ /off/ last; }\n"
      "    location /off/ { isapi_filters off;" +
      Pass();
  StartNginx(settings);
  const struct {
    const char* path;
    const char* action;
    const char* statusLine;
    bool filtersResponse;
  } cases[] = {
      {"/set/x", "respond", "HTTP/1.1 302 Redirect", true},
      {"/then-off/x", "respond", "HTTP/1.1 302 Redirect", true},
      {"/set/x", "error", "HTTP/1.1 500 Internal Server Error", false},
      {"/if/x", "respond", "HTTP/1.1 403 Forbidden", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.action);
    const HttpResponse response = Get(c.path, {std::string("X-Test-Action: probe=") + c.action});
    EXPECT_EQ(response.statusLine, c.statusLine);
    EXPECT_EQ(response.Header("Location"), c.filtersResponse ? "/elsewhere?from=filter" : "");
    EXPECT_EQ(response.Count("X-Isapi-Extra"), c.filtersResponse ? 1 : 0);
  }
}

// A subrequest reads its main request's values and never runs the filters itself: an
// auth_request subrequest allows only what the filter marked, and an SSI page shows
// the value in its own echo and in an included subrequest's.
TEST_F(NginxVariablesTest, SubrequestsReadTheMainRequestsValues) {
  std::filesystem::create_directories(dir_ / "www/ssi");
  std::ofstream(dir_ / "www/ssi/page")
      << "[<!--# echo var=\"isapi_x_isapi_order\" default=\"\" -->]"
         "[<!--# include virtual=\"/sub/\" -->]";
  NginxSettings settings;
  settings.server =
      "    location /private/ { auth_request /auth;" + Pass() +
      "    location /private-off/ { isapi_filters off; auth_request /auth;" + Pass() +
      "    location = /auth { if ($isapi_x_isapi_order != probe) { return 403; } return 204; }\n"
      "    location /ssi/ { ssi on; ssi_types *; root " +
      (dir_ / "www").string() +
      "; }\n"
      "    location /sub/ { return 200 \"$isapi_x_isapi_order\"; }\n";
  StartNginx(settings);

  const HttpResponse allowed = Get("/private/x");
  EXPECT_EQ(allowed.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Find(EchoedHeaders(allowed), "X-Isapi-Order"), "probe");
  // The main request has the filters off: the subrequest finds nothing and runs nothing.
  EXPECT_EQ(Get("/private-off/x").statusLine, "HTTP/1.1 403 Forbidden");

  const HttpResponse page = Get("/ssi/page");
  EXPECT_EQ(page.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(page.body, "[probe][probe]");
}

// A read by name alone while the request goes on (SSI's echo), in a configuration that
// names no $isapi_ variable anywhere, finds the filter's value as a named variable does.
TEST_F(NginxVariablesTest, AReadByNameAloneFindsTheFiltersValue) {
  std::filesystem::create_directories(dir_ / "www/ssi");
  std::ofstream(dir_ / "www/ssi/page")
      << "[<!--# echo var=\"isapi_x_isapi_order\" default=\"\" -->]";
  NginxSettings settings;
  settings.server =
      "    location /ssi/ { ssi on; ssi_types *; root " + (dir_ / "www").string() + "; }\n";
  StartNginx(settings);

  const HttpResponse page = Get("/ssi/page");
  EXPECT_EQ(page.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(page.body, "[probe]");
}

// A log line shows what the filter left for the request, also where the request read
// the variable before the filter ran in a later location; in the log phase a read runs
// nothing, so a request answered before the pre-access phase logs no value.
TEST_F(NginxVariablesTest, ALogLineShowsWhatTheFiltersLeftAndRunsNothing) {
  const std::filesystem::path log = dir_ / "access.log";
  NginxSettings settings;
  settings.http = "  log_format isapi '$request_uri [$isapi_x_isapi_order] [$isapi_x_kept]';\n";
  settings.server = "    access_log " + log.string() +
                    " isapi;\n"
                    "    location /off/ { isapi_filters off;" +
                    Pass() +
                    "    location /off-read/ { isapi_filters off; set $o $isapi_x_isapi_order;"
                    " rewrite ^/off-read/(.*)$ /$1 last; }\n"
                    "    location /answered/ { return 200 answered; }\n";
  StartNginx(settings);
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"/x", "/x [probe] [-]"},
      {"/off/x", "/off/x [-] [-]"},
      {"/off-read/x", "/off-read/x [probe] [-]"},
      {"/answered/x", "/answered/x [-] [-]"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(Get(c.path, {"X-Kept: forged"}).statusLine.substr(9, 3), "200") << c.path;
    expected.push_back(c.line);
  }
  // nginx writes a request's line once it has answered: wait for the last.
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    lines.clear();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  } while (lines.size() < expected.size() && std::chrono::steady_clock::now() < deadline &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(20)), true));
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace quovara::testing
