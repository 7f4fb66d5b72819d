// Win32Prompts: the panel's prompts shown with Win32: MessageBoxW for the message boxes
// (texts and captions from UTF-8, the warning icon where asked), SHBrowseForFolderW for the
// folder picker (its newer form, file-system folders only, with an edit box for a typed
// path; COM must be initialised on the thread), and
// GetOpenFileNameW or GetSaveFileNameW for the file pickers (the read-only box hidden; the
// Save As form asks before replacing a file; the working folder is left as it was). Each
// belongs to the window that is active when it opens. The Win32 view runs its dialogs
// itself (PageView::RunDialog).
//
// The application owns the one object of a run; GUI thread only.
#pragma once

#include <string>

#include "panel/logic/PanelPrompts.h"

namespace quovara {

class Win32Prompts : public PanelPrompts {
 public:
  Answer Show(const std::string& text, const std::string& caption, Buttons buttons = Buttons::kOk,
              Icon icon = Icon::kNone) override;
  bool ChooseFile(const FileChoice& choice, std::string& path) override;
  bool ChooseFolder(const std::string& title, std::string& path) override;

  // A "Name(*.x)|*.x|All Files(*.*)|*.*||" filter as the file dialogs take it: each "|"
  // a NUL, ending in two.
  static std::wstring FilterFor(const std::string& filter);
};

}  // namespace quovara
