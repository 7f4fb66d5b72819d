// ChildProcess: a program that an end-to-end test starts, talks to and stops.
//
// The child runs with the test's environment plus the given NAME=value settings, and
// receives SIGTERM if the test process dies first, so nothing outlives a crashed test.
// Its standard output can be read line by line. Owned by one test; one thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quovara::testing {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path) with argv; captureOutput makes its standard output readable.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             bool captureOutput, std::string* error);
  // Reads one line of the child's output, waiting at most timeoutMs.
  bool ReadLine(std::string* line, int timeoutMs);
  // True while the child has not exited.
  bool Running();
  // Sends sig, waits up to timeoutMs, then kills; returns the wait status or -1.
  int Stop(int sig, int timeoutMs);
  pid_t Pid() const { return pid_; }

  // Runs argv to its end; returns its exit code (-1 when it could not run or was
  // killed) with its standard output and error in *output.
  static int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 std::string* output, int timeoutMs = 60000);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  int status_ = -1;
};

}  // namespace quovara::testing
