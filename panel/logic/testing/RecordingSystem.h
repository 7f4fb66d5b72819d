// RecordingSystem: the panel's machine actions for tests. The web server restart answers
// from a script (true unless told otherwise) and counts its calls; ending the process and
// starting one are recorded instead of done, and so are pauses (which return at once);
// the program path is a fixed text. The registration (NewEditor) is the real IISEditor,
// on the test's own machine root.
//
// Test code only; GUI thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "panel/logic/SystemActions.h"

namespace quovara::testing {

class RecordingSystem : public SystemActions {
 public:
  bool RestartWebServer() override {
    ++restarts;
    if (restartResults.empty()) return true;
    bool result = restartResults.front();
    restartResults.pop_front();
    return result;
  }
  void EndProcess(int code) override { endCodes.push_back(code); }
  bool StartProcess(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return startResult;
  }
  std::string ProgramPath() override { return programPath; }
  void Pause(std::chrono::milliseconds time) override {
    paused.push_back(time);
    if (onPause) onPause();
  }

  // Results of the next restarts, in order; true once they are used up.
  std::deque<bool> restartResults;
  int restarts = 0;
  std::vector<int> endCodes;
  std::vector<std::vector<std::string>> started;
  bool startResult = true;
  std::string programPath = "/opt/quovara/bin/QuovaraPanel";
  // The pauses asked for, none of them waited; onPause, when set, runs in each.
  std::vector<std::chrono::milliseconds> paused;
  std::function<void()> onPause;
};

}  // namespace quovara::testing
