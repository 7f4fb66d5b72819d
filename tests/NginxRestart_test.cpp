// `quovara restart-web-server` on a real nginx with QuovaraFilter.so in its workers: the
// restart tests the configuration the running master uses, then reloads it gracefully.
// The master loads the module through -g on its command line, as a service's unit may
// give directives, so the configuration file passes the test only with the master's own
// options. The registry names the test's pid file and a service that does not exist, so
// no service of this machine is touched.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "config/QuovaraKey.h"
#include "filter/testing/FilterSandbox.h"
#include "iis/NginxReload.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"
#include "tests/ChildProcess.h"
#include "tests/CurlClient.h"
#include "tests/EchoUpstream.h"
#include "tests/NginxServer.h"

namespace quovara::testing {
namespace {

// True when the process has ended (gone from /proc, or a zombie its parent has not
// collected yet).
bool Ended(const std::string& pid) {
  const std::string stat = ReadFile("/proc/" + pid + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

class NginxRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(upstream_.Start(&error)) << error;
    nginx_ = std::make_unique<NginxServer>(sandbox_.Path("nginx"), sandbox_.Root());
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kWebServiceName,
                                "quovara-test-no-such-service"),
              0);
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kWebServerPidFile,
                                (nginx_->Dir() / "nginx.pid").string()),
              0);
    settings_.upstreamPort = upstream_.Port();
    settings_.moduleOnCommandLine = true;
    Configure("1");
    ASSERT_TRUE(nginx_->Start(&error)) << error;
    master_ = MasterPid();
    ASSERT_FALSE(master_.empty());
  }

  // The configuration of generation `generation`, which every response names; /slow is
  // a file sent at kSlowRate bytes a second.
  void Configure(const std::string& generation, const std::string& http = "") {
    settings_.location =
        "      add_header X-Worker-Pid $pid always;\n"
        "      add_header X-Generation " +
        generation + " always;\n";
    settings_.server = "    location = /slow { alias " + SlowFile() + "; limit_rate " +
                       std::to_string(kSlowRate) + "; }\n";
    settings_.http = http;
    nginx_->Configure(settings_);
  }

  std::string SlowFile() const { return (nginx_->Dir() / "slow.bin").string(); }

  // Starts a download of /slow and returns once its response has begun (so the worker
  // that serves it now serves it to its end).
  void StartSlowDownload(ChildProcess* curl) {
    std::ofstream(SlowFile()) << std::string(kSlowSize, 'x');
    std::string error;
    ASSERT_TRUE(curl->Start({"/usr/bin/curl", "-s", "--noproxy", "*", "-o", "/dev/null", "-D", "-",
                             "-w", "downloaded %{size_download}\n", nginx_->Url("/slow")},
                            {}, true, &error))
        << error;
    std::string line;
    ASSERT_TRUE(curl->ReadLine(&line, 10000));
    ASSERT_EQ(line.rfind("HTTP/1.1 200", 0), 0u) << line;
  }

  // The line curl ends with once the download has ended.
  static std::string DownloadEnd(ChildProcess* curl) {
    std::string line;
    while (curl->ReadLine(&line, 15000))
      if (line.rfind("downloaded ", 0) == 0) return line;
    return "(no end)";
  }

  static constexpr int kSlowRate = 100000;
  static constexpr int kSlowSize = 250000;  // more than the restart's own waits take

  std::string MasterPid() const {
    std::string pid = ReadFile(nginx_->Dir() / "nginx.pid");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return pid;
  }

  HttpResponse Get() const {
    HttpResponse response;
    std::string error;
    EXPECT_TRUE(CurlClient::Get(nginx_->Url("/index.html"), {}, &response, &error)) << error;
    return response;
  }

  // Runs the restart with requests going to nginx all the while, each on a connection of
  // its own; every one of them must be answered.
  void RestartUnderRequests(int* exitStatus, std::string* output) {
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    std::thread client([&] {
      while (!done) {
        HttpResponse response;
        std::string error;
        if (CurlClient::Get(nginx_->Url("/index.html"), {}, &response, &error) &&
            response.statusLine.find(" 200 ") != std::string::npos)
          ++answered;
        else
          ++failed;
      }
    });
    *exitStatus = ChildProcess::Run({QUOVARA_BIN, "restart-web-server"}, {}, output);
    done = true;
    client.join();
    EXPECT_EQ(failed, 0) << nginx_->ErrorLog();
    EXPECT_GT(answered, 0);
  }

  // The same master and worker serve, on the first configuration.
  void ExpectRunsOnUnchanged(const std::string& oldWorker) const {
    EXPECT_EQ(MasterPid(), master_);
    const HttpResponse after = Get();
    EXPECT_EQ(after.Header("X-Generation"), "1");
    EXPECT_EQ(after.Header("X-Worker-Pid"), oldWorker);
  }

  FilterSandbox sandbox_;
  EchoUpstream upstream_;
  std::unique_ptr<NginxServer> nginx_;
  NginxSettings settings_;
  std::string master_;
};

TEST_F(NginxRestartTest, AGoodConfigurationIsReloadedWhileNginxAnswers) {
  const std::string oldWorker = Get().Header("X-Worker-Pid");
  ASSERT_FALSE(oldWorker.empty());
  // A download the old worker serves while the restart runs.
  ChildProcess download;
  StartSlowDownload(&download);
  Configure("2");

  int status = -1;
  std::string output;
  RestartUnderRequests(&status, &output);
  EXPECT_EQ(status, 0) << output << nginx_->ErrorLog();
  // The restart ends only once the old worker has served its download to the end.
  EXPECT_TRUE(Ended(oldWorker)) << "the old worker " << oldWorker << " still runs";
  EXPECT_EQ(DownloadEnd(&download), "downloaded " + std::to_string(kSlowSize));
  EXPECT_EQ(output,
            "[Restarting IIS]\nIIS is restarting. Please wait...\n0%\n25%\n50%\n75%\n100%\n"
            "[Web Server Status]\nWeb server has been restarted.\n");

  EXPECT_EQ(MasterPid(), master_);
  const HttpResponse after = Get();
  EXPECT_EQ(after.Header("X-Generation"), "2");
  EXPECT_NE(after.Header("X-Worker-Pid"), oldWorker);
}

TEST_F(NginxRestartTest, ABrokenConfigurationIsReportedAndNginxRunsOnUnchanged) {
  const std::string oldWorker = Get().Header("X-Worker-Pid");
  ASSERT_FALSE(oldWorker.empty());
  Configure("2", "  broken_directive on;\n");

  int status = -1;
  std::string output;
  RestartUnderRequests(&status, &output);
  EXPECT_EQ(status, 1) << output;
  // nginx's message, shown once the progress window has closed.
  EXPECT_EQ(output.rfind("[Restarting IIS]\nIIS is restarting. Please wait...\n0%\n25%\n50%\n100%\n"
                         "[Web Server Status]\nThe nginx configuration test failed, so nginx "
                         "was not reloaded and runs on unchanged:\nnginx: [emerg] unknown "
                         "directive \"broken_directive\" in " +
                             (nginx_->Dir() / "nginx.conf").string(),
                         0),
            0u)
      << output;
  EXPECT_NE(output.find("Failed to restart Web server.\nPlease restart manually."),
            std::string::npos)
      << output;

  ExpectRunsOnUnchanged(oldWorker);
}

// nginx -t does not bind the listening sockets: a port that another program holds passes
// the test and fails only in the master, which then keeps its old configuration.
TEST_F(NginxRestartTest, AReloadTheMasterRefusesIsReportedAndNginxRunsOnUnchanged) {
  const std::string oldWorker = Get().Header("X-Worker-Pid");
  ASSERT_FALSE(oldWorker.empty());
  const int busy = upstream_.Port();  // a port the echo application listens on
  Configure("2", "  server { listen 127.0.0.1:" + std::to_string(busy) + "; }\n");

  auto services = ServiceManager::System();
  NginxReloadTarget target;
  target.serviceName = "quovara-test-no-such-service";
  target.pidFile = (nginx_->Dir() / "nginx.pid").string();
  target.limit = std::chrono::milliseconds(1000);
  std::string message;
  EXPECT_EQ(ReloadNginx(*services, target, &message), NginxReloadResult::kNotTakenUp);
  EXPECT_EQ(message,
            "nginx started no new worker processes within 1 s, so it runs on with its old "
            "configuration; its error log says why.");

  ExpectRunsOnUnchanged(oldWorker);
}

}  // namespace
}  // namespace quovara::testing
