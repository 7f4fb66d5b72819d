// AdvancedConfigurationLogic: the behaviour of the "Advanced Configuration" page. It edits
// the page-extension list (MIMEType: MIME type name and page extension per row of list
// 1031, through PageExtensionDialogLogic; an extension "*", which admits every page, is
// shown as "every page"), the log folder (Logging), the database file (IPDB), the IPv6
// database file (IPDB6) and whether header values go in upper case (UpperCaseValues) of
// the run's configuration. Every change goes into the configuration at once and sets its
// `modified` flag; the three paths are shown read-only (1017, 1043, 1101) and change only
// through their "..." pickers (and unchecking "Enable logging"). A picked path that the
// file could not give back whole (too long, a line break, outer blanks or quotes) is
// refused with a warning. Remove leaves the other rows as they are.
//
// Row i of the list always shows key i and value i of the MIMEType list. Owned by the
// page's window; GUI thread only.
#pragma once

#include <string>

#include "config/IniConfig.h"
#include "panel/logic/ControlTable.h"
#include "panel/logic/ListPageLogic.h"
#include "panel/logic/PanelPrompts.h"
#include "panel/logic/PanelView.h"

namespace quovara {

class AdvancedConfigurationLogic : public ListPageLogic {
 public:
  static constexpr int kIdList = 1031;
  static constexpr int kIdEnableLogging = 1016;
  static constexpr int kIdLogFolder = 1017;
  static constexpr int kIdLogFolderButton = 114;
  static constexpr int kIdDatabase = 1043;
  static constexpr int kIdDatabaseButton = 1000;
  static constexpr int kIdDatabase6 = 1101;
  static constexpr int kIdDatabase6Button = 1102;
  static constexpr int kIdUpperCaseValues = 1103;

  // The extension that admits every page, and how the list shows it.
  static constexpr const char* kEveryPageExtension = "*";
  static constexpr const char* kEveryPageShown = "every page";

  static constexpr const char* kLogFolderTitle = "Select folder to save your log file.";
  static constexpr const char* kDatabaseFilter = "IP DataBase(*.bin)|*.bin|All Files(*.*)|*.*||";
  static constexpr const char* kDatabaseSuffix = "TXT";

  AdvancedConfigurationLogic(PageView& view, IniConfig& config, PanelPrompts& prompts);

  static const WindowTable& Table() { return AdvancedPageTable(); }

  // Takes the log folder and database path from the configuration and fills the list.
  void Initialise();
  // The event of control `id`.
  void OnCommand(int id);

  // Appends the pair unless another row has the extension already (letter case ignored).
  void AddPageExtension(const std::string& name, const std::string& extension);
  // Replaces the pair of row `index`; nothing for an index that names no row.
  void UpdatePageExtension(const std::string& name, const std::string& extension, int index);

  // True when a row has the extension (letter case ignored), which AddPageExtension drops.
  bool HasExtension(const std::string& extension) const;
  // True when a row other than `except` has the MIME type name as the configuration file
  // compares names (ASCII letters without case), so that Save keeps only one of them.
  bool HasName(const std::string& name, int except) const;

  // "Enable logging" (1016): unchecking empties Logging; checking alone stores nothing.
  void OnClickedEnableLogging();
  // "..." of the log folder (114): the folder picker; the chosen folder becomes Logging.
  void OnClickedLogFolder();
  // "..." of the database (1000): the file picker; the chosen file becomes IPDB.
  void OnClickedDatabase();
  // "..." of the IPv6 database (1102): the same picker; the chosen file becomes IPDB6.
  void OnClickedDatabase6();
  // "Send values in &upper case" (1103), toggled by itself: UpperCaseValues "1" when
  // checked, "0" when not. The box starts checked unless UpperCaseValues is "0".
  void OnClickedUpperCaseValues();

  PanelPrompts& prompts() { return prompts_; }

 private:
  void RunEntryDialog(int row) override;

  // The texts of the row showing `name` and `extension`.
  static std::vector<std::string> RowOf(const std::string& name, const std::string& extension);
  // The database picker: the chosen file goes into `value` (and `shown`) after
  // Storable(`what`); the working folder is kept.
  void PickDatabase(const char* what, std::string& value, std::string& shown);
  // True when `path` can be stored as a BaseConfig value and read back whole; else false
  // after a warning that names `what` ("The log folder") and why.
  bool Storable(const char* what, const std::string& path);
  // Copies the members into the controls.
  void UpdateControls();

  PanelPrompts& prompts_;
  int logging_ = 0;
  std::string logFolder_;
  std::string databasePath_;
  std::string database6Path_;
  bool upperCaseValues_ = true;
};

}  // namespace quovara
