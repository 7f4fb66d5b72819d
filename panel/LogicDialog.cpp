/*
 * Passes the table's caption and routed control ids between a dialog window and its logic, leaving
 * wiring to derived constructors.
 */
#include "panel/LogicDialog.h"

namespace quovara {

LogicDialog::LogicDialog(DialogLogic& logic, QWidget* parent)
    : PanelDialog(parent), QtControls(static_cast<QWidget&>(*this)), logic_(logic) {
  setWindowTitle(QString::fromUtf8(logic.Table().caption));
  Route([this](int id) { logic_.OnCommand(*this, id); });
}

void LogicDialog::WireToLogic() { Wire(logic_.Table()); }

}  // namespace quovara
