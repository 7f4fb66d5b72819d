// DialogPageExtension: the window of the "Page Extension" dialog
// (PageExtensionDialogLogic): in the group box "Page Extensions Properties", the MIME
// type name and page extension fields, each after its label; and the "&Apply" and
// "&Cancel" buttons.
//
// Created on the stack by the Advanced page's RunDialog; GUI thread only.
#pragma once

#include "panel/LogicDialog.h"

namespace quovara {

class DialogPageExtension : public LogicDialog {
  Q_OBJECT

 public:
  DialogPageExtension(DialogLogic& logic, QWidget* parent = nullptr);
};

}  // namespace quovara
