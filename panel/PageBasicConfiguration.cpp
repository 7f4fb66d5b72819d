/*
 * Builds the setup and priority groups from the control table and connects them to the logic. The
 * logic is constructed first, with the page as its view, and gets the controls' ids through the
 * route once they are wired. The controls are created without a selection or state; the
 * constructor only takes their captions from the table.
 */
#include "panel/PageBasicConfiguration.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quovara {

PageBasicConfiguration::PageBasicConfiguration(PanelContext& context, QWidget* parent)
    : PanelPage(parent),
      QtControls(static_cast<QWidget&>(*this)),
      logic_(*this, context.config, context.prompts, context.system, context.isWow64) {
  using Logic = BasicConfigurationLogic;
  using K = ControlKind;
  const WindowTable& table = Logic::Table();
  auto* setup = new QGroupBox(UnnamedCaption(table, K::kGroupBox), this);
  auto* explanation = new QLabel(UnnamedCaption(table, K::kStaticText), setup);
  explanation->setWordWrap(true);
  auto* serverVariables =
      Named(new QCheckBox(TableCaption(table, Logic::kIdServerVariables), setup),
            Logic::kIdServerVariables);
  auto* x64 = Named(new QCheckBox(TableCaption(table, Logic::kIdX64), setup), Logic::kIdX64);
  auto* versionList = Named(new QComboBox(setup), Logic::kIdVersion);
  // Limits the choice to the list's entries, so no free text can reach the logic.
  versionList->setEditable(false);
  auto* add = Named(new QPushButton(TableCaption(table, Logic::kIdAdd), setup), Logic::kIdAdd);
  auto* remove =
      Named(new QPushButton(TableCaption(table, Logic::kIdRemove), setup), Logic::kIdRemove);

  auto* choice = new QHBoxLayout;
  choice->addWidget(versionList, 1);
  choice->addWidget(x64);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  auto* setupLayout = new QVBoxLayout(setup);
  setupLayout->addWidget(explanation);
  setupLayout->addWidget(serverVariables);
  setupLayout->addLayout(choice);
  setupLayout->addLayout(buttons);

  constexpr int kIdPriority = 1064;
  // Unlike the setup group, this box has an id in the table, so its caption is looked up by that
  // id.
  auto* priority = Named(new QGroupBox(TableCaption(table, kIdPriority), this), kIdPriority);
  // A button group is exclusive by default: checking High unchecks Low or Medium. It is a child of
  // the box and is deleted with it.
  auto* group = new QButtonGroup(priority);
  auto* priorityLayout = new QHBoxLayout(priority);
  for (int id : {Logic::kIdLow, Logic::kIdMedium, Logic::kIdHigh}) {
    auto* button = Named(new QRadioButton(TableCaption(table, id), priority), id);
    group->addButton(button);
    priorityLayout->addWidget(button);
  }
  priorityLayout->addStretch(1);

  auto* page = new QVBoxLayout(this);
  page->addWidget(setup);
  page->addWidget(priority);
  page->addStretch(1);

  // Each radio button has its own id, so the logic can tell from the id alone which one was
  // chosen.
  Route([this](int id) { logic_.OnCommand(id); });
  Wire(table);
}

}  // namespace quovara
