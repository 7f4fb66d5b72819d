/*
 * Builds the page's widgets from the logic's control table and leaves the behaviour to the logic.
 * The constructor makes three group boxes, gives the interactive controls their ids and finally
 * routes their events to logic_, which works back on the window as its view. When the logic needs
 * a dialog it calls RunDialog, which wraps the dialog's logic in a window and hands that to the
 * context's runner. The page holds the context by reference, so the context must outlive it.
 */
#include "panel/PageAdvancedConfiguration.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "panel/DialogPageExtension.h"
#include "panel/ReportList.h"

namespace quovara {

namespace {

using Logic = AdvancedConfigurationLogic;
using K = ControlKind;

// A read-only field (the paths are shown only) with identifier `id`, a child of `parent`.
QLineEdit* ShownPath(int id, QWidget* parent) {
  auto* field = Named(new QLineEdit(parent), id);
  field->setReadOnly(true);
  return field;
}

}  // namespace

// logic_ receives *this before a single control exists, so its constructor must not reach for one;
// Initialise fills them later.
PageAdvancedConfiguration::PageAdvancedConfiguration(PanelContext& context, QWidget* parent)
    : PanelPage(parent),
      QtControls(static_cast<QWidget&>(*this)),
      context_(context),
      logic_(*this, context.config, context.prompts) {
  const WindowTable& table = Logic::Table();
  // Group boxes and labels carry no id, so their captions are picked by kind and zero-based index:
  // group box 1 is "Logging", static text 3 "IPv6 database file:". Reordering such entries in the
  // table changes the captions here.
  auto* extensions = new QGroupBox(UnnamedCaption(table, K::kGroupBox, 0), this);
  auto* explanation = new QLabel(UnnamedCaption(table, K::kStaticText, 0), extensions);
  explanation->setWordWrap(true);
  auto* list = new ReportList(Logic::kIdList, table.Find(Logic::kIdList)->columns,
                              QAbstractItemView::ExtendedSelection, extensions);
  auto* listButtons = new QVBoxLayout;
  for (int id :
       {Logic::kIdAdd, Logic::kIdEdit, Logic::kIdRemove, Logic::kIdClearAllOfTheAdvancedPage}) {
    listButtons->addWidget(Named(new QPushButton(TableCaption(table, id), extensions), id));
  }
  listButtons->addStretch(1);
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(list, 1);
  listRow->addLayout(listButtons);
  auto* extensionsLayout = new QVBoxLayout(extensions);
  extensionsLayout->addWidget(explanation);
  extensionsLayout->addLayout(listRow);

  auto* logging = new QGroupBox(UnnamedCaption(table, K::kGroupBox, 1), this);
  auto* loggingBox = Named(new QCheckBox(TableCaption(table, Logic::kIdEnableLogging), logging),
                           Logic::kIdEnableLogging);
  auto* logFolderField = ShownPath(Logic::kIdLogFolder, logging);
  auto* logFolderButton =
      Named(new QPushButton(TableCaption(table, Logic::kIdLogFolderButton), logging),
            Logic::kIdLogFolderButton);
  auto* loggingLayout = new QGridLayout(logging);
  // Spans the three columns, so the label, field and button line up in the row below.
  loggingLayout->addWidget(loggingBox, 0, 0, 1, 3);
  loggingLayout->addWidget(new QLabel(UnnamedCaption(table, K::kStaticText, 1), logging), 1, 0);
  loggingLayout->addWidget(logFolderField, 1, 1);
  loggingLayout->addWidget(logFolderButton, 1, 2);

  auto* database = new QGroupBox(UnnamedCaption(table, K::kGroupBox, 2), this);
  auto* databaseField = ShownPath(Logic::kIdDatabase, database);
  auto* databaseButton =
      Named(new QPushButton(TableCaption(table, Logic::kIdDatabaseButton), database),
            Logic::kIdDatabaseButton);
  auto* database6Field = ShownPath(Logic::kIdDatabase6, database);
  auto* database6Button =
      Named(new QPushButton(TableCaption(table, Logic::kIdDatabase6Button), database),
            Logic::kIdDatabase6Button);
  auto* upperCaseBox =
      Named(new QCheckBox(TableCaption(table, Logic::kIdUpperCaseValues), database),
            Logic::kIdUpperCaseValues);
  auto* databaseLayout = new QGridLayout(database);
  databaseLayout->addWidget(new QLabel(UnnamedCaption(table, K::kStaticText, 2), database), 0, 0);
  databaseLayout->addWidget(databaseField, 0, 1);
  databaseLayout->addWidget(databaseButton, 0, 2);
  databaseLayout->addWidget(new QLabel(UnnamedCaption(table, K::kStaticText, 3), database), 1, 0);
  databaseLayout->addWidget(database6Field, 1, 1);
  databaseLayout->addWidget(database6Button, 1, 2);
  databaseLayout->addWidget(upperCaseBox, 2, 0, 1, 3);

  auto* page = new QVBoxLayout(this);
  // Only this group has a stretch factor, so spare height goes to the list.
  page->addWidget(extensions, 1);
  page->addWidget(logging);
  page->addWidget(database);

  // Comes last because wiring needs the named controls; a click on Add then arrives as
  // OnCommand(1032).
  Route([this](int id) { logic_.OnCommand(id); });
  Wire(table);
}

int PageAdvancedConfiguration::RunDialog(DialogLogic& dialog) {
  // The window lives only for this call; what was entered must be left in `dialog`, which the
  // caller keeps.
  DialogPageExtension window(dialog, this);
  return context_.dialogs.RunDialog(window);
}

}  // namespace quovara
