// DialogLogic: the behaviour of one of the panel's modal dialogs, apart from any toolkit.
// A page's logic creates it on the stack and hands it to PageView::RunDialog; the view
// shows the dialog's window (the controls of Table()), runs Initialise, and sends each
// event of a control to OnCommand, each time with the dialog's view.
//
// Owned by the page handler that runs it; GUI thread only.
#pragma once

#include "panel/logic/ControlTable.h"
#include "panel/logic/PanelView.h"

namespace quovara {

class DialogLogic {
 public:
  virtual ~DialogLogic() = default;

  // The dialog's caption and controls.
  virtual const WindowTable& Table() const = 0;

  // Puts the dialog's data into its controls; false when the dialog closed itself
  // (EndDialog) instead of opening.
  virtual bool Initialise(DialogView& view) = 0;

  // The event of control `id` (a click on a button).
  virtual void OnCommand(DialogView& view, int id) = 0;
};

}  // namespace quovara
