// TallyListener: a GoogleTest listener that prints the lines scripts/windows.sh reads from
// a Windows test program (SuiteTally): "PASS Suite.Test", "FAIL Suite.Test: why" (the first
// failure's summary, on one line) or "SKIP Suite.Test: why" per test, then the summary
// "NAME: P passed, F failed" and "NAME: SUITE PASSED" when none failed. GoogleTest's own
// output stays, for a person reading the log.
//
// Test code only; GoogleTest calls it on the thread that runs the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/SuiteTally.h"

namespace quovara::testing {

class TallyListener : public ::testing::EmptyTestEventListener {
 public:
  explicit TallyListener(std::string name) : name_(std::move(name)) {}

  void OnTestEnd(const ::testing::TestInfo& info) override {
    const std::string label = std::string(info.test_suite_name()) + "." + info.name();
    const ::testing::TestResult& result = *info.result();
    if (result.Skipped()) {
      tally_.Skip(label, FirstMessage(result, "skipped"));
    } else {
      tally_.Report(label, result.Passed() ? "" : FirstMessage(result, "failed"));
    }
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override { tally_.Finish(name_); }

 private:
  // The first recorded message of `result` on one line, or `fallback`.
  static std::string FirstMessage(const ::testing::TestResult& result, const char* fallback) {
    for (int i = 0; i < result.total_part_count(); ++i) {
      std::string text = result.GetTestPartResult(i).summary();
      for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      if (!text.empty()) return text;
    }
    return fallback;
  }

  std::string name_;
  SuiteTally tally_;
};

}  // namespace quovara::testing
