// MessageSink: where the web server operations show their message boxes.
//
// Each call is one message box with no owner window that waits for the administrator's
// answer. The control panel implements it with its toolkit's message boxes, the quovara
// tool prints to standard output, and tests answer from a script. Called on the thread
// that runs the operation (the panel's GUI thread).
#pragma once

#include <string>

namespace quovara {

class MessageSink {
 public:
  enum class Buttons { kOk, kYesNo };
  enum class Icon { kNone, kWarning };
  enum class Answer { kOk, kYes, kNo };

  virtual ~MessageSink() = default;

  // Shows `text` under `caption` and returns the button pressed.
  virtual Answer Show(const std::string& text, const std::string& caption,
                      Buttons buttons = Buttons::kOk, Icon icon = Icon::kNone) = 0;
};

}  // namespace quovara
