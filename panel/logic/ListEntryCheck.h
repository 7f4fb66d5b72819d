// ListEntryCheck: whether the configuration file can keep a list entry (a domain, a page
// extension, a redirection rule) as one line "key=value", or a BaseConfig value (the log
// folder, the database path), and give it back whole on the next load; and the message
// the panel shows when it cannot.
//
// The file splits a line at its first "=", takes a line starting with "[" as a section
// and one starting with ";" as a comment, cannot hold a line break, and reads list lines
// and values back with at most IniConfig::kValueBufferSize - 1 characters; a value comes
// back without the blanks and the pair of quotes around it. Stateless; any thread.
#pragma once

#include <string>

namespace quovara {

class ListEntryCheck {
 public:
  // Empty when `key` and `value` can be stored as one list line; else why not, as the end
  // of a sentence ("it holds a line break").
  static std::string Problem(const std::string& key, const std::string& value);

  // Empty when `value`, stored as a BaseConfig value, is read back whole; else why not.
  static std::string ValueProblem(const std::string& value);

  // The refusal that a dialog shows: `what` ("The domain") cannot be stored, and why.
  static std::string Message(const std::string& what, const std::string& problem);

  // The caption of that refusal.
  static constexpr const char* kCaption = "Warning";
};

}  // namespace quovara
