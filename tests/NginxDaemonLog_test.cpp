// QuovaraFilter.so in the workers of an nginx that runs as a daemon, as the system's nginx
// service does: nginx sets umask 0 when it daemonises, and the filter's log must still not
// be open to the world.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "config/QuovaraKey.h"
#include "filter/testing/FilterSandbox.h"
#include "iis/IISEditor.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"
#include "tests/NginxServer.h"

namespace quovara::testing {
namespace {

class NoToAll : public MessageSink {
 public:
  Answer Show(const std::string&, const std::string&, Buttons, Icon) override {
    return Answer::kNo;
  }
};

constexpr const char* kFreshApplicationHost =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration><system.webServer>"
    "<isapiFilters></isapiFilters><security><isapiCgiRestriction notListedIsapisAllowed=\"false\">"
    "</isapiCgiRestriction></security></system.webServer></configuration>\n";

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class NginxDaemonLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nginx_ = std::make_unique<NginxServer>(sandbox_.Path("nginx"), sandbox_.Root());
    const std::string file =
        MachinePaths::SystemFolder() + "/inetsrv/config/ApplicationHost.config";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << kFreshApplicationHost;
    const std::string folder =
        std::filesystem::path(FilterSandbox::FilterLibrary()).parent_path().string();
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, folder), 0);
    NoToAll messages;
    IISEditor editor(messages);
    ASSERT_TRUE(editor.Install(/*iis7=*/true, /*x64=*/false).ok());
    FilterConfig config;
    config.ipdb = sandbox_.WriteSampleDatabase();
    config.logging = sandbox_.LogFolder();
    ASSERT_TRUE(sandbox_.Configure(config));
  }

  // Stops the daemon: "nginx -s quit", then by force if its master is still there.
  void TearDown() override {
    if (!started_) return;
    std::string output;
    nginx_->Run({"-s", "quit"}, &output);
    if (!WaitFor([&] { return !std::filesystem::exists(PidFile()); })) {
      const pid_t pid = static_cast<pid_t>(std::atol(ReadText(PidFile()).c_str()));
      if (pid > 0) kill(pid, SIGKILL);
      ADD_FAILURE() << "the nginx daemon did not stop: " << output;
    }
  }

  std::filesystem::path PidFile() const { return nginx_->Dir() / "nginx.pid"; }

  template <typename Predicate>
  static bool WaitFor(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  FilterSandbox sandbox_;
  std::unique_ptr<NginxServer> nginx_;
  bool started_ = false;
};

TEST_F(NginxDaemonLogTest, WorkersOfADaemonisedNginxCreateTheLogWithoutWorldAccess) {
  NginxSettings settings;
  settings.upstreamPort = NginxServer::FreePort();
  nginx_->Configure(settings);
  // The same server, told to daemonise as a packaged nginx does.
  const std::filesystem::path conf = nginx_->Dir() / "nginx.conf";
  std::string text = ReadText(conf);
  const size_t at = text.find("daemon off;");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, sizeof("daemon off;") - 1, "daemon on;");
  std::ofstream(conf) << text;

  std::string output;
  ASSERT_EQ(nginx_->Run({}, &output), 0) << output << nginx_->ErrorLog();
  started_ = true;
  // The filter creates its log when a worker loads it.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(sandbox_.LogFile()); }))
      << nginx_->ErrorLog();
  struct stat st {};
  ASSERT_EQ(stat(sandbox_.LogFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u) << std::oct << (st.st_mode & 07777);
}

}  // namespace
}  // namespace quovara::testing
