#include "panel/PanelDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "panel/PanelContext.h"

namespace quovara {

std::pair<QPushButton*, QPushButton*> PanelDialog::LayOut(QWidget* content, const QString& okText) {
  // A widget joins the dialog's Tab order when it becomes the dialog's: the content first.
  content->setParent(this);
  auto* ok = Named(new QPushButton(okText, this), 1);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(content);
  layout->addLayout(buttons);
  return {ok, cancel};
}

void PanelDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (focusWidget() == nullptr) focusNextPrevChild(true);
}

}  // namespace quovara
