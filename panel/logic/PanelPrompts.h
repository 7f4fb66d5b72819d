// PanelPrompts: every question the control panel puts to the administrator outside its
// own windows: message boxes (the MessageSink calls), the file and folder pickers, and
// the running of its modal dialogs.
//
// The panel shows them with Qt (QtPrompts); tests answer them from a script
// (testing/ScriptedPrompts), so that every handler runs with no person at the screen.
// The pages keep a reference; the application owns the one object of a run. GUI thread.
#pragma once

#include <string>

#include "iis/MessageSink.h"

namespace quovara {

class PanelDialog;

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

  // Initialises the Qt view's modal dialog `dialog` (PanelDialog::Initialise) and, unless
  // that closed it, runs it modally; returns its result (kAccepted or kRejected). The
  // logic never calls it: it runs its dialogs through PageView::RunDialog, which the Qt
  // view implements with this.
  virtual int RunDialog(PanelDialog& dialog) = 0;
};

}  // namespace quovara
