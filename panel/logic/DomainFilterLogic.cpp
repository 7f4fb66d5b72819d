#include "panel/logic/DomainFilterLogic.h"

#include "panel/logic/DomainDialogLogic.h"
#include "panel/logic/FileText.h"
#include "panel/logic/ListEntries.h"

namespace quovara {

DomainFilterLogic::DomainFilterLogic(PageView& view, IniConfig& config, PanelPrompts& prompts)
    : ListPageLogic(view, config, kIdList, config.domainKeys, config.domainValues),
      prompts_(prompts) {}

void DomainFilterLogic::AddDomain(const std::string& domain) {
  config_.domainKeys.push_back(domain);
  config_.domainValues.push_back(domain);
  ReloadDomainList();
  config_.modified = true;
}

void DomainFilterLogic::UpdateDomain(const std::string& domain, int index) {
  if (!HasEntry(config_.domainKeys, config_.domainValues, index)) return;
  const size_t i = static_cast<size_t>(index);
  config_.domainKeys[i] = domain;
  config_.domainValues[i] = domain;
  ReloadDomainList();
  config_.modified = true;
}

void DomainFilterLogic::ReloadDomainList() {
  view_.ClearRows(kIdList);
  for (const std::string& value : config_.domainValues) {
    view_.AppendRow(kIdList, {FileText::Shown(value)});
  }
}

void DomainFilterLogic::RunEntryDialog(int row) {
  // The domain as the file holds it, so that the dialog keeps its bytes.
  const bool edit = row >= 0;
  DomainDialogLogic dialog(*this, edit, row,
                           edit ? config_.domainValues[static_cast<size_t>(row)] : "");
  view_.RunDialog(dialog);
}

}  // namespace quovara
