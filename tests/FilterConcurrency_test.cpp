// Thousands of requests from 16 threads through one loaded QuovaraFilter.so, as a web
// server sends them: every result must be the one its own request asks for, and every
// line of the shared log must be whole. Run under ThreadSanitizer by its own CI job.
// Also: several processes with the filter loaded appending to one log, as the worker
// processes of a web server do.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "filter/testing/FilterSandbox.h"
#include "host/FilterHost.h"

namespace quovara {
namespace {

using testing::FilterConfig;
using testing::FilterSandbox;

constexpr int kThreads = 16;
constexpr int kRequestsPerThread = 400;

// One kind of request and what the filter must answer to it.
struct Kind {
  const char* addressPrefix;  // the address is this prefix and the request's last octet
  const char* host;
  const char* page;
  DWORD status;
  const char* countryShort;  // nullptr: no header set
  bool redirected;
};

// clang-format off
const Kind kKinds[] = {
    {"1.0.0.", "www.example.com", "/index.asp", SF_STATUS_REQ_HANDLED_NOTIFICATION, "US", false},
    {"5.0.0.", "example.com", "/news.asp", SF_STATUS_REQ_FINISHED_KEEP_CONN, "UK", true},
    {"1.0.0.", "example.org", "/index.asp", SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr, false},
    {"9.9.9.", "example.com", "/index.asp", SF_STATUS_REQ_NEXT_NOTIFICATION, nullptr, false},
    {"1.2.", "example.com", "/index.asp", SF_STATUS_REQ_HANDLED_NOTIFICATION,
     "INVALID IPV4 ADDRESS", false},
    {"2.0.0.", "example.com", "/", SF_STATUS_REQ_HANDLED_NOTIFICATION, "--", false},
    {"7.0.0.", "example.com", "/index.php", SF_STATUS_REQ_HANDLED_NOTIFICATION, nullptr, false},
};
// clang-format on

// Checks one request's outcome; returns an empty text or what went wrong.
std::string Check(const Kind& kind, int id, const FilterOutcome& outcome) {
  if (outcome.status != kind.status) return "status " + FilterStatusName(outcome.status);
  if (kind.countryShort == nullptr) {
    if (!outcome.headersSet.empty()) return "headers set";
  } else {
    if (outcome.headersSet.size() != 20) return "not 20 headers";
    if (outcome.headersSet[0].second != kind.countryShort) {
      return "country " + std::string(outcome.headersSet[0].second);
    }
  }
  if (kind.redirected != outcome.response.has_value()) return "response";
  if (kind.redirected) {
    const std::string expected =
        "Location: http://uk.example/?id=" + std::to_string(id) + "\r\n\r\n";
    if (outcome.response->headers != expected) return "location " + outcome.response->headers;
  }
  return "";
}

FilterRequest MakeRequest(const Kind& kind, int id) {
  FilterRequest request;
  request.url = std::string(kind.page) + "?id=" + std::to_string(id);
  request.headers = {{"Host", kind.host}};
  request.remoteAddr = kind.addressPrefix + std::to_string(id % 256);
  request.serverName = kind.host;
  request.scriptName = kind.page;
  request.queryString = "id=" + std::to_string(id);
  return request;
}

// The beginnings of every message the filter writes, and the pieces that follow a
// message ending in a line break.
// clang-format off
const char* const kMessageStarts[] = {
    "# Quovara ",       "L 98 ",        "L 99 ",           "L 110 Host: ",
    "REMOTE_ADDR: ",    "SERVER_NAME: ", "L 38 ",          "L 142 SCRIPT_NAME: ",
    "L 158 ",           "L 162 ",       "httpText->",      "if(ProcessIP",
    "L 182 ",           "L 317 ",       "L 320 ",          "L 324 ",
    "L 679 ",           "L 681 ",       "domainName IS:\r", "targetUrl IS : ",
    "countryCodeIndex", "targetUrl is :", "Starting redirection...", "Website    : ",
    "IP Address : ",    "Redirect page ", "Redirection completed.",
    "--------------------------------------Request End\r"};
// clang-format on

// True when `line` is whole: a stamped line holding one message, or the rest of the
// message on the line before it ("domainName IS:\r\n" and its host, or the empty line
// after a message ending in a line feed), which one write puts right behind it.
bool IsWholeLine(const std::string& line, const std::string& previous) {
  static const std::regex stamped(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] ([\s\S]*))");
  std::smatch match;
  if (!std::regex_match(line, match, stamped)) {
    if (previous.ends_with("] domainName IS:\r"))
      return line == "example.com" || line == "www.example.com";
    return line.empty() &&
           (previous.ends_with("\r") || previous.ends_with("] # Quovara ISAPI Filter stopped."));
  }
  const std::string message = match[1];
  if (message.find("] ") != std::string::npos) return false;  // two lines run together
  for (const char* start : kMessageStarts) {
    if (message.rfind(start, 0) == 0) return true;
  }
  return false;
}

// Detailed logging and redirection on, so that requests write many lines.
FilterConfig BusyConfig(const FilterSandbox& sandbox) {
  FilterConfig config;
  config.ipdb = sandbox.WriteSampleDatabase();
  config.logging = sandbox.LogFolder();
  config.logInfo = "true";
  config.redirection = "1";
  config.country = {{"gb@example.com/*.asp", "http://uk.example/"}};
  return config;
}

// Counts the broken lines of the log, reporting the first few.
int BrokenLines(const std::vector<std::string>& lines) {
  int broken = 0;
  std::string previous;
  for (const std::string& line : lines) {
    if (!IsWholeLine(line, previous) && ++broken <= 5) {
      ADD_FAILURE() << "broken log line: " << line;
    }
    previous = line;
  }
  return broken;
}

int CountContaining(const std::vector<std::string>& lines, const std::string& text) {
  int count = 0;
  for (const std::string& line : lines) count += line.find(text) != std::string::npos;
  return count;
}

TEST(FilterConcurrency, ManyThreadsThroughOneFilter) {
  FilterSandbox sandbox;
  ASSERT_TRUE(sandbox.Configure(BusyConfig(sandbox)));

  FilterHost host;
  std::string error;
  ASSERT_TRUE(host.Load(FilterSandbox::FilterLibrary(), &error)) << error;
  ASSERT_TRUE(host.GetFilterVersion().ok);

  std::atomic<int> failures{0};
  std::atomic<int> redirects{0};
  std::vector<std::string> firstFailure(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsPerThread; ++i) {
        const int id = t * kRequestsPerThread + i;
        const Kind& kind = kKinds[(id + t) % std::size(kKinds)];
        const std::string problem = Check(kind, id, host.Run(MakeRequest(kind, id)));
        if (kind.redirected) ++redirects;
        if (!problem.empty() && failures.fetch_add(1) == 0) firstFailure[t] = problem;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(host.Unload());

  EXPECT_EQ(failures.load(), 0);
  for (const std::string& problem : firstFailure) EXPECT_EQ(problem, "");

  const std::vector<std::string> lines = sandbox.LogLines();
  EXPECT_EQ(BrokenLines(lines), 0);
  EXPECT_EQ(CountContaining(lines, "] Redirection completed."), redirects.load());
  EXPECT_GT(lines.size(), static_cast<size_t>(kThreads * kRequestsPerThread * 10));
}

TEST(FilterLogProcesses, SeveralProcessesAppendWholeLines) {
  constexpr int kProcesses = 4;
  constexpr int kRequestsEach = 500;
  FilterSandbox sandbox;
  ASSERT_TRUE(sandbox.Configure(BusyConfig(sandbox)));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A worker: load the filter, serve requests, unload; no test machinery here.
      FilterHost host;
      std::string error;
      if (!host.Load(FilterSandbox::FilterLibrary(), &error) || !host.GetFilterVersion().ok) {
        _exit(2);
      }
      for (int i = 0; i < kRequestsEach; ++i) {
        const int id = p * kRequestsEach + i;
        const Kind& kind = kKinds[id % std::size(kKinds)];
        if (!Check(kind, id, host.Run(MakeRequest(kind, id))).empty()) _exit(3);
      }
      _exit(host.Unload() ? 0 : 4);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
  }
  const std::vector<std::string> lines = sandbox.LogLines();
  EXPECT_EQ(BrokenLines(lines), 0);
  EXPECT_EQ(CountContaining(lines, "] L 98 ----------------------------------> Recieved Request!"),
            kProcesses * kRequestsEach);
  EXPECT_EQ(CountContaining(lines, "] # Quovara ISAPI Filter stopped."), kProcesses);
}

}  // namespace
}  // namespace quovara
