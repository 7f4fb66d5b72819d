// PageExtensionDialogLogic: the behaviour of the "Page Extension" dialog, which adds a
// pair of MIME type name (1044) and page extension (1042) to the Advanced page's list or
// edits the pair of one row. "Apply" hands both texts, exactly as typed, to the page
// (nothing when either is empty) and closes; a text that the configuration file could
// not hold as one list line is refused with a message and the dialog stays open.
// "Cancel" closes without change. A MIME type name that another row has already is
// stored only when the administrator goes on after a warning (the file keeps one entry
// per name); else the dialog stays open.
//
// Created on the stack by its page's logic, which it calls back; GUI thread only.
#pragma once

#include <string>

#include "panel/logic/DialogLogic.h"

namespace quovara {

class AdvancedConfigurationLogic;

class PageExtensionDialogLogic : public DialogLogic {
 public:
  static constexpr int kIdName = 1044;
  static constexpr int kIdExtension = 1042;

  // Adds (edit false, index -1) or edits row `index` of `page`, starting with the texts
  // given (as the file holds them).
  PageExtensionDialogLogic(AdvancedConfigurationLogic& page, bool edit, int index, std::string name,
                           std::string extension);

  const WindowTable& Table() const override { return PageExtensionDialogTable(); }
  // Puts the two texts into their fields.
  bool Initialise(DialogView& view) override;
  void OnCommand(DialogView& view, int id) override;

  // "Apply" (1): stores the pair through the page and closes, unless it is refused.
  void OnClickedApply(DialogView& view);

 private:
  // True to store a pair whose MIME type name another row has (the file would keep one of
  // the two) when the administrator answers the warning with Yes; true at once when no
  // other row has the name.
  bool GoOnWithName(const std::string& name, const std::string& extension);
  // Copies the members into the controls (toControls) or the controls into the members.
  void Exchange(DialogView& view, bool toControls);

  AdvancedConfigurationLogic& page_;
  const bool edit_;
  const int index_;
  // The texts the dialog opened with, kept as bytes, and the texts of the fields.
  const std::string originalName_;
  const std::string originalExtension_;
  std::string name_;
  std::string extension_;
};

}  // namespace quovara
