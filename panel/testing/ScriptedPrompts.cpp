/*
 * Runs a modal dialog without an event loop of its own: the dialog is initialised, shown, and
 * driven by one scripted step that returns when it is done.
 */
#include "panel/testing/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace quovara::testing {

bool ScriptedPrompts::Done() const { return ScriptedAnswers::Done() && dialogs_.empty(); }

int ScriptedPrompts::RunDialog(PanelDialog& dialog) {
  DialogRun run;
  // A refused initialisation counts as closed, and uses up no step.
  if (!dialog.Initialise()) {
    run.closed = true;
    run.result = dialog.result();
    dialogRuns.push_back(run);
    return run.result;
  }
  dialog.show();
  if (dialogs_.empty()) {
    ADD_FAILURE() << "unscripted dialog \"" << dialog.windowTitle().toStdString() << "\"";
    dialog.reject();
  } else {
    DialogStep step = std::move(dialogs_.front());
    dialogs_.pop_front();
    step(dialog);
  }
  // Visibility is read before hide(), which would otherwise make every dialog look closed.
  run.closed = !dialog.isVisible();
  run.result = dialog.result();
  dialog.hide();
  dialogRuns.push_back(run);
  return run.closed ? run.result : 0;
}

}  // namespace quovara::testing
