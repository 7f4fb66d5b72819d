/*
 * Builds a form of two labelled fields with captions from PageExtensionDialogTable. The fields get
 * their ids when they are made, LayOut then places the group with the OK caption, and WireToLogic
 * runs last, on the finished controls.
 */
#include "panel/DialogPageExtension.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "panel/logic/PageExtensionDialogLogic.h"

namespace quovara {

DialogPageExtension::DialogPageExtension(DialogLogic& logic, QWidget* parent)
    : LogicDialog(logic, parent) {
  using Logic = PageExtensionDialogLogic;
  const WindowTable& table = PageExtensionDialogTable();
  auto* properties = new QGroupBox(UnnamedCaption(table, ControlKind::kGroupBox), this);
  auto* nameField = Named(new QLineEdit(properties), Logic::kIdName);
  auto* extensionField = Named(new QLineEdit(properties), Logic::kIdExtension);
  auto* fields = new QGridLayout(properties);
  // Labels are found by their position among the table's static texts, so 0 must stay the name's
  // and 1 the extension's.
  fields->addWidget(new QLabel(UnnamedCaption(table, ControlKind::kStaticText, 0), properties), 0,
                    0);
  fields->addWidget(nameField, 0, 1);
  fields->addWidget(new QLabel(UnnamedCaption(table, ControlKind::kStaticText, 1), properties), 1,
                    0);
  fields->addWidget(extensionField, 1, 1);

  LayOut(properties, TableCaption(table, kIdOk));
  setMinimumWidth(320);
  WireToLogic();
}

}  // namespace quovara
