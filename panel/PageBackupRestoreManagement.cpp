/*
 * Lays out an explanation and two buttons from the control table and forwards their clicks to the
 * logic. The logic reports a configuration reload through a callback, which the page turns into a
 * signal for its listeners.
 */
#include "panel/PageBackupRestoreManagement.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quovara {

// The callback captures this, which stays valid because logic_ is a member and goes with the page.
PageBackupRestoreManagement::PageBackupRestoreManagement(PanelContext& context, QWidget* parent)
    : PanelPage(parent),
      QtControls(static_cast<QWidget&>(*this)),
      logic_(context.config, context.prompts, context.system,
             [this] { emit ConfigurationReloaded(); }) {
  using Logic = BackupRestoreLogic;
  const WindowTable& table = Logic::Table();
  auto* group = new QGroupBox(UnnamedCaption(table, ControlKind::kGroupBox), this);
  auto* text = new QLabel(UnnamedCaption(table, ControlKind::kStaticText), group);
  text->setWordWrap(true);
  auto* restore =
      Named(new QPushButton(TableCaption(table, Logic::kIdRestore), group), Logic::kIdRestore);
  auto* backup =
      Named(new QPushButton(TableCaption(table, Logic::kIdBackup), group), Logic::kIdBackup);

  auto* buttons = new QHBoxLayout;
  // Equal stretches at both ends keep the pair of buttons centred, 24 pixels apart.
  buttons->addStretch(1);
  buttons->addWidget(restore);
  buttons->addSpacing(24);
  buttons->addWidget(backup);
  buttons->addStretch(1);
  auto* inside = new QVBoxLayout(group);
  inside->addWidget(text);
  inside->addSpacing(8);
  inside->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addStretch(1);

  Route([this](int id) { logic_.OnCommand(id); });
  Wire(table);
}

}  // namespace quovara
