/*
 * Builds the fixed description of every window of the panel and answers lookups in it. Each
 * accessor at the end calls its Make function once, on first use, and from then on returns the
 * same constant table; the helpers append the button groups that several windows share. Lookups
 * scan the entries in order, so the order within a table matters: it decides which entry an
 * unnamed lookup by kind and position returns. Identifiers repeat from window to window, so an id
 * means something only together with its table.
 */
#include "panel/logic/ControlTable.h"

namespace quovara {

// Returns the first match, so an id must be unique within its window. Many entries share kNoId,
// and asking for it gives just the first of them; FindUnnamed reaches the others. The pointer
// leads into `controls` and is valid as long as that vector is unchanged.
const ControlEntry* WindowTable::Find(int id) const {
  for (const ControlEntry& entry : controls) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// An unknown id and a control without a caption, such as the drop-down list 1081, both give an
// empty string; use Find to tell them apart.
std::string WindowTable::Caption(int id) const {
  const ControlEntry* entry = Find(id);
  return entry == nullptr ? std::string() : entry->caption;
}

const ControlEntry* WindowTable::FindUnnamed(ControlKind kind, int n) const {
  for (const ControlEntry& entry : controls) {
    // n is counted down only when id and kind both match, because && stops at the first false
    // test. In the "Page Extension" dialog, n = 1 for static texts passes "MIME Type Name" (1
    // becomes 0) and returns "Page Extension". A negative n finds nothing.
    if (entry.id == kNoId && entry.kind == kind && n-- == 0) return &entry;
  }
  return nullptr;
}

namespace {

using K = ControlKind;
constexpr ControlEvent kClick = ControlEvent::kClicked;

// The Add, Edit, Remove and Clear All (`clearAll`) buttons beside each list.
void AddListButtons(std::vector<ControlEntry>& controls, int clearAll = 1035) {
  // The Advanced, Domain Filter and Redirection pages share these ids, and the Advanced page
  // passes its own for Clear All. The buttons go to the end of the vector, so call this right
  // after adding the list they belong to.
  controls.push_back({1032, K::kPushButton, "&Add", {}, kClick});
  controls.push_back({1033, K::kPushButton, "&Edit", {}, kClick});
  controls.push_back({1034, K::kPushButton, "&Remove", {}, kClick});
  controls.push_back({clearAll, K::kPushButton, "&Clear All", {}, kClick});
}

// A dialog's default button reading `ok` and its "&Cancel" button.
void AddDialogButtons(std::vector<ControlEntry>& controls, const char* ok) {
  // The caption varies but the id stays kIdOk, so a dialog's logic can test for it whatever the
  // button reads.
  controls.push_back({kIdOk, K::kDefaultButton, ok, {}, kClick});
  controls.push_back({kIdCancel, K::kPushButton, "&Cancel", {}, kClick});
}

WindowTable MakeMainWindow() {
  WindowTable table{"Quovara ISAPI Filter - Control Panel", {}};
  table.controls = {
      {1055, K::kStaticText, "", {}},  // the banner, a picture
      {1019, K::kDefaultButton, "About", {}, kClick},
      {1023, K::kPushButton, "&Save", {}, kClick},
      {1025, K::kPushButton, "&Exit", {}, kClick},
  };
  return table;
}

// QUOVARA_VERSION is joined to the text before it at compile time, so it must be defined as a
// quoted string. The Close button carries kIdOk, and there is no Cancel button.
WindowTable MakeAboutDialog() {
  WindowTable table{"About", {}};
  table.controls = {
      {kNoId, K::kStaticText, "Quovara ISAPI Filter Control Panel", {}},
      // The one version, the project's.
      {kNoId, K::kStaticText, "QuovaraPanel " QUOVARA_VERSION, {}},
      {kIdOk, K::kDefaultButton, "Close", {}, kClick},
  };
  return table;
}

WindowTable MakeBackupRestorePage() {
  WindowTable table{"Backup/Restore Management", {}};
  table.controls = {
      {kNoId, K::kGroupBox, "Backup/Restore configuration", {}},
      {kNoId,
       K::kStaticText,
       "You can restore your previous configuration from your existed INI file. To backup your "
       "current configuration, you can export your current INI file and save it at another "
       "place.",
       {}},
      {115, K::kPushButton, "&Restore configuration file", {}, kClick},
      {116, K::kPushButton, "&Backup configuration file", {}, kClick},
  };
  return table;
}

// The 64-bit box 1078 has no event, so its clicks are not reported and the logic must read its
// state when it needs it. The list 1081 reports a changed selection instead of a click. The
// Priority group box has an id, so FindUnnamed does not count it.
WindowTable MakeBasicPage() {
  WindowTable table{"Basic Configuration", {}};
  table.controls = {
      {kNoId, K::kGroupBox, "Internet Information Services (IIS) Setup", {}},
      {kNoId,
       K::kStaticText,
       "Configure Internet Information Services (IIS) to use Quovara ISAPI filter. IIS restart "
       "is required before changes take effect.",
       {}},
      {1070, K::kCheckBox, "Enable Server Variables", {}, kClick},
      {1078, K::kCheckBox, "Use X64 IIS", {}},
      {1081, K::kDropDownList, "", {}, ControlEvent::kSelectionChanged},
      {1003, K::kPushButton, "&Add to Web server", {}, kClick},
      {1001, K::kPushButton, "R&emove from Web server", {}, kClick},
      {1064, K::kGroupBox, "Priority", {}},
      {1060, K::kRadioButton, "Low", {}, kClick},
      {1065, K::kRadioButton, "Medium", {}, kClick},
      {1062, K::kRadioButton, "High", {}, kClick},
  };
  return table;
}

WindowTable MakeAdvancedPage() {
  WindowTable table{"Advanced Configuration", {}};
  table.controls = {
      {kNoId, K::kGroupBox, "Page Extensions", {}},
      {kNoId,
       K::kStaticText,
       "Quovara ISAPI filter only process pages with following extensions.",
       {}},
      {1031, K::kListManyRows, "", {{"MIME Type Name", 210}, {"Page Extension", 230}}},
  };
  // Clear All is 1037 on this page, not the default 1035.
  AddListButtons(table.controls, 1037);
  // Kept apart so that the list's buttons come between the list and the logging controls; in the
  // first list of entries these would precede the buttons.
  const std::vector<ControlEntry> rest = {
      {kNoId, K::kGroupBox, "Logging", {}},
      {1016, K::kCheckBox, "Enable logging", {}, kClick},
      {kNoId, K::kStaticText, "Log file directory:", {}},
      // The paths are shown only: the configuration takes them from the pickers alone.
      {1017, K::kReadOnlyField, "", {}},
      {114, K::kPushButton, "...", {}, kClick},
      {kNoId, K::kGroupBox, "Quovara Database", {}},
      {kNoId, K::kStaticText, "Database file directory:", {}},
      {1043, K::kReadOnlyField, "", {}},
      {1000, K::kPushButton, "...", {}, kClick},
      // The database for IPv6 clients, beside the one above (optional).
      {kNoId, K::kStaticText, "IPv6 database file:", {}},
      {1101, K::kReadOnlyField, "", {}},
      {1102, K::kPushButton, "...", {}, kClick},
      {1103, K::kCheckBox, "Send values in &upper case", {}, kClick},
  };
  table.controls.insert(table.controls.end(), rest.begin(), rest.end());
  return table;
}

// The text fields report no event, so typing goes unnoticed until a button is clicked.
WindowTable MakePageExtensionDialog() {
  WindowTable table{"Page Extension", {}};
  table.controls = {
      {kNoId, K::kGroupBox, "Page Extensions Properties", {}},
      {kNoId, K::kStaticText, "MIME Type Name", {}},
      {1044, K::kTextField, "", {}},
      {kNoId, K::kStaticText, "Page Extension", {}},
      {1042, K::kTextField, "", {}},
  };
  AddDialogButtons(table.controls, "&Apply");
  return table;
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

WindowTable MakeRedirectionPage() {
  WindowTable table{"Redirection", {}};
  table.controls = {
      {kNoId, K::kGroupBox, "Redirection Settings", {}},
      {kNoId,
       K::kStaticText,
       "Redirect visitors to specific URL based on their country. Please add \"http://\" in "
       "front your URL if you made redirection to external Website.",
       {}},
      {1005, K::kCheckBox, "Enable Redirection", {}, kClick},
      {1028,
       K::kListOneRow,
       "",
       {{"Domain Name", 100}, {"Country Code", 80}, {"Original URL", 150}, {"Redirect to", 150}}},
  };
  AddListButtons(table.controls);
  return table;
}

// The caption is the same as that of the page that opens this dialog, so the caption alone cannot
// tell the two windows apart.
WindowTable MakeRedirectionDialog() {
  WindowTable table{"Redirection", {}};
  table.controls = {
      {kNoId, K::kGroupBox, "Redirection Properties", {}},
      {kNoId, K::kStaticText, "Domain", {}},
      {1046, K::kDropDownList, "", {}},
      {kNoId, K::kStaticText, "Country", {}},
      {1039, K::kDropDownList, "", {}},
      {kNoId, K::kStaticText, "Original URL", {}},
      {1040, K::kTextField, "", {}},
      {kNoId, K::kStaticText, "Redirect to", {}},
      {1041, K::kTextField, "", {}},
  };
  AddDialogButtons(table.controls, "&Apply");
  return table;
}

}  // namespace

// The local static is built on the first call, which C++ makes safe between threads, and lives
// until the program ends. References and entry pointers taken from it can therefore be kept. The
// accessors below work the same way.
const WindowTable& MainWindowTable() {
  static const WindowTable table = MakeMainWindow();
  return table;
}

const WindowTable& AboutDialogTable() {
  static const WindowTable table = MakeAboutDialog();
  return table;
}

const WindowTable& BackupRestorePageTable() {
  static const WindowTable table = MakeBackupRestorePage();
  return table;
}

const WindowTable& BasicPageTable() {
  static const WindowTable table = MakeBasicPage();
  return table;
}

const WindowTable& AdvancedPageTable() {
  static const WindowTable table = MakeAdvancedPage();
  return table;
}

const WindowTable& PageExtensionDialogTable() {
  static const WindowTable table = MakePageExtensionDialog();
  return table;
}

const WindowTable& RedirectionPageTable() {
  static const WindowTable table = MakeRedirectionPage();
  return table;
}

const WindowTable& RedirectionDialogTable() {
  static const WindowTable table = MakeRedirectionDialog();
  return table;
}

const WindowTable& DomainFilterPageTable() {
  static const WindowTable table = MakeDomainFilterPage();
  return table;
}

const WindowTable& DomainDialogTable() {
  static const WindowTable table = MakeDomainDialog();
  return table;
}

}  // namespace quovara
