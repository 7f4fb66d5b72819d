// RedirectionGuard: turns the file-system redirection of a 32-bit process on 64-bit
// Windows off for the lifetime of the guard, so that the IIS 7 operations see the real
// system folder, and back on when it ends, on every path out of the operation. Does
// nothing unless isWow64 is 1, or where the redirection functions are absent (as on this
// platform). Lives on the stack of one operation on one thread.
#pragma once

namespace quovara {

class RedirectionGuard {
 public:
  explicit RedirectionGuard(int isWow64);
  ~RedirectionGuard();
  RedirectionGuard(const RedirectionGuard&) = delete;
  RedirectionGuard& operator=(const RedirectionGuard&) = delete;

 private:
  bool active_ = false;
  void* old_ = nullptr;
};

}  // namespace quovara
