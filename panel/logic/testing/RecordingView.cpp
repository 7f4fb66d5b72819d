/*
 * Holds each identified control of a window's table in a map keyed by identifier, and lets a test
 * play the person at the window. Reads and writes alike go through At, which turns an unknown
 * identifier into a test failure plus a blank stand-by control. Click consults the table, then the
 * control's enabled flag, and only then calls the handler set by Route. For a dialog that handler
 * is the logic's OnCommand, and RunDialog ties the parts together: build the window, initialise
 * the logic, run one scripted step, record the outcome.
 */
#include "panel/logic/testing/RecordingView.h"

#include <gtest/gtest.h>

namespace quovara::testing {

RecordingView::RecordingView(const WindowTable& table) : table_(table) {
  for (const ControlEntry& entry : table.controls) {
    // Entries without an identifier would all share one map slot, and no call could tell them
    // apart.
    if (entry.id == kNoId) continue;
    Control& control = controls_[entry.id];
    control.text = entry.caption;
  }
}

// ADD_FAILURE does not stop the test, so a miss must still return something usable. The blank
// none_ is reset on each miss, so what was written after one failed lookup does not show up in the
// next.
RecordingView::Control& RecordingView::At(int id) {
  auto found = controls_.find(id);
  if (found != controls_.end()) return found->second;
  ADD_FAILURE() << "\"" << table_.caption << "\" has no control " << id;
  none_ = Control();
  return none_;
}

const RecordingView::Control& RecordingView::At(int id) const {
  return const_cast<RecordingView*>(this)->At(id);
}

void RecordingView::SetItems(int id, const std::vector<std::string>& items) {
  Control& control = At(id);
  control.items = items;
  // An index into the old items means nothing in the new ones, so the logic has to select again
  // after filling a list.
  control.selection = -1;
}

void RecordingView::Select(int id, int index) {
  Control& control = At(id);
  // The sign is tested before the cast, since -1 as size_t would be a huge number. With three
  // items, 2 is kept, while 3 and -1 both store -1.
  const bool inRange = index >= 0 && static_cast<size_t>(index) < control.items.size();
  control.selection = inRange ? index : -1;
}

void RecordingView::ClearRows(int id) {
  Control& control = At(id);
  control.rows.clear();
  control.mark = -1;
}

void RecordingView::AppendRow(int id, const std::vector<std::string>& cells) {
  At(id).rows.push_back(cells);
}

void RecordingView::SetRow(int id, int row, const std::vector<std::string>& cells) {
  Control& control = At(id);
  if (row >= 0 && static_cast<size_t>(row) < control.rows.size()) {
    control.rows[static_cast<size_t>(row)] = cells;
  }
}

void RecordingView::DeleteRow(int id, int row) {
  Control& control = At(id);
  if (row >= 0 && static_cast<size_t>(row) < control.rows.size()) {
    control.rows.erase(control.rows.begin() + row);
  }
  // The mark is dropped whichever row was named, so a caller that needs it must read it before
  // deleting.
  control.mark = -1;
}

std::vector<std::string> RecordingView::Column(int id, int column) const {
  std::vector<std::string> texts;
  for (const Row& row : At(id).rows) {
    // A row too short for the column gives an empty text, so the result has exactly one text per
    // row and positions match row numbers.
    texts.push_back(static_cast<size_t>(column) < row.size() ? row[static_cast<size_t>(column)]
                                                             : std::string());
  }
  return texts;
}

void RecordingView::Click(int id) {
  const ControlEntry* entry = table_.Find(id);
  if (entry == nullptr || entry->event == ControlEvent::kNone) {
    ADD_FAILURE() << "control " << id << " of \"" << table_.caption << "\" has no event";
    return;
  }
  // A disabled control takes no click, as in a window.
  if (At(id).enabled && handler_) handler_(id);
}

// The base keeps a reference to the logic's table, not a copy, so the table and the logic must
// outlive this window.
RecordingDialog::RecordingDialog(DialogLogic& logic) : RecordingView(logic.Table()), logic_(logic) {
  Route([this](int id) { logic_.OnCommand(*this, id); });
}

void RecordingDialog::EndDialog(int code) {
  closed = true;
  result = code;
}

int RecordingPageView::RunDialog(DialogLogic& dialog) {
  RecordingDialog window(dialog);
  DialogRun run{dialog.Table().caption, false, kRejected};
  // When Initialise returns false no step is taken from the script; the run is still recorded.
  if (dialog.Initialise(window)) {
    if (steps_.empty()) {
      ADD_FAILURE() << "unscripted dialog \"" << run.caption << "\"";
      window.EndDialog(kRejected);
    } else {
      // The step leaves the queue before it runs, so if it leads to another RunDialog, that one
      // finds the following step at the front. The inner run is then recorded before the outer
      // one.
      DialogStep step = std::move(steps_.front());
      steps_.pop_front();
      step(window);
    }
  }
  run.closed = window.closed;
  run.result = window.result;
  dialogRuns.push_back(run);
  // A dialog left open returns 0 to the logic, while its record keeps closed as false.
  return run.closed ? run.result : 0;
}

}  // namespace quovara::testing
