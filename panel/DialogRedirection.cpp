/*
 * Builds a four-row form, two pickers above two text fields, with captions from
 * RedirectionDialogTable. Each input gets its id when it is made, and WireToLogic follows once all
 * are laid out.
 */
#include "panel/DialogRedirection.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "panel/logic/RedirectionDialogLogic.h"

namespace quovara {

DialogRedirection::DialogRedirection(DialogLogic& logic, QWidget* parent)
    : LogicDialog(logic, parent) {
  using Logic = RedirectionDialogLogic;
  const WindowTable& table = RedirectionDialogTable();
  // Selection-only pickers that keep the lists' order.
  auto* domainPicker = Named(new QComboBox, Logic::kIdDomain);
  domainPicker->setEditable(false);
  auto* countryPicker = Named(new QComboBox, Logic::kIdCountry);
  countryPicker->setEditable(false);
  // The index here is the grid row, and the keyboard test tabs through the inputs in this order.
  QWidget* rows[] = {domainPicker, countryPicker, Named(new QLineEdit, Logic::kIdOriginalUrl),
                     Named(new QLineEdit, Logic::kIdRedirectTo)};

  auto* group = new QGroupBox(UnnamedCaption(table, ControlKind::kGroupBox));
  auto* grid = new QGridLayout(group);
  for (int row = 0; row < 4; ++row) {
    // The same index picks the caption: row 2 pairs the table's third static text with the
    // original URL field, so table and array must keep one order.
    grid->addWidget(new QLabel(UnnamedCaption(table, ControlKind::kStaticText, row)), row, 0);
    grid->addWidget(rows[row], row, 1);
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(1, 280);

  LayOut(group, TableCaption(table, kIdOk));
  WireToLogic();
}

}  // namespace quovara
