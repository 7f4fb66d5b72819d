#include "panel/logic/ControlTable.h"

namespace quovara {

const ControlEntry* WindowTable::Find(int id) const {
  for (const ControlEntry& entry : controls) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

std::string WindowTable::Caption(int id) const {
  const ControlEntry* entry = Find(id);
  return entry == nullptr ? std::string() : entry->caption;
}

const ControlEntry* WindowTable::FindUnnamed(ControlKind kind) const {
  for (const ControlEntry& entry : controls) {
    if (entry.id == kNoId && entry.kind == kind) return &entry;
  }
  return nullptr;
}

namespace {

using K = ControlKind;
constexpr ControlEvent kClick = ControlEvent::kClicked;

// The Add, Edit, Remove and Clear All buttons under each list.
void AddListButtons(std::vector<ControlEntry>& controls) {
  controls.push_back({1032, K::kPushButton, "&Add", {}, kClick});
  controls.push_back({1033, K::kPushButton, "&Edit", {}, kClick});
  controls.push_back({1034, K::kPushButton, "&Remove", {}, kClick});
  controls.push_back({1035, K::kPushButton, "&Clear All", {}, kClick});
}

// A dialog's default button reading `ok` and its "&Cancel" button.
void AddDialogButtons(std::vector<ControlEntry>& controls, const char* ok) {
  controls.push_back({kIdOk, K::kDefaultButton, ok, {}, kClick});
  controls.push_back({kIdCancel, K::kPushButton, "&Cancel", {}, kClick});
}

WindowTable MakeDomainFilterPage() {
  WindowTable table{"Domain Filter", {}};
  table.controls = {
      {kNoId, K::kGroupBox, "Domain Filter Settings", {}},
      {kNoId,
       K::kStaticText,
       "Quovara ISAPI filter will only process domains listed in list below. Domains not "
       "listed will be ignored, Quovara server variables and redirection will be not "
       "available.",
       {}},
      {1038, K::kListOneRow, "", {{"Allowed Domain", 470}}},
  };
  AddListButtons(table.controls);
  return table;
}

WindowTable MakeDomainDialog() {
  WindowTable table{"Domain Name", {}};
  table.controls = {
      {kNoId, K::kGroupBox, "Website Domain", {}},
      {kNoId, K::kStaticText, "http://", {}},
      {1076, K::kTextField, "", {}},
  };
  // The default button reads "&Add" in edit mode too.
  AddDialogButtons(table.controls, "&Add");
  return table;
}

}  // namespace

const WindowTable& DomainFilterPageTable() {
  static const WindowTable table = MakeDomainFilterPage();
  return table;
}

const WindowTable& DomainDialogTable() {
  static const WindowTable table = MakeDomainDialog();
  return table;
}

}  // namespace quovara
