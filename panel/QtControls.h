// QtControls: the PanelView of a Qt window: each control is the child widget named after
// its identifier (ControlName), and what the view does to it depends on its class (a
// QLineEdit, QLabel or button for texts, a button for check states, a QComboBox for the
// drop-down lists, a ReportList for the lists). Wire connects the controls whose table
// entry has an event to one handler, which takes the control's identifier.
//
// Owned by the window it views, which outlives it; GUI thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "panel/PanelContext.h"

class QHBoxLayout;
#include "panel/logic/ControlTable.h"
#include "panel/logic/PanelView.h"

namespace quovara {

class QtControls : public virtual PanelView {
 public:
  explicit QtControls(QWidget& window) : window_(window) {}

  std::string Text(int id) const override;
  void SetText(int id, const std::string& text) override;
  bool Checked(int id) const override;
  void SetChecked(int id, bool checked) override;
  bool Enabled(int id) const override;
  void SetEnabled(int id, bool enabled) override;
  void SetVisible(int id, bool visible) override;
  void SetItems(int id, const std::vector<std::string>& items) override;
  int Selection(int id) const override;
  void Select(int id, int index) override;
  void ClearRows(int id) override;
  void AppendRow(int id, const std::vector<std::string>& cells) override;
  void SetRow(int id, int row, const std::vector<std::string>& cells) override;
  void DeleteRow(int id, int row) override;
  int RowCount(int id) const override;
  int SelectionMark(int id) const override;

  // Sends the event of every control of `table` that has one to the current handler.
  void Wire(const WindowTable& table);
  // The handler of the wired events (by default the window's logic).
  void Route(std::function<void(int id)> handler) { handler_ = std::move(handler); }

  // The control with identifier `id`; nullptr when the window has none of that class.
  template <typename Control>
  Control* Find(int id) const {
    return window_.findChild<Control*>(ControlName(id));
  }

 private:
  QWidget& window_;
  std::function<void(int id)> handler_;
};

// The caption of control `id` of `table`, and that of its control `n` (from 0) of `kind`
// among those without an identifier.
inline QString TableCaption(const WindowTable& table, int id) {
  return QString::fromStdString(table.Caption(id));
}
inline QString UnnamedCaption(const WindowTable& table, ControlKind kind, int n = 0) {
  const ControlEntry* entry = table.FindUnnamed(kind, n);
  return entry == nullptr ? QString() : QString::fromUtf8(entry->caption);
}

// The Add, Edit, Remove and Clear All buttons of a list page, children of `page` with the
// captions of `table`, in a row, left-aligned.
QHBoxLayout* ListButtonRow(QWidget* page, const WindowTable& table);

}  // namespace quovara
