// Tests of the web service restart against a scripted service manager and a recording
// progress window: the order of calls, the fixed waits, the progress positions and the
// result, for a service that is running, stopped, missing or slow to stop; and the same
// sequence for an nginx that does not run.
#include "iis/RestartWebServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quovara {
namespace {

// Everything the restart does, in order, as one line each.
using Log = std::vector<std::string>;

// A service on a virtual clock that the restart's waits advance.
class ScriptedServices : public ServiceManager {
 public:
  enum class State { kRunning, kStopped, kMissing };

  // Keeps a reference to the log, which must outlive this object; stopTakesMs is how far the clock
  // must advance before an accepted stop takes effect.
  ScriptedServices(Log& log, State state, int stopTakesMs)
      : log_(log), state_(state), stopTakesMs_(stopTakesMs) {}

  // Accepts a stop only for a running service with no stop pending, then settles again so that a
  // stop taking 0 ms completes within the call.
  bool Stop(const std::string& name) override {
    log_.push_back("stop " + name);
    Settle();
    if (state_ != State::kRunning || stoppingUntil_ >= 0) return false;
    // With the restart's first wait the clock stands at 100, so a stop of 200 ms ends at 300 and
    // one of 2000 ms at 2100.
    stoppingUntil_ = clock + stopTakesMs_;
    Settle();
    return true;
  }

  // Settles first, so a stop whose time has passed counts. At clock 1600 a stop due at 300 is done
  // and the start succeeds, while one due at 2100 is still pending and the start is refused.
  bool Start(const std::string& name) override {
    log_.push_back("start " + name);
    Settle();
    if (state_ != State::kStopped) return false;  // missing, running or still stopping
    state_ = State::kRunning;
    return true;
  }

  State state() {
    Settle();
    return state_;
  }

  // Virtual milliseconds, advanced by the test's wait function, so no real time passes.
  int clock = 0;

 private:
  // Applies a pending stop once the clock has reached its deadline. Nothing runs on its own as
  // time passes, so each method that looks at the state calls this first.
  void Settle() {
    if (stoppingUntil_ >= 0 && clock >= stoppingUntil_) {
      state_ = State::kStopped;
      stoppingUntil_ = -1;
    }
  }

  Log& log_;
  State state_;
  int stopTakesMs_;
  // Clock value at which the pending stop completes, or -1 when none is pending; 0 is a valid
  // deadline, hence the tests for >= 0.
  int stoppingUntil_ = -1;
};

// Writes to the same log as the services and the wait function, which is what lets one comparison
// check the order across all three.
class RecordingWindow : public ProgressWindow {
 public:
  RecordingWindow(Log& log, bool quitArrives) : log_(log), quitArrives_(quitArrives) {}
  void Open() override { log_.push_back("open"); }
  void SetStatusText(const std::string& text) override { log_.push_back("status " + text); }
  void SetProgress(int position) override {
    log_.push_back("progress " + std::to_string(position));
  }
  // Returns false when a quit is simulated; the log line is the same either way, so the quit case
  // can expect the full success sequence.
  bool PumpMessages() override {
    log_.push_back("pump");
    return !quitArrives_;
  }
  void Close() override { log_.push_back("close"); }

 private:
  Log& log_;
  bool quitArrives_;
};

// Each progress line is followed by a pump, and the waits add up to 100 + 1500 + 500 + 500 + 500 =
// 3100.
const Log kSuccess = {"open",         "status IIS is restarting. Please wait...",
                      "progress 0",   "pump",
                      "progress 25",  "pump",
                      "wait 100",     "stop nginx",
                      "wait 1500",    "start nginx",
                      "progress 50",  "pump",
                      "wait 500",     "progress 75",
                      "pump",         "wait 500",
                      "progress 100", "pump",
                      "wait 500",     "close"};
// The same as the success log up to the wait after position 50, then straight to 100 and close.
const Log kFailure = {"open",        "status IIS is restarting. Please wait...",
                      "progress 0",  "pump",
                      "progress 25", "pump",
                      "wait 100",    "stop nginx",
                      "wait 1500",   "start nginx",
                      "progress 50", "pump",
                      "wait 500",    "progress 100",
                      "pump",        "close"};

class RecordingMessages : public MessageSink {
 public:
  explicit RecordingMessages(Log& log) : log_(log) {}
  Answer Show(const std::string& text, const std::string& caption, Buttons, Icon) override {
    log_.push_back("message " + caption + ": " + text);
    return Answer::kOk;
  }

 private:
  Log& log_;
};

struct RestartCase {
  const char* label;
  ScriptedServices::State state;
  int stopTakesMs;
  bool quitArrives;
  bool result;
  ScriptedServices::State finalState;
  const Log* log;
  int waitedMs;
  bool nginx = false;  // through RestartNginx, with no master under the pid file
};

TEST(RestartWebServerTest, RunsTheFixedSequence) {
  using S = ScriptedServices::State;
  const RestartCase cases[] = {
      {"running", S::kRunning, 200, false, true, S::kRunning, &kSuccess, 3100},
      {"already stopped", S::kStopped, 0, false, true, S::kRunning, &kSuccess, 3100},
      {"missing", S::kMissing, 0, false, false, S::kMissing, &kFailure, 2100},
      {"slow to stop", S::kRunning, 2000, false, false, S::kStopped, &kFailure, 2100},
      {"quit message during the restart", S::kRunning, 0, true, true, S::kRunning, &kSuccess, 3100},
      // An nginx that does not run has its service stopped and started the same way, and
      // nothing else is said.
      {"nginx not running", S::kStopped, 0, false, true, S::kRunning, &kSuccess, 3100, true},
      {"nginx not running, no service", S::kMissing, 0, false, false, S::kMissing, &kFailure, 2100,
       true},
  };
  for (const RestartCase& c : cases) {
    Log log;
    ScriptedServices services(log, c.state, c.stopTakesMs);
    RecordingWindow window(log, c.quitArrives);
    RecordingMessages messages(log);
    int waited = 0;
    const WaitFunction wait = [&](int ms) {
      log.push_back("wait " + std::to_string(ms));
      services.clock += ms;
      waited += ms;
    };
    NginxReloadTarget target;
    target.serviceName = "nginx";
    target.pidFile = "/nonexistent/nginx.pid";
    const bool result = c.nginx ? RestartNginx(services, window, messages, target, wait)
                                : RestartWebServer(services, window, "nginx", wait);
    EXPECT_EQ(result, c.result) << c.label;
    EXPECT_EQ(log, *c.log) << c.label;
    EXPECT_EQ(waited, c.waitedMs) << c.label;
    services.clock += 10000;  // long after: a slow stop has finished by now
    EXPECT_EQ(services.state(), c.finalState) << c.label;
  }
}

// With a stop time of 0 no clock movement is needed between the calls, so each answer follows
// directly from the state the previous call left.
TEST(RestartWebServerTest, ServiceCallsReportTheManagersAnswer) {
  Log log;
  ScriptedServices services(log, ScriptedServices::State::kRunning, 0);
  EXPECT_FALSE(StartServiceByName(services, "nginx"));  // already running
  EXPECT_TRUE(StopServiceByName(services, "nginx"));
  EXPECT_FALSE(StopServiceByName(services, "nginx"));  // not running any more
  EXPECT_TRUE(StartServiceByName(services, "nginx"));
  EXPECT_EQ(log, (Log{"start nginx", "stop nginx", "stop nginx", "start nginx"}));
}

}  // namespace
}  // namespace quovara
