// DialogRedirection: the window of the "Redirection" dialog (RedirectionDialogLogic): in
// the group box "Redirection Properties", the domain and country pickers (selection only,
// in the lists' order) and the original URL and redirect-to fields, each after its label;
// and the "&Apply" and "&Cancel" buttons.
//
// Created on the stack by the Redirection page's RunDialog; GUI thread only.
#pragma once

#include "panel/LogicDialog.h"

namespace quovara {

class DialogRedirection : public LogicDialog {
  Q_OBJECT

 public:
  DialogRedirection(DialogLogic& logic, QWidget* parent = nullptr);
};

}  // namespace quovara
