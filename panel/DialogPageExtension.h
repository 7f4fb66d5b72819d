// DialogPageExtension: the "Page Extension" dialog, which adds a pair of MIME type name
// and page extension to the Advanced page's list or edits the pair of one row. "Apply"
// hands both texts, exactly as typed, to the page (nothing when either is empty) and
// closes; a text that the configuration file could not hold as one list line is refused
// with a message and the dialog stays open. "Cancel" closes without change. A MIME type
// name that another row has already is stored only when the administrator goes on after
// a warning (the file keeps one entry per name); else the dialog stays open.
//
// Created on the stack by its page's handler and run through PanelPrompts::RunDialog;
// GUI thread only.
#pragma once

#include <QString>
#include <string>

#include "panel/PanelDialog.h"

class QLineEdit;

namespace quovara {

class PanelPrompts;
class PageAdvancedConfiguration;

class DialogPageExtension : public PanelDialog {
  Q_OBJECT

 public:
  // Adds (edit false, index -1) or edits row `index` of `page`, starting with the texts
  // given (as the file holds them); refusals are shown through `prompts`.
  DialogPageExtension(PageAdvancedConfiguration& page, PanelPrompts& prompts, bool edit, int index,
                      const std::string& name, const std::string& extension,
                      QWidget* parent = nullptr);

  // Puts the two texts into their fields.
  bool Initialise() override;

  // "Apply" (1): stores the pair through the page and closes, unless it is refused.
  void OnClickedApply();
  // "Cancel" (2): closes without change.
  void OnClickedCancel();

 private:
  // True to store a pair whose MIME type name another row has (the file would keep one of
  // the two) when the administrator answers the warning with Yes; true at once when no
  // other row has the name.
  bool GoOnWithName(const std::string& name, const std::string& extension);
  // Copies the members into the controls (toControls) or the controls into the members.
  void Exchange(bool toControls);

  PageAdvancedConfiguration& page_;
  PanelPrompts& prompts_;
  bool edit_;
  int index_;
  // The texts the dialog opened with, kept as bytes, and the texts of the fields.
  const std::string originalName_;
  const std::string originalExtension_;
  QString name_;
  QString extension_;
  QLineEdit* nameField_;
  QLineEdit* extensionField_;
};

}  // namespace quovara
