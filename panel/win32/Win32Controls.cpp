/*
 * Carries out the logic's view calls on real window controls by sending each one the message of
 * its class: button, combo box or list view. No state is kept for texts, rows or selections; each
 * read asks the control itself. Text is converted by WideText on the way in and WindowText on the
 * way out. SetUpLists gives the lists their columns, which the row methods then fill, and IsEvent
 * decides which notifications count as events of the table.
 */
#include "panel/win32/Win32Controls.h"

#include <commctrl.h>

#include "panel/win32/Win32Text.h"

namespace quovara {

std::string Win32Controls::Text(int id) const { return WindowText(Control(id)); }

void Win32Controls::SetText(int id, const std::string& text) {
  SetWindowTextW(Control(id), WideText(text).c_str());
}

bool Win32Controls::Checked(int id) const {
  // A check box in the indeterminate state reads as not checked.
  return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Controls::SetChecked(int id, bool checked) {
  SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32Controls::Enabled(int id) const {
  HWND control = Control(id);
  return control != nullptr && IsWindowEnabled(control);
}

void Win32Controls::SetEnabled(int id, bool enabled) { EnableWindow(Control(id), enabled); }

void Win32Controls::SetVisible(int id, bool visible) {
  ShowWindow(Control(id), visible ? SW_SHOW : SW_HIDE);
}

void Win32Controls::SetItems(int id, const std::vector<std::string>& items) {
  HWND list = Control(id);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    const std::wstring text = WideText(item);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Leaves no item chosen, so the caller selects one afterwards if it wants one.
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

int Win32Controls::Selection(int id) const {
  HWND list = Control(id);
  if (list == nullptr) return -1;
  const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void Win32Controls::Select(int id, int index) {
  HWND list = Control(id);
  const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  // An index outside the list clears the selection. With three items, 2 is selected, while 3 and
  // -1 both send -1.
  const bool names = index >= 0 && index < count;
  SendMessageW(list, CB_SETCURSEL, names ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1), 0);
}

void Win32Controls::ClearRows(int id) { SendMessageW(Control(id), LVM_DELETEALLITEMS, 0, 0); }

void Win32Controls::AppendRow(int id, const std::vector<std::string>& cells) {
  HWND list = Control(id);
  if (list == nullptr) return;
  // LVITEMW takes a non-const pointer, hence a local string that lives until the message has been
  // handled. A row without cells is still inserted, with an empty first text.
  std::wstring first = cells.empty() ? std::wstring() : WideText(cells.front());
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  // The current count is the index just past the last row: with three rows (0 to 2) the new one
  // goes in at 3.
  item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = first.data();
  const LRESULT row = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // Inserting sets only the first column, so the others follow from column 1. The row number comes
  // from the list's reply, and a failed insert (-1) writes no cells.
  if (row >= 0) SetCells(list, static_cast<int>(row), cells, 1);
}

void Win32Controls::SetRow(int id, int row, const std::vector<std::string>& cells) {
  HWND list = Control(id);
  // RowCount is 0 for a missing list, so this test covers that case as well.
  if (row < 0 || row >= RowCount(id)) return;
  SetCells(list, row, cells, 0);
}

void Win32Controls::SetCells(HWND list, int row, const std::vector<std::string>& cells,
                             size_t first) {
  // Columns beyond the given cells keep their former text.
  for (size_t column = first; column < cells.size(); ++column) {
    std::wstring text = WideText(cells[column]);
    LVITEMW item{};
    item.iSubItem = static_cast<int>(column);
    item.pszText = text.data();
    // The row travels in the message's first parameter; the item carries only the column and the
    // text.
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
}

void Win32Controls::DeleteRow(int id, int row) {
  HWND list = Control(id);
  // The deleted row's selection goes with it, so no row has the mark (SelectionMark).
  SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
}

int Win32Controls::RowCount(int id) const {
  HWND list = Control(id);
  return list == nullptr ? 0 : static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

int Win32Controls::SelectionMark(int id) const {
  HWND list = Control(id);
  if (list == nullptr) return -1;
  const int mark = static_cast<int>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
  // -1 means that no row has been marked yet, so there is no state to ask for.
  if (mark < 0) return -1;
  // The mark stays on a row the administrator has since unselected; it counts while the
  // row is selected.
  const LRESULT state =
      SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(mark), LVIS_SELECTED);
  return (state & LVIS_SELECTED) != 0 ? mark : -1;
}

// Call once per window: the columns are inserted rather than replaced, so a second call would add
// them again.
void Win32Controls::SetUpLists(const WindowTable& table) const {
  for (const ControlEntry& entry : table.controls) {
    if (entry.kind != ControlKind::kListOneRow && entry.kind != ControlKind::kListManyRows)
      continue;
    HWND list = Control(entry.id);
    const DWORD look = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
    // The first `look` is the mask of styles to change and the second their new values, so other
    // extended styles stay as they are.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, look, look);
    for (size_t i = 0; i < entry.columns.size(); ++i) {
      std::wstring header = WideText(entry.columns[i].header);
      LVCOLUMNW column{};
      column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
      column.fmt = LVCFMT_LEFT;
      column.cx = entry.columns[i].width;
      column.pszText = header.data();
      column.iSubItem = static_cast<int>(i);
      // Inserting at i in ascending order keeps the columns in the table's order, and gives column
      // i the subitem number that SetCells writes to.
      SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
  }
}

// Notification codes are numbered separately for each control class, so a code has meaning only
// together with the entry's event kind. An identifier the table lacks, or an entry without an
// event, gives false for every code.
bool Win32Controls::IsEvent(const WindowTable& table, int id, int code) {
  const ControlEntry* entry = table.Find(id);
  if (entry == nullptr) return false;
  switch (entry->event) {
    case ControlEvent::kClicked:
      return code == BN_CLICKED;
    case ControlEvent::kSelectionChanged:
      // Sent for the administrator's choice only, not for CB_SETCURSEL.
      return code == CBN_SELCHANGE;
    case ControlEvent::kNone:
      break;
  }
  return false;
}

}  // namespace quovara
