// Win32Controls: the PanelView of a Win32 dialog (a property page, a modal dialog or the
// main window): each control is the dialog's child with its identifier (GetDlgItem), and
// what the view does to it depends on its class: texts through the "W" calls (UTF-8 in
// the logic, UTF-16 in the window), check states of buttons, a combo box's items and
// selection, a report-style list view's rows and its selection mark.
//
// SetUpLists gives each list of a window's table its columns, whole-row selection and
// grid lines; EventOf says which WM_COMMAND notification is the event of a control that
// the table names, so that a dialog procedure passes the logic only those.
//
// Owned by its window's object; the HWND is attached once the window exists and outlives
// the calls. GUI thread only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "panel/logic/ControlTable.h"
#include "panel/logic/PanelView.h"

namespace quovara {

class Win32Controls : public virtual PanelView {
 public:
  // The dialog window whose controls this view shows.
  void Attach(HWND window) { window_ = window; }
  HWND window() const { return window_; }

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

  // Gives every list of `table` its columns (headers and widths), whole-row selection and
  // grid lines.
  void SetUpLists(const WindowTable& table) const;

  // True when the WM_COMMAND notification `code` from control `id` is the event that
  // `table` names for it (a click of a button, a selection change of a drop-down list).
  static bool IsEvent(const WindowTable& table, int id, int code);

 protected:
  HWND Control(int id) const { return GetDlgItem(window_, id); }

 private:
  // Sets the texts of row `row` of list `list` from its second column on.
  static void SetCells(HWND list, int row, const std::vector<std::string>& cells, size_t first);

  HWND window_ = nullptr;
};

}  // namespace quovara
