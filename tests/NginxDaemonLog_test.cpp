// QuovaraFilter.so's log as the workers of a system's nginx meet it: nginx sets umask 0
// when it daemonises, and the log must still not be open to the world; and workers that
// run as the log folder's owner must be able to open a log that `quovara request`, run
// as root, created before them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "tests/ChildProcess.h"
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

TEST_F(NginxDaemonLogTest, WorkersOpenTheLogThatQuovaraRequestCreatedAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "SKIPPED: needs root, to create the log as root";
  const passwd* account = getpwnam("www-data");
  if (account == nullptr) GTEST_SKIP() << "SKIPPED: no account www-data for the workers";
  // The log folder as the package makes it: the workers' account's, rwxr-x---; and the
  // sandbox open to that account, which must read the registry, configuration and database.
  ASSERT_EQ(chown(sandbox_.LogFolder().c_str(), account->pw_uid, account->pw_gid), 0);
  ASSERT_EQ(chmod(sandbox_.LogFolder().c_str(), 0750), 0);
  ASSERT_EQ(chmod(sandbox_.Root().c_str(), 0755), 0);

  std::string output;
  ASSERT_EQ(ChildProcess::Run(
                {QUOVARA_BIN, "request", "--filter", FilterSandbox::FilterLibrary(), "/index.html"},
                {}, &output),
            0)
      << output;
  struct stat st {};
  ASSERT_EQ(stat(sandbox_.LogFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, account->pw_uid);
  EXPECT_EQ(st.st_gid, account->pw_gid);

  NginxSettings settings;
  settings.upstreamPort = NginxServer::FreePort();
  settings.user = "www-data";
  nginx_->Configure(settings);
  ASSERT_TRUE(nginx_->Start(&output)) << output;
  // The worker's start line follows the tool's start and stop lines, or the worker says
  // in nginx's error log that it cannot open the log.
  const auto started = [&] {
    int lines = 0;
    for (const std::string& m : sandbox_.LogMessages())
      lines += m == "# Quovara ISAPI Filter (Version 6.0) started.";
    return lines;
  };
  EXPECT_TRUE(WaitFor([&] {
    return started() == 2 || nginx_->ErrorLog().find("cannot open the log") != std::string::npos;
  }));
  EXPECT_EQ(started(), 2) << nginx_->ErrorLog();
  EXPECT_EQ(nginx_->ErrorLog().find("cannot open the log"), std::string::npos)
      << nginx_->ErrorLog();
}

}  // namespace
}  // namespace quovara::testing
