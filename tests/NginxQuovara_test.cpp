// End-to-end tests of the main job: QuovaraFilter.so registered by IISEditor, loaded by
// the nginx module into every worker of a real nginx, in front of the echo upstream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "config/QuovaraKey.h"
#include "filter/HeaderFields.h"
#include "filter/testing/FilterSandbox.h"
#include "geodb/GeoDatabaseWriter.h"
#include "iis/IISEditor.h"
#include "platform/AsciiText.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"
#include "tests/CurlClient.h"
#include "tests/EchoUpstream.h"
#include "tests/NginxServer.h"

namespace quovara::testing {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Sends real HTTP requests through nginx and judges the filter by the headers the upstream echoes
// back, by the sandbox's log and by nginx's error log. SetUp prepares everything but leaves nginx
// stopped, so a test may first change config_, the registration or the database. StartNginx then
// writes config_ to the sandbox and launches nginx, whose workers read it as they load the filter;
// a later change needs a restart or a reload. Tests that count stop messages stop nginx before
// they read the log.
class SilentMessages : public MessageSink {
 public:
  Answer Show(const std::string&, const std::string&, Buttons, Icon) override {
    // A question put during the installation is answered with no, so Install needs nobody at the
    // screen.
    return Answer::kNo;
  }
};

// An applicationHost.config as a fresh IIS 7 has it: empty filter and restriction lists.
constexpr const char* kEmptyApplicationHost =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n"
    "    <system.webServer>\n        <isapiFilters>\n        </isapiFilters>\n"
    "        <security>\n            <isapiCgiRestriction notListedIsapisAllowed=\"false\">\n"
    "            </isapiCgiRestriction>\n        </security>\n    </system.webServer>\n"
    "</configuration>\n";

// Counts by exact case and counts duplicates separately: "x-country-short" does not match the
// prefix "X-Country-", and two equal names give 2.
int CountPrefix(const Pairs& pairs, const std::string& prefix) {
  int n = 0;
  // Searching backwards from position 0 can match only at the start of the name; the comparison
  // then adds 0 or 1.
  for (const auto& pair : pairs) n += pair.first.rfind(prefix, 0) == 0;
  return n;
}

class NginxQuovaraTest : public ::testing::Test {
 protected:
  // A fatal failure here, or in Register when called from here, makes gtest skip the test body, so
  // tests can rely on a running upstream and a registered filter.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(upstream_.Start(&error)) << error;
    // Passing the sandbox's root replaces the default root below nginx's own folder. nginx then
    // gets, as QUOVARA_ROOT, the same root that the sandbox uses.
    nginx_ = std::make_unique<NginxServer>(sandbox_.Path("nginx"), sandbox_.Root());
    database_ = sandbox_.WriteSampleDatabase();
    ASSERT_FALSE(database_.empty());
    // FilterLibrary names the library file, while Register wants the folder that holds it.
    Register(std::filesystem::path(FilterSandbox::FilterLibrary()).parent_path().string());
    config_.ipdb = database_;
    config_.logging = sandbox_.LogFolder();
    config_.domain = {{"localhost", "localhost"}};
    config_.mimeType = {{"HTML page", ".html"}, {"ASP page", ".asp"}};
  }

  // Registers the filter in the library folder `folder` as the control panel does.
  void Register(const std::string& folder) {
    const std::string file =
        MachinePaths::SystemFolder() + "/inetsrv/config/ApplicationHost.config";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << kEmptyApplicationHost;
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, folder), 0);
    SilentMessages messages;
    IISEditor editor(messages);
    ASSERT_TRUE(editor.Install(/*iis7=*/true, /*x64=*/false).ok());
  }

  // server: more directives for the server block.
  void StartNginx(int workers = 1, const std::string& server = "") {
    ASSERT_TRUE(sandbox_.Configure(config_));
    NginxSettings settings;
    settings.workers = workers;
    settings.server = server;
    settings.upstreamPort = upstream_.Port();
    nginx_->Configure(settings);
    std::string error;
    ASSERT_TRUE(nginx_->Start(&error)) << error;
  }

  // The headers given, with "Host: localhost:PORT" in front unless they name a host.
  std::vector<std::string> WithHost(std::vector<std::string> headers) const {
    // A header that names a host wins and the list is returned as it came. The match is on the
    // exact spelling "Host:".
    for (const std::string& h : headers) {
      if (h.rfind("Host:", 0) == 0) return headers;
    }
    headers.insert(headers.begin(), "Host: " + Host());
    return headers;
  }

  // The request headers the upstream received for a GET of url.
  Pairs Echo(const std::string& url, const std::vector<std::string>& headers = {}) {
    // Suits only requests that the upstream answers with 200; the redirect tests call CurlClient
    // directly. EXPECT is used because gtest's ASSERT macros cannot stand in a function that
    // returns a value.
    HttpResponse response;
    std::string error;
    EXPECT_TRUE(CurlClient::Get(url, WithHost(headers), &response, &error)) << error;
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK") << response.body;
    return EchoedHeaders(response);
  }

  // The port is 0 until nginx_->Configure has run, so a test that needs this text before
  // StartNginx calls Configure itself.
  std::string Host() const { return "localhost:" + std::to_string(nginx_->Port()); }

  // Reloads nginx and waits until its one worker has been replaced: the old worker unloads
  // the filter, the new one loads it and reads the configuration file anew. Until the old
  // worker has gone, it may still take a connection with the old settings.
  void ReloadWorker() {
    const char* const started = "# Quovara ISAPI Filter (Version 6.0) started.";
    const char* const stopped = "# Quovara ISAPI Filter stopped.";
    const int starts = CountMessages(started) + 1, stops = CountMessages(stopped) + 1;
    std::string output;
    ASSERT_TRUE(nginx_->Reload(&output)) << output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while ((CountMessages(started) < starts || CountMessages(stopped) < stops) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(CountMessages(started), starts);
    ASSERT_EQ(CountMessages(stopped), stops);
  }

  // An IPv6 database of Japan at 2001:db8::/32 (JP, Japan, Tokyo), and with `loopback` ZZ
  // at ::1; its path, or empty when it could not be written.
  std::string WriteIPv6Database(bool loopback) const {
    GeoDatabaseWriter writer(24, /*ipv6=*/true);
    GeoRangeValues local;
    local.countryShort = "ZZ";
    local.countryLong = "Loopback";
    GeoRangeValues jp;
    jp.countryShort = "JP";
    jp.countryLong = "Japan";
    jp.city = "Tokyo";
    if (loopback && writer.AddRange(UInt128{0, 1}, UInt128{0, 1}, local) != GeoWriteStatus::kOk)
      return "";
    if (writer.AddRange(UInt128{0x20010db800000000ull, 0}, UInt128{0x20010db8ffffffffull, ~0ull},
                        jp) != GeoWriteStatus::kOk)
      return "";
    const std::string path = sandbox_.Path("ipv6.bin");
    return writer.Write(path).ok() ? path : "";
  }

  // Compares whole messages, not parts of them, and adds up the lines of all workers, since they
  // share one log.
  int CountMessages(const std::string& message) const {
    int n = 0;
    for (const std::string& m : sandbox_.LogMessages()) n += m == message;
    return n;
  }

  // Members are destroyed in reverse order, so nginx_ stops before the upstream it proxies to and
  // before the sandbox folder it runs in.
  FilterSandbox sandbox_;
  EchoUpstream upstream_;
  std::unique_ptr<NginxServer> nginx_;
  std::string database_;
  FilterConfig config_;
};

TEST_F(NginxQuovaraTest, UpstreamReceivesTheVisitorsCountryForIpv4Clients) {
  StartNginx();
  // A field whose text is empty is set as an empty value, which removes the header:
  // those records carry only their country and the three numbers.
  const struct {
    const char* visitor;
    int headers;
    const char* country;
    const char* name;
    const char* city;
    const char* latitude;
  } cases[] = {
      {"1.0.0.7", 20, "US", "UNITED STATES", "MOUNTAIN VIEW", "37.39"},
      {"4.0.0.1", 5, "GB", "UNITED KINGDOM", "", "0.00"},
      {"2.0.0.1", 5, "--", "-", "", "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.visitor);
    // curl connects from loopback; the generated configuration lets X-Forwarded-For replace that
    // address, so one machine can play every visitor.
    Pairs echoed = Echo(nginx_->Url("/index.html"), {std::string("X-Forwarded-For: ") + c.visitor});
    EXPECT_EQ(CountPrefix(echoed, "X-Country-"), c.headers);
    EXPECT_EQ(Find(echoed, "X-Country-Short"), c.country);
    EXPECT_EQ(Find(echoed, "X-Country-Long"), c.name);
    EXPECT_EQ(Find(echoed, "X-Country-City"), c.city);
    EXPECT_EQ(Find(echoed, "X-Country-Latitude"), c.latitude);
  }
}

TEST_F(NginxQuovaraTest, UpstreamReceivesTheVisitorsCountryForIpv6Clients) {
  config_.ipdb = WriteIPv6Database(/*loopback=*/false);
  ASSERT_FALSE(config_.ipdb->empty());
  StartNginx();

  Pairs forwarded = Echo(nginx_->Url("/"), {"X-Forwarded-For: 2001:db8::7"});
  EXPECT_EQ(Find(forwarded, "X-Country-Short"), "JP");
  EXPECT_EQ(Find(forwarded, "X-Country-City"), "TOKYO");

  // ::1 itself is in no range of the file: no header.
  EXPECT_EQ(CountPrefix(Echo(nginx_->Url6("/")), "X-Country-"), 0);
}

// With IPDB6 one server serves both families: IPv6 clients (over an IPv6 connection or
// forwarded) from the IPv6 database, IPv4 ones, the IPv4-mapped form too, from IPDB.
TEST_F(NginxQuovaraTest, OneServerServesIPv4AndIPv6ClientsFromTheirOwnDatabases) {
  config_.ipdb6 = WriteIPv6Database(/*loopback=*/true);
  ASSERT_FALSE(config_.ipdb6->empty());
  StartNginx();

  const struct {
    const char* what;
    bool overIPv6;
    const char* forwardedFor;  // nullptr: the connection's own address
    const char* country;
    const char* city;
  } cases[] = {
      {"IPv6 connection", true, nullptr, "ZZ", ""},
      {"forwarded IPv6 client", false, "2001:db8::7", "JP", "TOKYO"},
      {"IPv4 client", false, "1.0.0.7", "US", "MOUNTAIN VIEW"},
      {"IPv4-mapped client", true, "::ffff:4.0.0.1", "GB", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> headers;
    if (c.forwardedFor != nullptr)
      headers.push_back(std::string("X-Forwarded-For: ") + c.forwardedFor);
    Pairs echoed = Echo(c.overIPv6 ? nginx_->Url6("/") : nginx_->Url("/"), headers);
    EXPECT_EQ(Find(echoed, "X-Country-Short"), c.country);
    EXPECT_EQ(Find(echoed, "X-Country-City"), c.city);
  }
  ASSERT_TRUE(nginx_->Stop());
  EXPECT_EQ(CountMessages("# Quovara database loaded."), 1);
  EXPECT_EQ(CountMessages("# Quovara IPv6 database loaded."), 1);
}

// A MIMEType entry "*" admits the pages an application routes without an extension;
// without it they get nothing, as before.
TEST_F(NginxQuovaraTest, AStarEntryServesPagesWithoutAnExtension) {
  const struct {
    const char* what;
    KeyValues mimeType;
    int headers;  // for each page
  } cases[] = {
      {"extensions only", {{"HTML page", ".html"}}, 0},
      {"with a star entry", {{"HTML page", ".html"}, {"every page", "*"}}, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    config_.mimeType = c.mimeType;
    StartNginx();
    for (const char* page : {"/api/users", "/shop/", "/picture.gif?size=2"}) {
      SCOPED_TRACE(page);
      Pairs echoed = Echo(nginx_->Url(page), {"X-Forwarded-For: 1.0.0.7"});
      EXPECT_EQ(CountPrefix(echoed, "X-Country-"), c.headers);
    }
    nginx_->Stop();
  }
}

// UpperCaseValues "0": the application receives the values as the database stores them.
TEST_F(NginxQuovaraTest, ValuesAsStoredWithUpperCaseValuesZero) {
  config_.upperCaseValues = "0";
  StartNginx();
  Pairs echoed = Echo(nginx_->Url("/index.html"), {"X-Forwarded-For: 1.0.0.7"});
  EXPECT_EQ(Find(echoed, "X-Country-Long"), "United States");
  EXPECT_EQ(Find(echoed, "X-Country-City"), "Mountain View");
  EXPECT_EQ(Find(echoed, "X-Country-Domain"), "google.com");
  EXPECT_EQ(Find(Echo(nginx_->Url("/index.html"), {"X-Forwarded-For: 7.0.0.1"}), "X-Country-Short"),
            "de");
}

TEST_F(NginxQuovaraTest, ClientSentCountryHeadersAreReplaced) {
  StartNginx();
  // The client forges the short name twice, in different case, and the city once.
  Pairs echoed = Echo(nginx_->Url("/"), {"X-Forwarded-For: 1.0.0.7", "X-Country-Short: XX",
                                         "X-Country-City: Nowhere", "x-country-short: YY"});
  // The count is needed beside the value: Find yields a single value, so a forged copy next to the
  // filter's own header could go unnoticed.
  EXPECT_EQ(Count(echoed, "X-Country-Short"), 1);
  EXPECT_EQ(Find(echoed, "X-Country-Short"), "US");
  EXPECT_EQ(Count(echoed, "X-Country-City"), 1);
  EXPECT_EQ(Find(echoed, "X-Country-City"), "MOUNTAIN VIEW");
}

TEST_F(NginxQuovaraTest, RequestsThatTheFilterDoesNotServeLoseOnlyTheClientsCountryHeaders) {
  const struct {
    const char* what;
    bool noDatabase;
    const char* host;  // nullptr: the server's own
    const char* path;
  } cases[] = {
      {"domain not served", false, "www.other.org", "/index.html"},
      {"page refused", false, nullptr, "/picture.gif"},
      {"no database", true, nullptr, "/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned in both cases, because config_ outlives the round and would otherwise carry the
    // missing database into a later one.
    config_.ipdb = c.noDatabase ? sandbox_.Path("missing.bin") : database_;
    StartNginx();
    std::vector<std::string> headers = {"X-Forwarded-For: 1.0.0.7", "X-Country-Short: XX",
                                        "X-Other: kept"};
    // With a Host header in the list, WithHost adds none of its own.
    if (c.host != nullptr) headers.push_back(std::string("Host: ") + c.host);
    Pairs echoed = Echo(nginx_->Url(c.path), headers);
    EXPECT_EQ(CountPrefix(echoed, "X-Country-"), 0);
    // Shows that the removal is limited to the country headers and does not drop other headers of
    // the client.
    EXPECT_EQ(Find(echoed, "X-Other"), "kept");
    // The next round starts a new nginx on the same port, so this one has to release it first.
    nginx_->Stop();
  }
}

TEST_F(NginxQuovaraTest, RedirectHasItsExactStatusLineAndLocationAndKeepsTheConnection) {
  // StartNginx configures again later but keeps a port already chosen, so the rule below still
  // fits.
  nginx_->Configure({});  // picks the port the rule names
  config_.redirection = "1";
  // The rule is written for "gb" while the visitor's header further down reads "UK": the rule has
  // to match a visitor reported under either code.
  config_.country = {{"gb@" + Host() + "/index.html", "http://www.example.co.uk/welcome"}};
  StartNginx();

  std::vector<HttpResponse> responses;
  std::string error;
  // Both URLs go into one curl call, since only then can the second request reuse the connection
  // of the first. "/Index.html" also differs in case from the rule's "/index.html" and must still
  // match.
  ASSERT_TRUE(CurlClient::Get({nginx_->Url("/Index.html?lang=en&x=1"), nginx_->Url("/next.html")},
                              WithHost({"X-Forwarded-For: 5.0.0.9"}), &responses, &error))
      << error;
  const HttpResponse& redirect = responses[0];
  EXPECT_EQ(redirect.statusLine, "HTTP/1.1 302 Redirect");
  // The query string is carried over: the rule's target is followed by "?lang=en&x=1" from the
  // request.
  EXPECT_EQ(redirect.Header("Location"), "http://www.example.co.uk/welcome?lang=en&x=1");
  EXPECT_EQ(redirect.Count("Location"), 1);
  EXPECT_EQ(redirect.body, "");

  const HttpResponse& next = responses[1];
  EXPECT_EQ(next.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(next.newConnections, 0) << "the connection was not kept open";
  // The rule names another page, so the same visitor passes to the upstream here and gets the
  // country header.
  EXPECT_EQ(Find(EchoedHeaders(next), "X-Country-Short"), "UK");

  // Visitors of other countries reach the application.
  EXPECT_EQ(Find(Echo(nginx_->Url("/index.html"), {"X-Forwarded-For: 1.0.0.7"}), "X-Country-Short"),
            "US");
  ASSERT_TRUE(nginx_->Stop());
  // Three requests were sent and one was redirected, so each of these messages must appear exactly
  // once.
  EXPECT_EQ(CountMessages("Starting redirection..."), 1);
  EXPECT_EQ(CountMessages("IP Address : 5.0.0.9 (United Kingdom)"), 1);
  EXPECT_EQ(CountMessages("Redirection completed."), 1);
}

TEST_F(NginxQuovaraTest, EveryWorkerLogsItsStartAndItsStop) {
  StartNginx(/*workers=*/3);
  // A single request reaches a single worker. The counts of 3 below therefore show that loading
  // happens when a worker starts, not at its first request.
  Echo(nginx_->Url("/index.html"), {"X-Forwarded-For: 1.0.0.7"});
  // The stop messages are written as the workers exit, so the log is read after nginx has gone.
  ASSERT_TRUE(nginx_->Stop());
  EXPECT_EQ(CountMessages("# Quovara database loaded."), 3);
  EXPECT_EQ(CountMessages("# Quovara ISAPI Filter (Version 6.0) started."), 3);
  EXPECT_EQ(CountMessages("# Quovara ISAPI Filter stopped."), 3);
}

TEST_F(NginxQuovaraTest, ReloadedWorkersReadTheConfigurationAnew) {
  StartNginx();
  EXPECT_EQ(Find(Echo(nginx_->Url("/index.html"), {"X-Forwarded-For: 1.0.0.7"}), "X-Country-Short"),
            "US");

  config_.domain = {{"other", "www.other.org"}};
  ASSERT_TRUE(sandbox_.Configure(config_));
  ASSERT_NO_FATAL_FAILURE(ReloadWorker());
  Pairs echoed;
  for (int i = 0; i < 50; ++i) {  // until the new worker takes the connection
    echoed = Echo(nginx_->Url("/index.html"), {"X-Forwarded-For: 1.0.0.7"});
    if (CountPrefix(echoed, "X-Country-") == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(CountPrefix(echoed, "X-Country-"), 0);
  EXPECT_EQ(
      Find(Echo(nginx_->Url("/index.html"), {"Host: www.other.org", "X-Forwarded-For: 1.0.0.7"}),
           "X-Country-Short"),
      "US");
}

TEST_F(NginxQuovaraTest, SeveralWorkersWriteOneLogOfWholeLines) {
  config_.logInfo = "true";
  StartNginx(/*workers=*/4);
  const int requests = 3000;
  {
    // The inner block closes the stream, so the whole list is on disk before curl reads it.
    std::ofstream urls(sandbox_.Path("urls.txt"));
    for (int i = 0; i < requests; ++i) {
      // Every URL is paired with its own output line, which keeps 3000 response bodies out of the
      // captured output.
      urls << "url = \"" << nginx_->Url("/page" + std::to_string(i) + ".html") << "\"\n"
           << "output = \"/dev/null\"\n";
    }
  }
  std::string output;
  // Up to 48 transfers run at once, so that several workers write to the log at the same moment.
  // Run takes raw arguments and bypasses WithHost, so the Host header is given here.
  ASSERT_EQ(
      CurlClient::Run({"--parallel", "--parallel-max", "48", "--header", "X-Forwarded-For: 1.0.0.7",
                       "--header", "Host: " + Host(), "--config", sandbox_.Path("urls.txt")},
                      &output),
      0)
      << output;
  ASSERT_TRUE(nginx_->Stop());

  // Every line is "[timestamp] message", or the empty line after a message that ends
  // in a line feed; a line cut by another worker's write breaks the pattern.
  const std::regex whole(R"(^(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] [^\[]*)?$)");
  int received = 0;
  for (const std::string& line : sandbox_.LogLines()) {
    // The message part may hold no further "[", so two records run together as "[time] a[time] b"
    // fail too. ASSERT stops at the first broken line.
    ASSERT_TRUE(std::regex_match(line, whole)) << "broken line: " << line;
    received += line.find("] L 98 ----------------------------------> Recieved Request!") !=
                std::string::npos;
  }
  // Equality catches both a lost line and a doubled one.
  EXPECT_EQ(received, requests);
  EXPECT_EQ(CountMessages("# Quovara ISAPI Filter stopped."), 4);
}

// A server of its own for each setting of ignore_invalid_headers and
// underscores_in_headers, on two ports: HTTP/1.1, and HTTP/2 without TLS (h2c). A name
// with '_' is dropped (nginx's default), kept (underscores_in_headers on), or kept as an
// invalid name (ignore_invalid_headers off alone), whose '_' nginx's HTTP/1 parser
// leaves out of the name's hash but not out of the name.
struct UnderscoreServer {
  const char* what;
  bool ignoreInvalid;
  bool underscores;
  int http1Port = 0;
  int http2Port = 0;
};

std::string ServerBlock(const UnderscoreServer& s, int upstreamPort, int fastCgiPort) {
  auto flag = [](bool on) { return on ? "on" : "off"; };
  return "  server {\n    listen 127.0.0.1:" + std::to_string(s.http1Port) +
         ";\n    listen 127.0.0.1:" + std::to_string(s.http2Port) +
         " http2;\n    server_name localhost;\n    ignore_invalid_headers " +
         flag(s.ignoreInvalid) + ";\n    underscores_in_headers " + flag(s.underscores) +
         ";\n    location / {\n      proxy_pass http://127.0.0.1:" + std::to_string(upstreamPort) +
         ";\n      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n    }\n"
         "    location /cgi/ { fastcgi_pass 127.0.0.1:" +
         std::to_string(fastCgiPort) + "; }\n  }\n";
}

// The name a CGI or FastCGI application reads a request header under (HTTP_X_COUNTRY_SHORT
// for X_Country-short).
std::string CgiName(const std::string& name) {
  std::string cgi = "HTTP_" + name;
  for (char& c : cgi) c = c == '-' ? '_' : ascii::ToUpper(c);
  return cgi;
}

// Every spelling of the 20 names that an application reads as the filter's, "Name: XX":
// '-' or '_' at each separator, 108 names, in turn as the filter writes them, in lower
// case and in capitals.
std::vector<std::string> EverySpelling() {
  std::vector<std::string> headers;
  for (const HeaderField& field : kHeaderFields) {
    const std::string own(field.name, std::strlen(field.name) - 1);
    const auto separators = std::count(own.begin(), own.end(), '-');
    for (unsigned mix = 0; mix < (1u << separators); ++mix) {
      std::string name = own;
      unsigned bit = 0;
      const size_t turn = headers.size() % 3;
      for (char& c : name) {
        if (c == '-' && (mix >> bit++ & 1) != 0) c = '_';
        if (turn != 0) c = turn == 1 ? ascii::ToLower(c) : ascii::ToUpper(c);
      }
      headers.push_back(name + ": XX");
    }
  }
  return headers;
}

// What an application saw of the 20 names, by the names it reads (fastCgi: HTTP_ ones):
// the filter's own headers once each with its values (set), or none, and nothing of the
// client's; names that only look alike pass.
void ExpectOnlyTheFiltersOwn(const Pairs& seen, bool fastCgi, bool set) {
  for (const HeaderField& field : kHeaderFields) {
    const std::string own(field.name, std::strlen(field.name) - 1);
    int count = 0;
    for (const auto& [name, value] : seen) {
      if ((fastCgi ? name : CgiName(name)) != CgiName(own)) continue;
      ++count;
      EXPECT_NE(value, "XX") << name;
      if (!fastCgi) {
        EXPECT_TRUE(ascii::EqualNoCase(name, own)) << name << ": " << value;
      }
    }
    EXPECT_EQ(count, set ? 1 : 0) << own;
  }
  EXPECT_EQ(Find(seen, fastCgi ? "HTTP_X_COUNTRY_SHORT" : "X-Country-Short"), set ? "US" : "");
  EXPECT_EQ(Find(seen, fastCgi ? "HTTP_X_COUNTRY_FOO" : "X-Country-Foo"), "kept");
}

// A client's own X-Country- headers, in every spelling an application reads as the
// filter's, reach neither a proxied application nor a FastCGI one, whatever path the
// request takes through the filter, however the server treats names with '_' and over
// either protocol. FastCGI passes X-Country-Short and X_Country_Short both as
// HTTP_X_COUNTRY_SHORT, where the last would win. A few spellings the filter finds in
// ALL_RAW; all 108 are more than it notes, and it asks for each by name.
TEST_F(NginxQuovaraTest, ClientsCountryHeadersInAnySpellingNeverReachTheApplication) {
  EchoUpstream fastCgi(/*fastCgi=*/true);
  std::string error;
  ASSERT_TRUE(fastCgi.Start(&error)) << error;
  UnderscoreServer servers[] = {
      {"names with '_' dropped", true, false},
      {"underscores_in_headers on", true, true},
      {"ignore_invalid_headers off", false, false},
      {"ignore_invalid_headers off, underscores_in_headers on", false, true}};
  nginx_->Configure({});  // picks the main server's port, which the others must not take
  NginxSettings settings;
  settings.upstreamPort = upstream_.Port();
  std::set<int> ports = {nginx_->Port()};
  for (UnderscoreServer& s : servers) {
    for (int* port : {&s.http1Port, &s.http2Port}) {
      do *port = NginxServer::FreePort();
      while (!ports.insert(*port).second);
    }
    settings.http += ServerBlock(s, upstream_.Port(), fastCgi.Port());
  }
  ASSERT_TRUE(sandbox_.Configure(config_));
  nginx_->Configure(settings);
  ASSERT_TRUE(nginx_->Start(&error)) << error;

  const struct {
    const char* what;
    std::vector<std::string> headers;
  } clients[] = {
      {"a few spellings",
       {"X-Country-Short: XX", "X_Country_Short: XX", "x-country_short: XX", "X_Country-City: XX",
        "X-Country-IDD_Code: XX", "X_COUNTRY_USAGE_TYPE: XX", "x-country-mcc: XX"}},
      {"all 108 spellings", EverySpelling()},
  };
  const struct {
    const char* what;
    bool noDatabase;
    const char* visitor;
    const char* host;
    bool processed;  // the filter sets its headers for index.html
  } paths[] = {
      {"processed", false, "1.0.0.7", "localhost", true},
      {"domain not served", false, "1.0.0.7", "www.other.org", false},
      {"address in no range", false, "8.8.8.8", "localhost", false},
      {"no database", true, "1.0.0.7", "localhost", false},
  };
  // curl 7.88 fails a second request on an h2c connection opened with prior knowledge:
  // over HTTP/2 each request names a host of its own, which curl connects to 127.0.0.1.
  const struct {
    const char* what;
    bool http2;
    std::vector<std::string> options;
  } protocols[] = {{"HTTP/1.1", false, {}},
                   {"HTTP/2", true, {"--http2-prior-knowledge", "--connect-to", "::127.0.0.1:"}}};
  for (const auto& path : paths) {
    SCOPED_TRACE(path.what);
    if (path.noDatabase) {
      config_.ipdb = sandbox_.Path("missing.bin");
      ASSERT_TRUE(sandbox_.Configure(config_));
      ASSERT_NO_FATAL_FAILURE(ReloadWorker());
    }
    for (const auto& client : clients) {
      SCOPED_TRACE(client.what);
      std::vector<std::string> headers = client.headers;
      headers.insert(headers.end(), {"X-Country-Foo: kept", "Host: " + std::string(path.host),
                                     "X-Forwarded-For: " + std::string(path.visitor)});
      for (const auto& protocol : protocols) {
        SCOPED_TRACE(protocol.what);
        // One request for each server, page (handled or refused by its extension) and
        // application, over one curl run.
        std::vector<std::string> urls;
        for (const UnderscoreServer& s : servers) {
          for (const char* page :
               {"/index.html", "/picture.gif", "/cgi/index.html", "/cgi/picture.gif"}) {
            urls.push_back(protocol.http2
                               ? "http://request" + std::to_string(urls.size()) +
                                     ".test:" + std::to_string(s.http2Port) + page
                               : "http://127.0.0.1:" + std::to_string(s.http1Port) + page);
          }
        }
        std::vector<HttpResponse> responses;
        ASSERT_TRUE(CurlClient::Get(urls, headers, &responses, &error, protocol.options)) << error;
        for (size_t i = 0; i < urls.size(); ++i) {
          SCOPED_TRACE(std::string(servers[i / 4].what) + ": " + urls[i]);
          const bool cgi = urls[i].find("/cgi/") != std::string::npos;
          const bool handled = urls[i].find("index.html") != std::string::npos;
          EXPECT_EQ(responses[i].statusLine.substr(responses[i].statusLine.find(' ') + 1, 3), "200")
              << responses[i].statusLine << "\n"
              << responses[i].body;
          ExpectOnlyTheFiltersOwn(EchoedHeaders(responses[i]), cgi, path.processed && handled);
        }
      }
    }
  }
}

// On the redirect path the filter removes a client's headers after it has answered: the
// answer stands and the connection serves the next request.
TEST_F(NginxQuovaraTest, ClientsCountryHeadersAreRemovedAfterARedirect) {
  nginx_->Configure({});  // picks the port the rule names
  config_.redirection = "1";
  // With this setting the filter adds no country headers, so any that reached the upstream would
  // be the client's. The other redirect test leaves it unset and does get "UK" on its second
  // request.
  config_.isServerVar = "0";
  config_.country = {{"gb@" + Host() + "/index.html", "http://www.example.co.uk/welcome"}};
  StartNginx();
  std::vector<HttpResponse> responses;
  std::string error;
  // The forged header goes out with both requests: one is redirected, the other is passed on along
  // the same connection.
  ASSERT_TRUE(CurlClient::Get({nginx_->Url("/index.html"), nginx_->Url("/next.html")},
                              WithHost({"X-Forwarded-For: 5.0.0.9", "X-Country-Short: XX"}),
                              &responses, &error))
      << error;
  EXPECT_EQ(responses[0].statusLine, "HTTP/1.1 302 Redirect");
  EXPECT_EQ(responses[0].Header("Location"), "http://www.example.co.uk/welcome");
  EXPECT_EQ(responses[1].statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(responses[1].newConnections, 0) << "the connection was not kept open";
  EXPECT_EQ(CountPrefix(EchoedHeaders(responses[1]), "X-Country-"), 0);
}

// Country blocking the safe way: `if` reads the filter's value, which a client's own
// header cannot give, and runs the filter for it; a redirect the filter decides in that
// run is still sent.
TEST_F(NginxQuovaraTest, CountryBlockingWithTheFiltersVariableCannotBeForged) {
  nginx_->Configure({});  // picks the port the rule names
  config_.redirection = "1";
  config_.country = {{"gb@" + Host() + "/index.html", "http://www.example.co.uk/welcome"}};
  StartNginx(1, "    if ($isapi_x_country_short = US) { return 403; }\n");
  const struct {
    const char* what;
    const char* path;
    std::vector<std::string> headers;
    const char* statusLine;
    const char* country;  // X-Country-Short at the upstream
  } cases[] = {
      {"visitor from the US",
       "/index.html",
       {"X-Forwarded-For: 1.0.0.7"},
       "HTTP/1.1 403 Forbidden",
       nullptr},
      {"from the US, claiming GB",
       "/index.html",
       {"X-Forwarded-For: 1.0.0.7", "X-Country-Short: GB"},
       "HTTP/1.1 403 Forbidden",
       nullptr},
      {"from the UK, redirected",
       "/index.html",
       {"X-Forwarded-For: 5.0.0.9"},
       "HTTP/1.1 302 Redirect",
       nullptr},
      {"from GB, claiming US",
       "/other.html",
       {"X-Forwarded-For: 4.0.0.1", "X-Country-Short: US"},
       "HTTP/1.1 200 OK",
       "GB"},
      {"claiming US on a page the filter refuses",
       "/picture.gif",
       {"X-Forwarded-For: 4.0.0.1", "X-Country-Short: US"},
       "HTTP/1.1 200 OK",
       ""},
      {"claiming US on a domain not served",
       "/index.html",
       {"Host: www.other.org", "X-Forwarded-For: 1.0.0.7", "X-Country-Short: US"},
       "HTTP/1.1 200 OK",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpResponse response;
    std::string error;
    ASSERT_TRUE(CurlClient::Get(nginx_->Url(c.path), WithHost(c.headers), &response, &error))
        << error;
    EXPECT_EQ(response.statusLine, c.statusLine);
    if (c.country != nullptr) {
      EXPECT_EQ(Find(EchoedHeaders(response), "X-Country-Short"), c.country);
    }
  }
}

TEST_F(NginxQuovaraTest, AFilterThatCannotBeLoadedIsLoggedAndNginxServes) {
  // Overwrites the registration made by SetUp with a folder that holds no library. It precedes
  // StartNginx so that the workers meet it when they load.
  Register(sandbox_.Path("not-installed"));
  StartNginx();
  Pairs echoed = Echo(nginx_->Url("/index.html"), {"X-Forwarded-For: 1.0.0.7"});
  EXPECT_EQ(CountPrefix(echoed, "X-Country-"), 0);
  // The search ends at the colon, because the reason that follows comes from the system's loader
  // and its wording may differ.
  EXPECT_NE(nginx_->ErrorLog().find("isapi filter \"QuovaraFilter.so\" not loaded: "),
            std::string::npos)
      << nginx_->ErrorLog();
}

TEST_F(NginxQuovaraTest, StartUpProblemsReachNginxsErrorLogOncePerWorker) {
  // Both problems are provoked together, to show that one does not hide the other.
  config_.ipdb = sandbox_.Path("missing.bin");
  config_.logging = sandbox_.Path("no/such/folder");
  StartNginx(/*workers=*/2);
  Pairs echoed = Echo(nginx_->Url("/index.html"), {"X-Forwarded-For: 1.0.0.7"});
  EXPECT_EQ(CountPrefix(echoed, "X-Country-"), 0);
  ASSERT_TRUE(nginx_->Stop());
  const std::string log = nginx_->ErrorLog();
  const std::string lines[] = {
      "quovara filter: cannot open the database \"" + sandbox_.Path("missing.bin") +
          "\": No such file or directory (the filter passes requests on unchanged)\n",
      "quovara filter: cannot open the log file \"" + sandbox_.Path("no/such/folder/quovara.log") +
          "\": No such file or directory (the filter writes no log)\n",
  };
  for (const std::string& line : lines) {
    int count = 0;
    // Each search resumes one character past the last hit, so every occurrence is counted.
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    // Two workers load the filter separately, so each line is due twice.
    EXPECT_EQ(count, 2) << line << "in\n" << log;
  }
}

TEST_F(NginxQuovaraTest, AFilterWithoutItsConfigurationSaysSoInNginxsErrorLog) {
  StartNginx();
  // Removed after StartNginx, which writes the configuration itself; the worker started by the
  // reload is the one that misses it.
  ASSERT_EQ(Registry::DeleteValue(QuovaraKey::kPath, QuovaraKey::kMyConfig), 0);
  std::string output;
  ASSERT_TRUE(nginx_->Reload(&output)) << output;
  const std::string line = "quovara filter: the registry \"" + MachinePaths::RegistryStore() +
                           "\" has no value MyConfig under HKEY_LOCAL_MACHINE\\software\\Quovara"
                           " (the filter passes requests on unchanged and writes no log)";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // The reload does not wait for the new worker, so the error log is polled until the line appears
  // or 15 seconds have passed.
  while (nginx_->ErrorLog().find(line) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Searches once more, so that a timeout ends as a failure that prints the whole log.
  EXPECT_NE(nginx_->ErrorLog().find(line), std::string::npos) << nginx_->ErrorLog();
}

}  // namespace
}  // namespace quovara::testing
