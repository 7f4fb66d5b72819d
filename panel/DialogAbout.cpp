/*
 * Builds a fixed-size box from nested layouts: the icon beside a column with name and version, and
 * the button in a row beneath. The texts come from static functions, so they can be read without
 * creating the dialog, and the button ends it through accept.
 */
#include "panel/DialogAbout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "panel/PageMain.h"
#include "panel/PanelContext.h"

namespace quovara {

DialogAbout::DialogAbout(QWidget* parent) : PanelDialog(parent) {
  setWindowTitle(QStringLiteral("About"));
  auto* icon = new QLabel(this);
  icon->setPixmap(PageMain::WindowIcon().pixmap(48, 48));
  auto* name = new QLabel(ProductName(), this);
  // font() gives the label's font as a constant reference, so a copy is made bold and set back.
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  auto* version = new QLabel(VersionLine(), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(ControlName(1));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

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
  // Ties the dialog to its layout's size hint, so the user cannot resize it and longer texts widen
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString DialogAbout::ProductName() { return QStringLiteral("Quovara ISAPI Filter Control Panel"); }

// Adjacent literals are joined at compile time, so QUOVARA_VERSION must be a string literal.
QString DialogAbout::VersionLine() { return QStringLiteral("QuovaraPanel " QUOVARA_VERSION); }

}  // namespace quovara
