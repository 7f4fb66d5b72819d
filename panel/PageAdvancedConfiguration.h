// PageAdvancedConfiguration: the "Advanced Configuration" page of the main window. It
// edits the page-extension list (MIMEType: MIME type name and page extension per row,
// through DialogPageExtension), the log folder (Logging) and the database file (IPDB) of
// the run's configuration. Every change goes into the configuration at once and sets its
// `modified` flag; the two paths are shown read-only and change only through their "..."
// pickers (and unchecking "Enable logging"). A picked path that the file could not give
// back whole (too long, a line break, outer blanks or quotes) is refused with a warning.
//
// Row i of the list always shows key i and value i of the MIMEType list. Owned by
// PageMain; GUI thread only.
#pragma once

#include <string>

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quovara {

class ReportList;

class PageAdvancedConfiguration : public PanelPage {
  Q_OBJECT

 public:
  static constexpr const char* kLogFolderTitle = "Select folder to save your log file.";
  static constexpr const char* kDatabaseFilter = "IP DataBase(*.bin)|*.bin|All Files(*.*)|*.*||";
  static constexpr const char* kDatabaseSuffix = "TXT";

  explicit PageAdvancedConfiguration(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override { return QStringLiteral("Advanced Configuration"); }
  // Takes the log folder and database path from the configuration and fills the list.
  void Initialise() override;

  // Appends the pair unless another row has the extension already (letter case ignored).
  void AddPageExtension(const std::string& name, const std::string& extension);
  // Replaces the pair of row `index`.
  void UpdatePageExtension(const std::string& name, const std::string& extension, int index);

  // True when a row has the extension (letter case ignored), which AddPageExtension drops.
  bool HasExtension(const std::string& extension) const;
  // True when a row other than `except` has the MIME type name as the configuration file
  // compares names (ASCII letters without case), so that Save keeps only one of them.
  bool HasName(const std::string& name, int except) const;

  // "Add" (1032): the page-extension dialog for a new pair.
  void OnClickedAdd();
  // "Edit" (1033): the dialog on the row with the selection mark; nothing without one.
  void OnClickedEdit();
  // "Remove" (1034): removes the row with the selection mark; nothing without one.
  void OnClickedRemove();
  // "Clear All" (1037): empties the list.
  void OnClickedClearAll();
  // "Enable logging" (1016): unchecking empties Logging; checking alone stores nothing.
  void OnClickedEnableLogging();
  // "..." of the log folder (114): the folder picker; the chosen folder becomes Logging.
  void OnClickedLogFolder();
  // "..." of the database (1000): the file picker; the chosen file becomes IPDB.
  void OnClickedDatabase();

 private:
  void AppendRow(const std::string& name, const std::string& extension);
  // True when `path` can be stored as a BaseConfig value and read back whole; else false
  // after a warning that names `what` ("The log folder") and why.
  bool Storable(const char* what, const std::string& path);
  // Copies the members into the controls.
  void UpdateControls();

  PanelContext& context_;
  int logging_ = 0;
  std::string logFolder_;
  std::string databasePath_;
  ReportList* list_;
  QCheckBox* loggingBox_;
  QLineEdit* logFolderField_;
  QLineEdit* databaseField_;
};

}  // namespace quovara
