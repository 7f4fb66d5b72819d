// DialogDomain: the window of the "Domain Name" dialog (DomainDialogLogic): the group box
// "Website Domain" with the "http://" label in front of the domain field, and the "&Add"
// and "&Cancel" buttons.
//
// Created on the stack by the Domain Filter page's RunDialog; GUI thread only.
#pragma once

#include "panel/LogicDialog.h"

namespace quovara {

class DialogDomain : public LogicDialog {
  Q_OBJECT

 public:
  DialogDomain(DialogLogic& logic, QWidget* parent = nullptr);
};

}  // namespace quovara
