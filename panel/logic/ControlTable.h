// ControlTable: the controls of each page and dialog of the control panel, as one table
// that every toolkit's view is built from and held to: each control's identifier, kind,
// caption, list columns (header and width in pixels at the Windows dialog font), and the
// event its window reports to the logic. Controls without an identifier (group boxes,
// static texts) have id kNoId.
//
// The tables are constants; any thread.
#pragma once

#include <string>
#include <vector>

namespace quovara {

enum class ControlKind {
  kGroupBox,
  kStaticText,
  kTextField,
  kReadOnlyField,
  kCheckBox,
  kRadioButton,
  kDropDownList,
  kPushButton,
  kDefaultButton,
  kListOneRow,    // a report-style list, one row selected at a time
  kListManyRows,  // a report-style list, several rows selected at a time
};

// What the window tells the logic of a control (OnCommand): nothing, a click, or a
// drop-down list's selection changed by the administrator (not by the logic).
enum class ControlEvent { kNone, kClicked, kSelectionChanged };

struct ListColumn {
  const char* header;
  int width;  // pixels at the Windows dialog font
};

struct ControlEntry {
  int id;
  ControlKind kind;
  const char* caption;
  std::vector<ListColumn> columns;
  ControlEvent event = ControlEvent::kNone;
};

struct WindowTable {
  // The page's tab caption or the dialog's caption.
  const char* caption;
  std::vector<ControlEntry> controls;

  // The entry of control `id`; nullptr when the window has none.
  const ControlEntry* Find(int id) const;
  // The caption of control `id` ("" when none).
  std::string Caption(int id) const;
  // Entry `n` (from 0) of kind `kind` among those without an identifier; nullptr when
  // there are not so many.
  const ControlEntry* FindUnnamed(ControlKind kind, int n = 0) const;
};

constexpr int kNoId = -1;

// The identifiers of the two buttons of every modal dialog.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// The main window (the five pages' tabs are not controls of it) and its "About" box.
const WindowTable& MainWindowTable();
const WindowTable& AboutDialogTable();

// The Backup/Restore Management page.
const WindowTable& BackupRestorePageTable();

// The Basic Configuration page.
const WindowTable& BasicPageTable();

// The Advanced Configuration page and its "Page Extension" dialog.
const WindowTable& AdvancedPageTable();
const WindowTable& PageExtensionDialogTable();

// The Domain Filter page and its "Domain Name" dialog.
const WindowTable& DomainFilterPageTable();
const WindowTable& DomainDialogTable();

// The Redirection page and its "Redirection" dialog.
const WindowTable& RedirectionPageTable();
const WindowTable& RedirectionDialogTable();

}  // namespace quovara
