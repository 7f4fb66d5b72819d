// SuiteTally: the case lines and the summary of the Windows test programs that
// scripts/windows.sh runs under Wine (FilterSuite, MappedFileSuite, PlatformSuite,
// ProfileAgreement). The runner goes by the lines, since a Wine that cannot run a program
// prints none: one "PASS case" or "FAIL case: why" per case, each flushed at once, then
// "NAME: P passed, F failed" and last "NAME: SUITE PASSED" only when no case failed.
//
// Test code only. Owned by one suite run, on one thread.
#pragma once

#include <cstdio>
#include <string>

namespace quovara {

class SuiteTally {
 public:
  // Prints the case's line: PASS when `why` is empty, else FAIL with the reason.
  void Report(const std::string& label, const std::string& why) {
    if (why.empty()) {
      ++passed_;
      std::printf("PASS %s\n", label.c_str());
    } else {
      ++failed_;
      std::printf("FAIL %s: %s\n", label.c_str(), why.c_str());
    }
    std::fflush(stdout);
  }

  // Prints "SKIP case: why" for cases this machine cannot run; counted neither way.
  void Skip(const std::string& label, const std::string& why) {
    std::printf("SKIP %s: %s\n", label.c_str(), why.c_str());
    std::fflush(stdout);
  }

  // Prints the summary of suite `name`; the program's exit status, 0 when all passed.
  int Finish(const std::string& name) const {
    std::printf("%s: %d passed, %d failed\n", name.c_str(), passed_, failed_);
    if (failed_ == 0) std::printf("%s: SUITE PASSED\n", name.c_str());
    return failed_ == 0 ? 0 : 1;
  }

 private:
  int passed_ = 0;
  int failed_ = 0;
};

}  // namespace quovara
