/*
 * Plays the user in tests: a question, picker or dialog takes the front of the queue for its kind
 * of prompt, so scripted entries are used in the order they were added, and what was shown is
 * logged in a public vector. An empty queue adds a test failure and falls back to declining (No,
 * cancel, reject), so the calling code can carry on.
 */
#include "panel/testing/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace quovara::testing {

bool ScriptedPrompts::Done() const {
  return answers_.empty() && files_.empty() && folders_.empty() && dialogs_.empty();
}

MessageSink::Answer ScriptedPrompts::Show(const std::string& text, const std::string& caption,
                                          Buttons buttons, Icon icon) {
  messages.push_back({text, caption, buttons, icon});
  // An OK box returns before the queue is touched, so it uses up no scripted answer.
  if (buttons == Buttons::kOk) return Answer::kOk;
  if (answers_.empty()) {
    ADD_FAILURE() << "unscripted question \"" << text << "\" (" << caption << ")";
    return Answer::kNo;
  }
  Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

bool ScriptedPrompts::ChooseFile(const FileChoice& choice, std::string& path) {
  fileChoices.push_back(choice);
  if (files_.empty()) {
    ADD_FAILURE() << "unscripted file picker";
    return false;
  }
  std::optional<std::string> chosen = files_.front();
  files_.pop_front();
  if (!chosen) return false;
  path = *chosen;
  return true;
}

bool ScriptedPrompts::ChooseFolder(const std::string& title, std::string& path) {
  folderTitles.push_back(title);
  if (folders_.empty()) {
    ADD_FAILURE() << "unscripted folder picker \"" << title << "\"";
    return false;
  }
  std::optional<std::string> chosen = folders_.front();
  folders_.pop_front();
  if (!chosen) return false;
  path = *chosen;
  return true;
}

int ScriptedPrompts::RunDialog(PanelDialog& dialog) {
  DialogRun run;
  // A dialog that fails to initialise is not shown and leaves its scripted step in the queue for
  // the next dialog.
  if (!dialog.Initialise()) {
    run.closed = true;
    run.result = dialog.result();
    dialogRuns.push_back(run);
    return run.result;
  }
  dialog.show();
  if (dialogs_.empty()) {
    ADD_FAILURE() << "unscripted dialog \"" << dialog.windowTitle().toStdString() << "\"";
    dialog.reject();
  } else {
    DialogStep step = std::move(dialogs_.front());
    dialogs_.pop_front();
    step(dialog);
  }
  // Must be read before hide(), after which a dialog left open would look closed too.
  run.closed = !dialog.isVisible();
  run.result = dialog.result();
  dialog.hide();
  dialogRuns.push_back(run);
  return run.closed ? run.result : 0;
}

}  // namespace quovara::testing
