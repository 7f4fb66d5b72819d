// ListPageLogic: what the three list pages (the page extensions of the Advanced page, the
// Domain Filter page, the Redirection page) do alike with a list of the configuration,
// parallel lists of keys and values shown one row an entry: Add (1032) and Edit (1033)
// open the page's dialog, Remove (1034) drops the entry with the selection mark, Clear
// All (1035) empties the list. Edit and Remove do nothing without a selection mark or
// with one beyond the entries. Each page supplies its dialog, and the step its Remove
// takes after the row is deleted.
//
// The Clear All button is 1035 on the Domain Filter and Redirection pages and 1037 on
// the Advanced page. Owned by its page; GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "panel/logic/PanelView.h"

namespace quovara {

class ListPageLogic {
 public:
  virtual ~ListPageLogic() = default;

  // The identifiers of the list's buttons.
  static constexpr int kIdAdd = 1032;
  static constexpr int kIdEdit = 1033;
  static constexpr int kIdRemove = 1034;
  static constexpr int kIdClearAll = 1035;
  static constexpr int kIdClearAllOfTheAdvancedPage = 1037;

  // Handles a click on one of the four buttons; false for another control.
  bool OnListCommand(int id);

  void OnClickedAdd();
  void OnClickedEdit();
  void OnClickedRemove();
  void OnClickedClearAll();

 protected:
  // The logic of list `listId` of `view`, showing the entries `keys` and `values` of
  // `config` (both lists of `config`), emptied by button `clearAllId`.
  ListPageLogic(PageView& view, IniConfig& config, int listId, std::vector<std::string>& keys,
                std::vector<std::string>& values, int clearAllId = kIdClearAll);

  // Runs the page's dialog: to add an entry when `row` is -1, else to edit entry `row`.
  virtual void RunEntryDialog(int row) = 0;
  // The page's step after Remove has deleted the row: none by default.
  virtual void AfterRemove() {}

  // The row with the selection mark when it names an entry; -1 otherwise.
  int MarkedEntry() const;

  PageView& view_;
  IniConfig& config_;
  const int listId_;
  const int clearAllId_;
  std::vector<std::string>& keys_;
  std::vector<std::string>& values_;
};

}  // namespace quovara
