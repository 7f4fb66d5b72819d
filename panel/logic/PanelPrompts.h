// PanelPrompts: every question the control panel puts to the administrator outside its
// own windows: message boxes (the MessageSink calls) and the file and folder pickers.
//
// Each view shows them with its toolkit (QtPrompts, win32/Win32Prompts); tests answer them
// from a script (testing/ScriptedAnswers), so that every handler runs with no person at
// the screen.
// The pages keep a reference; the application owns the one object of a run. GUI thread.
#pragma once

#include <string>

#include "iis/MessageSink.h"

namespace quovara {

class PanelPrompts : public MessageSink {
 public:
  // How a file picker is set up.
  struct FileChoice {
    // The Save As form (asks before replacing a file) instead of the Open form.
    bool save = false;
    // The file-type filter in the "Name(*.x)|*.x|All Files(*.*)|*.*||" form.
    std::string filter;
    // Appended after a dot to a typed name that has no extension ("TXT").
    std::string defaultSuffix;
    // The folder the picker starts in; empty for the toolkit's choice.
    std::string startFolder;
  };

  // Shows a file picker; true with the chosen full path in `path`, false when cancelled.
  virtual bool ChooseFile(const FileChoice& choice, std::string& path) = 0;

  // Shows a folder picker (file-system folders only, a path may be typed) titled `title`;
  // true with the chosen path in `path`, false when cancelled.
  virtual bool ChooseFolder(const std::string& title, std::string& path) = 0;
};

}  // namespace quovara
