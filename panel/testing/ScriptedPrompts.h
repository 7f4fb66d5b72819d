// ScriptedPrompts: the panel's prompts answered from a script, for tests of the Qt
// windows: the message boxes and pickers of ScriptedAnswers, and, as the pages'
// DialogRunner, each modal Qt dialog shown, handed to the next scripted step (which fills
// its controls and clicks its buttons), and recorded as closed or left open. A step that
// the script lacks fails the running test.
//
// Test code only; GUI thread.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel/DialogRunner.h"
#include "panel/PanelDialog.h"
#include "panel/logic/testing/ScriptedAnswers.h"

namespace quovara::testing {

class ScriptedPrompts : public ScriptedAnswers, public DialogRunner {
 public:
  // One run of a modal dialog: whether it closed (accept or reject) and its result.
  struct DialogRun {
    bool closed = false;
    int result = 0;
  };
  using DialogStep = std::function<void(PanelDialog&)>;

  // What to do in the next modal dialog once it is initialised and shown.
  void Dialog(DialogStep step) { dialogs_.push_back(std::move(step)); }
  // True when every scripted answer, path and step has been used.
  bool Done() const;

  int RunDialog(PanelDialog& dialog) override;

  // The dialogs run, in order.
  std::vector<DialogRun> dialogRuns;

 private:
  std::deque<DialogStep> dialogs_;
};

}  // namespace quovara::testing
