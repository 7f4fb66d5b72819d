/*
 * Keeps the advanced page's controls and the configuration in memory in step. A command is routed
 * to its handler, which changes the configuration, marks it modified and refreshes the controls
 * from the page's own members; an id not handled here goes to the list base class. The page
 * extensions are held as two parallel vectors, names and extensions, whose index is also the row
 * in the view, so an edit has to touch all three at the same position.
 */
#include "panel/logic/AdvancedConfigurationLogic.h"

#include <filesystem>
#include <system_error>

#include "panel/logic/FileText.h"
#include "panel/logic/ListEntries.h"
#include "panel/logic/ListEntryCheck.h"
#include "panel/logic/PageExtensionDialogLogic.h"
#include "platform/AsciiText.h"

namespace quovara {

AdvancedConfigurationLogic::AdvancedConfigurationLogic(PageView& view, IniConfig& config,
                                                       PanelPrompts& prompts)
    : ListPageLogic(view, config, kIdList, config.mimeTypeKeys, config.mimeTypeValues,
                    kIdClearAllOfTheAdvancedPage),
      prompts_(prompts) {}

void AdvancedConfigurationLogic::OnCommand(int id) {
  switch (id) {
    case kIdEnableLogging:
      OnClickedEnableLogging();
      return;
    case kIdLogFolderButton:
      OnClickedLogFolder();
      return;
    case kIdDatabaseButton:
      OnClickedDatabase();
      return;
    case kIdDatabase6Button:
      OnClickedDatabase6();
      return;
    case kIdUpperCaseValues:
      OnClickedUpperCaseValues();
      return;
    default:
      OnListCommand(id);
  }
}

void AdvancedConfigurationLogic::Initialise() {
  const IniConfig& config = config_;
  // From the members' initial values, so that a Reload starts where the first run did.
  logging_ = 0;
  logFolder_.clear();
  databasePath_.clear();
  if (!config.logging.empty()) {
    logging_ = 1;
    logFolder_ = config.logging;
  }
  if (!config.ipdb.empty()) databasePath_ = config.ipdb;
  database6Path_ = config.ipdb6;
  // Only the exact text "0" unchecks the box; an empty value or any other text counts as on.
  upperCaseValues_ = config.upperCaseValues != "0";
  view_.ClearRows(kIdList);
  // The extensions decide how many rows there are: with two names and three extensions, the third
  // row appears with an empty name.
  for (size_t i = 0; i < config.mimeTypeValues.size(); ++i) {
    view_.AppendRow(kIdList, RowOf(i < config.mimeTypeKeys.size() ? config.mimeTypeKeys[i] : "",
                                   config.mimeTypeValues[i]));
  }
  UpdateControls();
}

void AdvancedConfigurationLogic::AddPageExtension(const std::string& name,
                                                  const std::string& extension) {
  // The extension identifies an entry, compared without regard to case: adding ".PHP" while ".php"
  // is listed changes nothing and leaves the modified flag as it was. The name is not checked
  // here.
  if (HasExtension(extension)) return;
  IniConfig& config = config_;
  config.mimeTypeKeys.push_back(name);
  config.mimeTypeValues.push_back(extension);
  view_.AppendRow(kIdList, RowOf(name, extension));
  config.modified = true;
}

// Replaces the entry in place, so its row number stays the same. An index that HasEntry rejects
// changes nothing. Duplicates are not looked for here.
void AdvancedConfigurationLogic::UpdatePageExtension(const std::string& name,
                                                     const std::string& extension, int index) {
  if (!HasEntry(config_.mimeTypeKeys, config_.mimeTypeValues, index)) return;
  const size_t i = static_cast<size_t>(index);
  config_.mimeTypeKeys[i] = name;
  config_.mimeTypeValues[i] = extension;
  view_.SetRow(kIdList, index, RowOf(name, extension));
  config_.modified = true;
}

bool AdvancedConfigurationLogic::HasExtension(const std::string& extension) const {
  return FileText::FindIgnoringCase(config_.mimeTypeValues, extension) >= 0;
}

// `except` is the row to pass over, so that an entry being edited does not clash with its own
// name; with -1 every row is compared.
bool AdvancedConfigurationLogic::HasName(const std::string& name, int except) const {
  const std::vector<std::string>& names = config_.mimeTypeKeys;
  for (size_t i = 0; i < names.size(); ++i) {
    if (static_cast<int>(i) != except && ascii::EqualNoCase(names[i], name)) return true;
  }
  return false;
}

void AdvancedConfigurationLogic::RunEntryDialog(int row) {
  // The row's texts as the file holds them, so that the dialog keeps their bytes.
  const size_t i = static_cast<size_t>(row);
  const bool edit = row >= 0;
  // For a new entry `row` is negative and `i` has wrapped to a huge number, so `edit` must be
  // tested before `i` is used as an index.
  PageExtensionDialogLogic dialog(
      *this, edit, row, edit && i < config_.mimeTypeKeys.size() ? config_.mimeTypeKeys[i] : "",
      edit ? config_.mimeTypeValues[i] : "");
  view_.RunDialog(dialog);
}

void AdvancedConfigurationLogic::OnClickedEnableLogging() {
  // The folder is itself the stored setting, as Initialise reads an empty one as logging off.
  // Unchecking therefore erases it, and checking the box again does not bring it back.
  if (logging_ == 1) {
    config_.logging.clear();
    logFolder_.clear();
    logging_ = 0;
  } else {
    // Logging takes effect only once a folder is chosen with the "..." button.
    logging_ = 1;
  }
  config_.modified = true;
  UpdateControls();
}

void AdvancedConfigurationLogic::OnClickedLogFolder() {
  std::string folder;
  // Cancelling and an empty choice both leave the page and the modified flag untouched.
  if (!prompts_.ChooseFolder(kLogFolderTitle, folder) || folder.empty()) return;
  if (!Storable("The log folder", folder)) return;
  // The check box is left as it is: the folder alone turns logging on in the file.
  logFolder_ = folder;
  config_.logging = folder;
  config_.modified = true;
  UpdateControls();
}

void AdvancedConfigurationLogic::OnClickedDatabase() {
  PickDatabase("The database file", config_.ipdb, databasePath_);
}

void AdvancedConfigurationLogic::OnClickedDatabase6() {
  PickDatabase("The IPv6 database file", config_.ipdb6, database6Path_);
}

// `value` is the configuration's text and `shown` the page's copy of it. Both change only when a
// file is chosen and its path can be stored; otherwise the old path stays.
void AdvancedConfigurationLogic::PickDatabase(const char* what, std::string& value,
                                              std::string& shown) {
  std::error_code error;
  // Read before the picker opens and set again after a file is chosen, so that relative paths keep
  // their meaning if the picker moved the working folder. If it cannot be read, the picker gets an
  // empty start folder and nothing is set afterwards.
  const std::filesystem::path workingFolder = std::filesystem::current_path(error);
  PanelPrompts::FileChoice choice;
  choice.save = false;
  choice.filter = kDatabaseFilter;
  choice.defaultSuffix = kDatabaseSuffix;
  choice.startFolder = error ? std::string() : workingFolder.string();
  std::string path;
  if (prompts_.ChooseFile(choice, path)) {
    if (Storable(what, path)) {
      value = path;
      config_.modified = true;
      shown = path;
    }
    // With an error code passed, a folder that has gone in the meantime does not throw, and the
    // controls are still refreshed.
    if (!error) std::filesystem::current_path(workingFolder, error);
  }
  UpdateControls();
}

void AdvancedConfigurationLogic::OnClickedUpperCaseValues() {
  upperCaseValues_ = !upperCaseValues_;
  config_.upperCaseValues = upperCaseValues_ ? "1" : "0";
  config_.modified = true;
  UpdateControls();
}

// Tells the user why a path is refused. Callers ask before they assign, so a refused path never
// reaches the configuration.
bool AdvancedConfigurationLogic::Storable(const char* what, const std::string& path) {
  const std::string problem = ListEntryCheck::ValueProblem(path);
  if (problem.empty()) return true;
  prompts_.Show(ListEntryCheck::Message(what, problem), ListEntryCheck::kCaption,
                MessageSink::Buttons::kOk, MessageSink::Icon::kWarning);
  return false;
}

std::vector<std::string> AdvancedConfigurationLogic::RowOf(const std::string& name,
                                                           const std::string& extension) {
  // Only the row's texts are converted for display; the configuration keeps its own bytes. The
  // entry for every page is recognised by its exact stored text.
  return {FileText::Shown(name), extension == kEveryPageExtension ? std::string(kEveryPageShown)
                                                                  : FileText::Shown(extension)};
}

void AdvancedConfigurationLogic::UpdateControls() {
  // Taken from the member, not the configuration: the box can be checked while no folder is set
  // yet.
  view_.SetChecked(kIdEnableLogging, logging_ == 1);
  view_.SetText(kIdLogFolder, FileText::Shown(logFolder_));
  view_.SetText(kIdDatabase, FileText::Shown(databasePath_));
  view_.SetText(kIdDatabase6, FileText::Shown(database6Path_));
  view_.SetChecked(kIdUpperCaseValues, upperCaseValues_);
}

}  // namespace quovara
