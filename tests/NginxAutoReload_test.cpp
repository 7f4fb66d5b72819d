// isapi_filters_auto_reload in a real nginx: a worker whose filters read a file at start-up
// that is then replaced or changed (the database, the configuration, the registry, the
// registration, a library) unloads and loads them again by itself within TIME, with the
// filter's stop and start lines; without the directive nothing reloads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <thread>

#include "config/QuovaraKey.h"
#include "platform/Registry.h"
#include "tests/CurlClient.h"
#include "tests/QuovaraNginx.h"

namespace quovara::testing {
namespace {

constexpr const char* kAutoReload = "  isapi_filters_auto_reload 100ms;\n";

// The sample database with the first range (1.0.0.0/24, US) holding GB's record, renamed
// over the one the filter opened, as a database update is installed.
void RenameNewDatabaseOver(QuovaraNginxTest& t) {
  const SampleRange& us = SampleRanges()[0];
  const SampleRange& gb = SampleRanges()[3];
  const std::string next = t.sandbox_.Path("next.bin");
  ASSERT_TRUE(WriteDatabaseFile(next, 24, false, {{us.first, us.last, gb.values}}).ok());
  std::filesystem::rename(next, *t.config_.ipdb);
}

// A copy of a test filter at `path`, written beside it and renamed over it. (The test
// filters run before QuovaraFilter.so, at low priority, ends the chain.)
void InstallTestFilter(const std::string& name, const std::string& path) {
  const std::string next = path + ".next";
  std::filesystem::copy_file(TestFilterPath(name), next,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(next, path);
}

// What the machine holds at start, the change, and the header the upstream receives
// before and after it.
struct ReloadCase {
  const char* label;
  std::function<void(QuovaraNginxTest&)> setUp;
  std::function<void(QuovaraNginxTest&)> change;
  const char* header;
  const char* before;
  const char* after;
};

void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.label; }

const ReloadCase kReloadCases[] = {
    {"DatabaseRenamedOverTheOldOne", [](QuovaraNginxTest& t) { t.Register(); },
     RenameNewDatabaseOver, "X-Country-Short", "US", "GB"},
    {"ConfigurationEdited", [](QuovaraNginxTest& t) { t.Register(); },
     [](QuovaraNginxTest& t) {
       t.config_.isServerVar = "0";
       ASSERT_TRUE(t.sandbox_.Configure(t.config_));
     },
     "X-Country-Short", "US", ""},
    {"RegistryNamesAnotherConfiguration", [](QuovaraNginxTest& t) { t.Register(); },
     [](QuovaraNginxTest& t) {
       const std::string other = t.sandbox_.Path("other.ini");
       FilterConfig config = t.config_;
       config.mimeType = {{"ASP page", ".asp"}};
       std::ofstream(other) << config.ToIni();
       ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, other), 0);
     },
     "X-Country-Short", "US", ""},
    {"RegistrationEdited", [](QuovaraNginxTest& t) { t.Register(); },
     [](QuovaraNginxTest& t) {
       t.Register({QuovaraLibrary(), {"high", TestFilterPath("high")}});
     },
     "X-Isapi-Order", "", "high"},
    {"LibraryReplaced",
     [](QuovaraNginxTest& t) {
       InstallTestFilter("high", t.sandbox_.Path("filter.so"));
       t.Register({QuovaraLibrary(), {"filter", t.sandbox_.Path("filter.so")}});
     },
     [](QuovaraNginxTest& t) { InstallTestFilter("medium", t.sandbox_.Path("filter.so")); },
     "X-Isapi-Order", "high", "medium"},
};

class NginxAutoReload : public QuovaraNginxTest,
                        public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(NginxAutoReload, TheChangeTakesEffectWithoutAReload) {
  const ReloadCase& c = GetParam();
  c.setUp(*this);
  NginxSettings settings;
  settings.http = kAutoReload;
  StartNginx(settings);
  ASSERT_EQ(Echoed(c.header), c.before) << nginx_->ErrorLog();
  ASSERT_EQ(Echoed(c.header), c.before) << "nothing changed, nothing reloads";
  ASSERT_EQ(CountMessages(kStarted), 1);

  c.change(*this);
  EXPECT_TRUE(WaitForEchoed(c.header, c.after)) << nginx_->ErrorLog();
  EXPECT_EQ(CountMessages(kStopped), 1);
  EXPECT_EQ(CountMessages(kStarted), 2);
  EXPECT_NE(nginx_->ErrorLog().find("changed, loading the filters again"), std::string::npos)
      << nginx_->ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Table, NginxAutoReload, ::testing::ValuesIn(kReloadCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A $isapi_ variable read in the server's rewrite phase runs the filters there, before
// pre-access: that early run is where the worker looks for a change and loads the filters
// again, and the pre-access phase then carries out what the new filters decided.
TEST_F(QuovaraNginxTest, AnEarlyRunForAVariableReloadsAsTheRequestPhaseDoes) {
  Register();
  NginxSettings settings;
  settings.http = kAutoReload;
  settings.server = "    set $early $isapi_x_country_short;\n";
  StartNginx(settings);
  ASSERT_EQ(Echoed("X-Country-Short"), "US") << nginx_->ErrorLog();

  RenameNewDatabaseOver(*this);
  EXPECT_TRUE(WaitForEchoed("X-Country-Short", "GB")) << nginx_->ErrorLog();
  EXPECT_EQ(CountMessages(kStopped), 1);
  EXPECT_EQ(CountMessages(kStarted), 2);
}

// An upstream that takes connections and never answers: nginx's request to it lives until
// proxy_read_timeout. Owned by one test.
class SilentUpstream {
 public:
  SilentUpstream() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~SilentUpstream() { close(fd_); }
  SilentUpstream(const SilentUpstream&) = delete;
  SilentUpstream& operator=(const SilentUpstream&) = delete;
  int Port() const { return port_; }
  // Waits at most 15 s for a connection to come in (nginx passing a request on).
  bool WaitForConnection() const {
    pollfd incoming{fd_, POLLIN, 0};
    return poll(&incoming, 1, 15000) == 1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A request still alive when a change is found keeps the filters it ran loaded until it is
// done: its headers may hold texts of their memory (here the probe's constant value of
// X-Replace-Me, which the access log reads at its end). Requests in the meantime run the
// old filters, sharing none of their texts; the first one after it loads them again, here
// without the probe, whose library then leaves the worker.
TEST_F(QuovaraNginxTest, ARequestAliveKeepsTheFiltersItRanUntilItEnds) {
  SilentUpstream silent;
  ASSERT_NE(silent.Port(), 0);
  Register({{"probe", TestFilterPath("probe")}, QuovaraLibrary()});
  const std::string access = sandbox_.Path("nginx/access.log");
  NginxSettings settings;
  settings.http =
      "  isapi_filters_auto_reload 500ms;\n"
      "  log_format pinned \"$http_x_replace_me\";\n";
  settings.server = "    location = /slow.html {\n      proxy_pass http://127.0.0.1:" +
                    std::to_string(silent.Port()) +
                    ";\n      proxy_read_timeout 1500ms;\n      access_log " + access +
                    " pinned;\n    }\n";
  StartNginx(settings);

  HttpResponse slow;
  std::thread request([&] {
    std::string error;
    EXPECT_TRUE(CurlClient::Get(nginx_->Url("/slow.html"),
                                {"Host: localhost:" + std::to_string(nginx_->Port())}, &slow,
                                &error))
        << error;
  });
  EXPECT_TRUE(silent.WaitForConnection()) << "the slow request never reached its upstream";
  Register();
  EXPECT_TRUE(WaitForEchoed("X-Isapi-Order", "")) << nginx_->ErrorLog();
  request.join();
  EXPECT_EQ(slow.statusLine, "HTTP/1.1 504 Gateway Time-out");
  std::ifstream in(access);
  std::stringstream lines;
  lines << in.rdbuf();
  EXPECT_EQ(lines.str(), "replaced\n") << nginx_->ErrorLog();
  EXPECT_EQ(CountMessages(kStarted), 2);
}

class NginxAutoReloadOff : public QuovaraNginxTest {};

// Without the directive the workers keep what they loaded: for three times the TIME of
// the test above, every answer is the old database's.
TEST_F(NginxAutoReloadOff, ARenamedDatabaseWaitsForNginxsReload) {
  Register();
  StartNginx();
  ASSERT_EQ(Echoed("X-Country-Short"), "US");
  RenameNewDatabaseOver(*this);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(Echoed("X-Country-Short"), "US");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(CountMessages(kStarted), 1);
  EXPECT_EQ(CountMessages(kStopped), 0);
}

}  // namespace
}  // namespace quovara::testing
