// ScriptedPrompts: the panel's prompts answered from a script, for tests. Each message box
// is recorded and answered with the next scripted answer; each picker takes the next
// scripted path (or a cancel); each modal dialog is shown, handed to the next scripted
// step (which fills its controls and clicks its buttons), and recorded as closed or left
// open. An answer, path or step that the script lacks fails the running test.
//
// Test code only; GUI thread.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel/PanelDialog.h"
#include "panel/PanelPrompts.h"

namespace quovara::testing {

class ScriptedPrompts : public PanelPrompts {
 public:
  // One message box as it was shown.
  struct Message {
    std::string text;
    std::string caption;
    Buttons buttons;
    Icon icon;
  };
  // One run of a modal dialog: whether it closed (accept or reject) and its result.
  struct DialogRun {
    bool closed = false;
    int result = 0;
  };
  using DialogStep = std::function<void(PanelDialog&)>;

  // The answer to the next Yes/No box (an OK box needs none).
  void Reply(MessageSink::Answer answer) { answers_.push_back(answer); }
  // The path the next file picker returns; nullopt cancels it.
  void File(std::optional<std::string> path) { files_.push_back(std::move(path)); }
  // The path the next folder picker returns; nullopt cancels it.
  void Folder(std::optional<std::string> path) { folders_.push_back(std::move(path)); }
  // What to do in the next modal dialog once it is initialised and shown.
  void Dialog(DialogStep step) { dialogs_.push_back(std::move(step)); }
  // True when every scripted answer, path and step has been used.
  bool Done() const;

  Answer Show(const std::string& text, const std::string& caption, Buttons buttons = Buttons::kOk,
              Icon icon = Icon::kNone) override;
  bool ChooseFile(const FileChoice& choice, std::string& path) override;
  bool ChooseFolder(const std::string& title, std::string& path) override;
  int RunDialog(PanelDialog& dialog) override;

  // What was shown, in order.
  std::vector<Message> messages;
  std::vector<FileChoice> fileChoices;
  std::vector<std::string> folderTitles;
  std::vector<DialogRun> dialogRuns;

 private:
  std::deque<MessageSink::Answer> answers_;
  std::deque<std::optional<std::string>> files_;
  std::deque<std::optional<std::string>> folders_;
  std::deque<DialogStep> dialogs_;
};

}  // namespace quovara::testing
