// ExpectWiring: holds a Qt window to its control table: every control of the table is
// there with its identifier (ControlName), its kind's widget class, its caption, and for
// a list its columns' headers and widths and its selection; the controls without an
// identifier are there with their captions; and a click on each control whose entry has
// an event reaches the window's handler with that control's identifier, and nothing
// else does. Failures are reported to the running test.
//
// Test code only; GUI thread.
#pragma once

#include <QWidget>

#include "panel/QtControls.h"
#include "panel/logic/ControlTable.h"

namespace quovara::testing {

// Holds `window`, whose view is `controls`, to `table`. The check routes the window's
// events to itself; the window's own handler is gone after it.
void ExpectWiredAsTable(QWidget& window, QtControls& controls, const WindowTable& table);

}  // namespace quovara::testing
