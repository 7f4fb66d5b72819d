// ScriptedAnswers: the panel's message boxes and pickers answered from a script, for
// tests. Each message box is recorded and answered with the next scripted answer; each
// picker takes the next scripted path (or a cancel). An answer or path that the script
// lacks fails the running test. ScriptedPrompts adds the Qt dialogs.
//
// Test code only; one thread.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "panel/logic/PanelPrompts.h"

namespace quovara::testing {

class ScriptedAnswers : public PanelPrompts {
 public:
  // One message box as it was shown.
  struct Message {
    std::string text;
    std::string caption;
    Buttons buttons;
    Icon icon;
  };

  // The answer to the next Yes/No box (an OK box needs none).
  void Reply(MessageSink::Answer answer) { answers_.push_back(answer); }
  // The path the next file picker returns; nullopt cancels it.
  void File(std::optional<std::string> path) { files_.push_back(std::move(path)); }
  // The path the next folder picker returns; nullopt cancels it.
  void Folder(std::optional<std::string> path) { folders_.push_back(std::move(path)); }
  // True when every scripted answer and path has been used.
  bool Done() const { return answers_.empty() && files_.empty() && folders_.empty(); }

  Answer Show(const std::string& text, const std::string& caption, Buttons buttons = Buttons::kOk,
              Icon icon = Icon::kNone) override;
  bool ChooseFile(const FileChoice& choice, std::string& path) override;
  bool ChooseFolder(const std::string& title, std::string& path) override;

  // What was shown, in order.
  std::vector<Message> messages;
  std::vector<FileChoice> fileChoices;
  std::vector<std::string> folderTitles;

 private:
  std::deque<MessageSink::Answer> answers_;
  std::deque<std::optional<std::string>> files_;
  std::deque<std::optional<std::string>> folders_;
};

}  // namespace quovara::testing
