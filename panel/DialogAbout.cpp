/*
 * Builds a small window from the captions in AboutDialogTable: the icon beside the bold name and
 * the version, with the button below at the right. The constructor makes the controls, lays them
 * out and calls WireToLogic last, when the button already carries its id.
 */
#include "panel/DialogAbout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "panel/PageMain.h"
#include "panel/PanelContext.h"

namespace quovara {

DialogAbout::DialogAbout(DialogLogic& logic, QWidget* parent) : LogicDialog(logic, parent) {
  auto* icon = new QLabel(this);
  icon->setPixmap(PageMain::WindowIcon().pixmap(48, 48));
  auto* name = new QLabel(ProductName(), this);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  auto* version = new QLabel(VersionLine(), this);
  auto* close = Named(new QPushButton(TableCaption(AboutDialogTable(), kIdOk), this), kIdOk);
  close->setDefault(true);

  auto* texts = new QVBoxLayout;
  texts->addWidget(name);
  texts->addWidget(version);
  texts->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(texts, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
  // Keeps the window at the layout's size hint, so it follows the length of the texts and cannot
  // be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  WireToLogic();
}

QString DialogAbout::ProductName() {
  // Picked by position among the table's static texts: 0 is the name, 1 the version line.
  return UnnamedCaption(AboutDialogTable(), ControlKind::kStaticText, 0);
}

QString DialogAbout::VersionLine() {
  return UnnamedCaption(AboutDialogTable(), ControlKind::kStaticText, 1);
}

}  // namespace quovara
