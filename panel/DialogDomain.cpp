/*
 * Builds a one-field form with its captions taken from DomainDialogTable, hands the group to
 * LayOut together with the OK caption, and calls WireToLogic once the field exists under its id.
 */
#include "panel/DialogDomain.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "panel/logic/DomainDialogLogic.h"

namespace quovara {

DialogDomain::DialogDomain(DialogLogic& logic, QWidget* parent) : LogicDialog(logic, parent) {
  const WindowTable& table = DomainDialogTable();
  auto* group = new QGroupBox(UnnamedCaption(table, ControlKind::kGroupBox));
  auto* field = Named(new QLineEdit, DomainDialogLogic::kIdDomain);
  field->setMinimumWidth(240);
  // The label and field are made without a parent; this layout gives them to the group.
  auto* fieldRow = new QHBoxLayout(group);
  fieldRow->addWidget(new QLabel(UnnamedCaption(table, ControlKind::kStaticText)));
  fieldRow->addWidget(field, 1);
  LayOut(group, TableCaption(table, kIdOk));
  WireToLogic();
}

}  // namespace quovara
