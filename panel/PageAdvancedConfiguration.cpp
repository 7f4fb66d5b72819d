#include "panel/PageAdvancedConfiguration.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "panel/DialogPageExtension.h"
#include "panel/ReportList.h"
#include "panel/logic/FileText.h"
#include "panel/logic/ListEntryCheck.h"
#include "platform/AsciiText.h"

namespace quovara {

PageAdvancedConfiguration::PageAdvancedConfiguration(PanelContext& context, QWidget* parent)
    : PanelPage(parent), context_(context) {
  auto* extensions = new QGroupBox(QStringLiteral("Page Extensions"), this);
  auto* explanation = new QLabel(
      QStringLiteral("Quovara ISAPI filter only process pages with following extensions."),
      extensions);
  explanation->setWordWrap(true);
  list_ = new ReportList(1031, {{"MIME Type Name", 210}, {"Page Extension", 230}},
                         QAbstractItemView::ExtendedSelection, extensions);
  auto* add = Named(new QPushButton(QStringLiteral("&Add"), extensions), 1032);
  auto* edit = Named(new QPushButton(QStringLiteral("&Edit"), extensions), 1033);
  auto* remove = Named(new QPushButton(QStringLiteral("&Remove"), extensions), 1034);
  auto* clearAll = Named(new QPushButton(QStringLiteral("&Clear All"), extensions), 1037);
  auto* listButtons = new QVBoxLayout;
  listButtons->addWidget(add);
  listButtons->addWidget(edit);
  listButtons->addWidget(remove);
  listButtons->addWidget(clearAll);
  listButtons->addStretch(1);
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(list_, 1);
  listRow->addLayout(listButtons);
  auto* extensionsLayout = new QVBoxLayout(extensions);
  extensionsLayout->addWidget(explanation);
  extensionsLayout->addLayout(listRow);

  auto* logging = new QGroupBox(QStringLiteral("Logging"), this);
  loggingBox_ = Named(new QCheckBox(QStringLiteral("Enable logging"), logging), 1016);
  // The paths are shown only: the configuration takes them from the pickers alone.
  logFolderField_ = Named(new QLineEdit(logging), 1017);
  logFolderField_->setReadOnly(true);
  auto* logFolderButton = Named(new QPushButton(QStringLiteral("..."), logging), 114);
  auto* loggingLayout = new QGridLayout(logging);
  loggingLayout->addWidget(loggingBox_, 0, 0, 1, 3);
  loggingLayout->addWidget(new QLabel(QStringLiteral("Log file directory:"), logging), 1, 0);
  loggingLayout->addWidget(logFolderField_, 1, 1);
  loggingLayout->addWidget(logFolderButton, 1, 2);

  auto* database = new QGroupBox(QStringLiteral("Quovara Database"), this);
  databaseField_ = Named(new QLineEdit(database), 1043);
  databaseField_->setReadOnly(true);
  auto* databaseButton = Named(new QPushButton(QStringLiteral("..."), database), 1000);
  auto* databaseLayout = new QGridLayout(database);
  databaseLayout->addWidget(new QLabel(QStringLiteral("Database file directory:"), database), 0, 0);
  databaseLayout->addWidget(databaseField_, 0, 1);
  databaseLayout->addWidget(databaseButton, 0, 2);

  auto* page = new QVBoxLayout(this);
  page->addWidget(extensions, 1);
  page->addWidget(logging);
  page->addWidget(database);

  connect(add, &QPushButton::clicked, this, &PageAdvancedConfiguration::OnClickedAdd);
  connect(edit, &QPushButton::clicked, this, &PageAdvancedConfiguration::OnClickedEdit);
  connect(remove, &QPushButton::clicked, this, &PageAdvancedConfiguration::OnClickedRemove);
  connect(clearAll, &QPushButton::clicked, this, &PageAdvancedConfiguration::OnClickedClearAll);
  connect(loggingBox_, &QCheckBox::clicked, this,
          &PageAdvancedConfiguration::OnClickedEnableLogging);
  connect(logFolderButton, &QPushButton::clicked, this,
          &PageAdvancedConfiguration::OnClickedLogFolder);
  connect(databaseButton, &QPushButton::clicked, this,
          &PageAdvancedConfiguration::OnClickedDatabase);
}

void PageAdvancedConfiguration::Initialise() {
  const IniConfig& config = context_.config;
  // From the members' initial values, so that a Reload starts where the first run did.
  logging_ = 0;
  logFolder_.clear();
  databasePath_.clear();
  if (!config.logging.empty()) {
    logging_ = 1;
    logFolder_ = config.logging;
  }
  if (!config.ipdb.empty()) databasePath_ = config.ipdb;
  list_->clear();
  for (size_t i = 0; i < config.mimeTypeValues.size(); ++i) {
    AppendRow(i < config.mimeTypeKeys.size() ? config.mimeTypeKeys[i] : std::string(),
              config.mimeTypeValues[i]);
  }
  UpdateControls();
}

void PageAdvancedConfiguration::AddPageExtension(const std::string& name,
                                                 const std::string& extension) {
  if (HasExtension(extension)) return;
  IniConfig& config = context_.config;
  config.mimeTypeKeys.push_back(name);
  config.mimeTypeValues.push_back(extension);
  AppendRow(name, extension);
  config.modified = true;
}

void PageAdvancedConfiguration::UpdatePageExtension(const std::string& name,
                                                    const std::string& extension, int index) {
  IniConfig& config = context_.config;
  if (index < 0 || static_cast<size_t>(index) >= config.mimeTypeValues.size() ||
      static_cast<size_t>(index) >= config.mimeTypeKeys.size()) {
    return;
  }
  config.mimeTypeKeys[index] = name;
  config.mimeTypeValues[index] = extension;
  if (QTreeWidgetItem* row = list_->topLevelItem(index)) {
    row->setText(0, ShownText(name));
    row->setText(1, ShownText(extension));
  }
  config.modified = true;
}

bool PageAdvancedConfiguration::HasExtension(const std::string& extension) const {
  return FileText::FindIgnoringCase(context_.config.mimeTypeValues, extension) >= 0;
}

bool PageAdvancedConfiguration::HasName(const std::string& name, int except) const {
  const std::vector<std::string>& names = context_.config.mimeTypeKeys;
  for (size_t i = 0; i < names.size(); ++i) {
    if (static_cast<int>(i) != except && ascii::EqualNoCase(names[i], name)) return true;
  }
  return false;
}

void PageAdvancedConfiguration::OnClickedAdd() {
  DialogPageExtension dialog(*this, context_.prompts, false, -1, "", "", this);
  context_.prompts.RunDialog(dialog);
}

void PageAdvancedConfiguration::OnClickedEdit() {
  const int mark = list_->SelectionMark();
  const IniConfig& config = context_.config;
  if (mark < 0 || static_cast<size_t>(mark) >= config.mimeTypeValues.size()) return;
  // The row's texts as the file holds them, so that the dialog keeps their bytes.
  const size_t i = static_cast<size_t>(mark);
  DialogPageExtension dialog(*this, context_.prompts, true, mark,
                             i < config.mimeTypeKeys.size() ? config.mimeTypeKeys[i] : "",
                             config.mimeTypeValues[i], this);
  context_.prompts.RunDialog(dialog);
}

void PageAdvancedConfiguration::OnClickedRemove() {
  const int mark = list_->SelectionMark();
  IniConfig& config = context_.config;
  if (mark < 0 || static_cast<size_t>(mark) >= config.mimeTypeValues.size()) return;
  EraseEntry(config.mimeTypeKeys, config.mimeTypeValues, mark);
  // The other selected rows stay selected, but none carries the mark any more.
  list_->DeleteRow(mark);
  config.modified = true;
}

void PageAdvancedConfiguration::OnClickedClearAll() {
  list_->clear();
  context_.config.mimeTypeKeys.clear();
  context_.config.mimeTypeValues.clear();
  context_.config.modified = true;
}

void PageAdvancedConfiguration::OnClickedEnableLogging() {
  if (logging_ == 1) {
    context_.config.logging.clear();
    logFolder_.clear();
    logging_ = 0;
  } else {
    // Logging takes effect only once a folder is chosen with the "..." button.
    logging_ = 1;
  }
  context_.config.modified = true;
  UpdateControls();
}

void PageAdvancedConfiguration::OnClickedLogFolder() {
  std::string folder;
  if (!context_.prompts.ChooseFolder(kLogFolderTitle, folder) || folder.empty()) return;
  if (!Storable("The log folder", folder)) return;
  // The check box is left as it is: the folder alone turns logging on in the file.
  logFolder_ = folder;
  context_.config.logging = folder;
  context_.config.modified = true;
  UpdateControls();
}

void PageAdvancedConfiguration::OnClickedDatabase() {
  std::error_code error;
  const std::filesystem::path workingFolder = std::filesystem::current_path(error);
  PanelPrompts::FileChoice choice;
  choice.save = false;
  choice.filter = kDatabaseFilter;
  choice.defaultSuffix = kDatabaseSuffix;
  choice.startFolder = error ? std::string() : workingFolder.string();
  std::string path;
  if (context_.prompts.ChooseFile(choice, path)) {
    if (Storable("The database file", path)) {
      context_.config.ipdb = path;
      context_.config.modified = true;
      databasePath_ = path;
    }
    if (!error) std::filesystem::current_path(workingFolder, error);
  }
  UpdateControls();
}

bool PageAdvancedConfiguration::Storable(const char* what, const std::string& path) {
  const std::string problem = ListEntryCheck::ValueProblem(path);
  if (problem.empty()) return true;
  context_.prompts.Show(ListEntryCheck::Message(what, problem), ListEntryCheck::kCaption,
                        MessageSink::Buttons::kOk, MessageSink::Icon::kWarning);
  return false;
}

void PageAdvancedConfiguration::AppendRow(const std::string& name, const std::string& extension) {
  list_->AppendRow({ShownText(name), ShownText(extension)});
}

void PageAdvancedConfiguration::UpdateControls() {
  loggingBox_->setChecked(logging_ == 1);
  logFolderField_->setText(ShownText(logFolder_));
  databaseField_->setText(ShownText(databasePath_));
}

}  // namespace quovara
