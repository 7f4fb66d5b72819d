#include "panel/logic/ListPageLogic.h"

#include "panel/logic/ListEntries.h"

namespace quovara {

ListPageLogic::ListPageLogic(PageView& view, IniConfig& config, int listId,
                             std::vector<std::string>& keys, std::vector<std::string>& values,
                             int clearAllId)
    : view_(view),
      config_(config),
      listId_(listId),
      clearAllId_(clearAllId),
      keys_(keys),
      values_(values) {}

bool ListPageLogic::OnListCommand(int id) {
  if (id == clearAllId_) {
    OnClickedClearAll();
    return true;
  }
  switch (id) {
    case kIdAdd:
      OnClickedAdd();
      return true;
    case kIdEdit:
      OnClickedEdit();
      return true;
    case kIdRemove:
      OnClickedRemove();
      return true;
    default:
      return false;
  }
}

void ListPageLogic::OnClickedAdd() { RunEntryDialog(-1); }

void ListPageLogic::OnClickedEdit() {
  const int row = MarkedEntry();
  if (row >= 0) RunEntryDialog(row);
}

void ListPageLogic::OnClickedRemove() {
  const int row = MarkedEntry();
  if (row < 0) return;
  EraseEntry(keys_, values_, row);
  // The other rows stay as they are; none carries the mark any more.
  view_.DeleteRow(listId_, row);
  AfterRemove();
  config_.modified = true;
}

void ListPageLogic::OnClickedClearAll() {
  view_.ClearRows(listId_);
  keys_.clear();
  values_.clear();
  config_.modified = true;
}

int ListPageLogic::MarkedEntry() const {
  const int row = view_.SelectionMark(listId_);
  if (row < 0 || static_cast<size_t>(row) >= values_.size()) return -1;
  return row;
}

}  // namespace quovara
