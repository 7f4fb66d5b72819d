// PanelView: the controls of one page or dialog of the control panel as its logic sees
// them, each found by its numeric identifier (the control tables of ControlTable.h), with
// no toolkit in sight. Texts are UTF-8, as shown. A toolkit's window implements it (the
// Qt panel's QtControls); tests use RecordingView.
//
// PageView adds what a page does beyond its controls: running one of its modal dialogs.
// DialogView adds what a dialog does: closing itself with a result.
//
// The view is owned by its window; it outlives the logic that calls it. GUI thread only.
#pragma once

#include <string>
#include <vector>

namespace quovara {

class DialogLogic;

class PanelView {
 public:
  virtual ~PanelView() = default;

  // A text field's or a static text's text.
  virtual std::string Text(int id) const = 0;
  virtual void SetText(int id, const std::string& text) = 0;

  // A check box's or a radio button's check state.
  virtual bool Checked(int id) const = 0;
  virtual void SetChecked(int id, bool checked) = 0;

  // Whether the control takes input, and whether it is shown.
  virtual bool Enabled(int id) const = 0;
  virtual void SetEnabled(int id, bool enabled) = 0;
  virtual void SetVisible(int id, bool visible) = 0;

  // A drop-down list's items (replacing all there were, none selected) and its selected
  // item; -1 for none. Select with an index out of range selects nothing.
  virtual void SetItems(int id, const std::vector<std::string>& items) = 0;
  virtual int Selection(int id) const = 0;
  virtual void Select(int id, int index) = 0;

  // A report list's rows: all deleted, one appended (one text a column), one's texts
  // replaced, one deleted (no row keeps the selection mark after), their number, and the
  // row with the selection mark (the row most recently selected, while it is selected;
  // -1 for none).
  virtual void ClearRows(int id) = 0;
  virtual void AppendRow(int id, const std::vector<std::string>& cells) = 0;
  virtual void SetRow(int id, int row, const std::vector<std::string>& cells) = 0;
  virtual void DeleteRow(int id, int row) = 0;
  virtual int RowCount(int id) const = 0;
  virtual int SelectionMark(int id) const = 0;
};

class PageView : public virtual PanelView {
 public:
  // Runs `dialog` modally over the page: the dialog's window initialised by
  // DialogLogic::Initialise, its events sent to `dialog`; returns its result (kAccepted
  // or kRejected).
  virtual int RunDialog(DialogLogic& dialog) = 0;
};

class DialogView : public virtual PanelView {
 public:
  // Closes the dialog with `result` (kAccepted or kRejected).
  virtual void EndDialog(int result) = 0;
};

// A dialog's results (numbered as QDialog's Accepted and Rejected).
constexpr int kAccepted = 1;
constexpr int kRejected = 0;

}  // namespace quovara
