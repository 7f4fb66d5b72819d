/*
 * Each call is recorded first and then answered from the front of its own queue, so messages,
 * files and folders are scripted independently. An empty queue fails the test but still returns a
 * refusal (kNo or false), which lets the code under test carry on.
 */
#include "panel/logic/testing/ScriptedAnswers.h"

#include <gtest/gtest.h>

namespace quovara::testing {

MessageSink::Answer ScriptedAnswers::Show(const std::string& text, const std::string& caption,
                                          Buttons buttons, Icon icon) {
  messages.push_back({text, caption, buttons, icon});
  // An OK box uses up no answer, so replies line up with the questions alone.
  if (buttons == Buttons::kOk) return Answer::kOk;
  if (answers_.empty()) {
    ADD_FAILURE() << "unscripted question \"" << text << "\" (" << caption << ")";
    return Answer::kNo;
  }
  Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

bool ScriptedAnswers::ChooseFile(const FileChoice& choice, std::string& path) {
  fileChoices.push_back(choice);
  if (files_.empty()) {
    ADD_FAILURE() << "unscripted file picker";
    return false;
  }
  std::optional<std::string> chosen = files_.front();
  files_.pop_front();
  // A scripted cancel is used up like a path, but leaves `path` untouched.
  if (!chosen) return false;
  path = *chosen;
  return true;
}

bool ScriptedAnswers::ChooseFolder(const std::string& title, std::string& path) {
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

}  // namespace quovara::testing
