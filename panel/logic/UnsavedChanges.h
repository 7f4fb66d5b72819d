// UnsavedChanges: the question the control panel asks before it ends while the
// configuration holds changes that are not saved (its `modified` flag). Exit asks it, and
// so do Escape in the main window and the title bar's close, which on Windows are the main
// dialog's one cancel command: without the question they would drop every unsaved edit.
// With nothing unsaved, nothing is asked.
//
// Knows no toolkit: the main window of each view calls it. Stateless; GUI thread (the
// question is a message box).
#pragma once

#include "config/IniConfig.h"
#include "iis/MessageSink.h"

namespace quovara {

class UnsavedChanges {
 public:
  static constexpr const char* kQuestion =
      "You have made changes to the configuration.\nAre you sure you want to exit without "
      "saving?";
  static constexpr const char* kCaption = "Exit without save?";

  // True when the control panel may end: nothing is unsaved, or the administrator answered
  // Yes to the question (Yes and No buttons, through `prompts`).
  static bool MayEnd(const IniConfig& config, MessageSink& prompts);
};

}  // namespace quovara
