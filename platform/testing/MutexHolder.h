// MutexHolder: a child process that takes a named mutex and holds it until the test lets
// it go, for the tests of waiting on a mutex that another process owns.
//
// Test code only. Owned by one test, on the thread that forks it; the destructor lets the
// child go and waits for it, should a test end early.
#pragma once

#include <sys/types.h>

#include <string>

namespace quovara::testing {

class MutexHolder {
 public:
  MutexHolder() = default;
  ~MutexHolder();
  MutexHolder(const MutexHolder&) = delete;
  MutexHolder& operator=(const MutexHolder&) = delete;

  // Forks the child and waits until it has tried the mutex `name`; true when it owns it.
  bool Start(const std::string& name);
  // Lets the child end, which releases the mutex.
  void Release();
  // Waits for the child to end; true when it exited with status 0.
  bool Join();

 private:
  pid_t child_ = -1;
  int hold_ = -1;  // the write end of the pipe whose closing ends the child
};

}  // namespace quovara::testing
