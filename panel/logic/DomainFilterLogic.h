// DomainFilterLogic: the behaviour of the "Domain Filter" page. It edits the Domain list
// of the run's configuration: the web-site domains the filter works for. Each domain is
// stored as typed, as both key and value of its entry; row i of list 1038 shows value i.
// DomainDialogLogic adds or edits one domain through AddDomain and UpdateDomain; Remove
// refills the list after deleting the row.
//
// Owned by the page's window; GUI thread only.
#pragma once

#include <string>

#include "config/IniConfig.h"
#include "panel/logic/ControlTable.h"
#include "panel/logic/ListPageLogic.h"
#include "panel/logic/PanelPrompts.h"
#include "panel/logic/PanelView.h"

namespace quovara {

class DomainFilterLogic : public ListPageLogic {
 public:
  static constexpr int kIdList = 1038;

  DomainFilterLogic(PageView& view, IniConfig& config, PanelPrompts& prompts);

  static const WindowTable& Table() { return DomainFilterPageTable(); }

  // Fills the list from the configuration.
  void Initialise() { ReloadDomainList(); }
  // The event of control `id`.
  void OnCommand(int id) { OnListCommand(id); }

  // Appends `domain` to the Domain list, refills the rows, sets `modified`.
  void AddDomain(const std::string& domain);
  // Replaces entry `index` of the Domain list with `domain`, refills, sets `modified`;
  // nothing for an index that names no entry.
  void UpdateDomain(const std::string& domain, int index);
  // Deletes every row and shows the Domain list again.
  void ReloadDomainList();

  PanelPrompts& prompts() { return prompts_; }

 private:
  void RunEntryDialog(int row) override;
  void AfterRemove() override { ReloadDomainList(); }

  PanelPrompts& prompts_;
};

}  // namespace quovara
