// RecordingView: a page's or dialog's controls kept in memory, for the logic's tests: each
// control of the window's table holds its text, check state, enabled and visible flags,
// drop-down items and selection, list rows and selection mark, as the logic left them. A
// test sets what a person would (a typed text, a selected row) and clicks a control,
// which sends its event to the logic as the window would (nothing for a disabled one).
// A control the table lacks fails the running test.
//
// RecordingPageView runs the page's dialogs: each is initialised over a RecordingDialog
// and handed to the next scripted step, and recorded as closed or left open.
//
// Test code only; one thread.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "panel/logic/ControlTable.h"
#include "panel/logic/DialogLogic.h"
#include "panel/logic/PanelView.h"

namespace quovara::testing {

class RecordingView : public virtual PanelView {
 public:
  using Row = std::vector<std::string>;

  struct Control {
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    std::vector<std::string> items;
    int selection = -1;
    std::vector<Row> rows;
    int mark = -1;
  };

  explicit RecordingView(const WindowTable& table);

  std::string Text(int id) const override { return At(id).text; }
  void SetText(int id, const std::string& text) override { At(id).text = text; }
  bool Checked(int id) const override { return At(id).checked; }
  void SetChecked(int id, bool checked) override { At(id).checked = checked; }
  bool Enabled(int id) const override { return At(id).enabled; }
  void SetEnabled(int id, bool enabled) override { At(id).enabled = enabled; }
  void SetVisible(int id, bool visible) override { At(id).visible = visible; }
  void SetItems(int id, const std::vector<std::string>& items) override;
  int Selection(int id) const override { return At(id).selection; }
  void Select(int id, int index) override;
  void ClearRows(int id) override;
  void AppendRow(int id, const std::vector<std::string>& cells) override;
  void SetRow(int id, int row, const std::vector<std::string>& cells) override;
  void DeleteRow(int id, int row) override;
  int RowCount(int id) const override { return static_cast<int>(At(id).rows.size()); }
  int SelectionMark(int id) const override { return At(id).mark; }

  // The control as the logic left it.
  const Control& Get(int id) const { return At(id); }
  // The texts of column `column` of list `id`, row by row.
  std::vector<std::string> Column(int id, int column = 0) const;
  // Selects row `row` of list `id` as a click on it does; -1 leaves none selected.
  void SelectRow(int id, int row) { At(id).mark = row; }
  // Clicks control `id` (or, for a drop-down list, chooses its selected item): its event
  // goes to the window's handler unless it is disabled (nothing happens, as in a window);
  // a control the table gives no event fails the test.
  void Click(int id);
  // The handler of the clicks (the logic's OnCommand).
  void Route(std::function<void(int id)> handler) { handler_ = std::move(handler); }

 private:
  Control& At(int id);
  const Control& At(int id) const;

  const WindowTable& table_;
  std::map<int, Control> controls_;
  Control none_;
  std::function<void(int id)> handler_;
};

// A dialog's window in memory, over the dialog's logic.
class RecordingDialog : public RecordingView, public DialogView {
 public:
  explicit RecordingDialog(DialogLogic& logic);

  void EndDialog(int result) override;

  DialogLogic& logic() { return logic_; }
  bool closed = false;
  int result = kRejected;

 private:
  DialogLogic& logic_;
};

class RecordingPageView : public RecordingView, public PageView {
 public:
  using DialogStep = std::function<void(RecordingDialog&)>;
  // One run of a dialog: its caption, whether it closed and its result.
  struct DialogRun {
    std::string caption;
    bool closed = false;
    int result = kRejected;
  };

  explicit RecordingPageView(const WindowTable& table) : RecordingView(table) {}

  // What to do in the next dialog once it is initialised.
  void Dialog(DialogStep step) { steps_.push_back(std::move(step)); }
  bool Done() const { return steps_.empty(); }

  int RunDialog(DialogLogic& dialog) override;

  std::vector<DialogRun> dialogRuns;

 private:
  std::deque<DialogStep> steps_;
};

}  // namespace quovara::testing
