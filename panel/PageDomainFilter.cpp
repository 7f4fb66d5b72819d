/*
 * Builds the domain page from the logic's control table and passes button ids to the logic, which
 * has the page as its view. The dialog it needs is created here and run by the context's runner.
 */
#include "panel/PageDomainFilter.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "panel/DialogDomain.h"
#include "panel/ReportList.h"

namespace quovara {

PageDomainFilter::PageDomainFilter(PanelContext& context, QWidget* parent)
    : PanelPage(parent),
      QtControls(static_cast<QWidget&>(*this)),
      context_(context),
      logic_(*this, context.config, context.prompts) {
  const WindowTable& table = DomainFilterLogic::Table();
  auto* group = new QGroupBox(UnnamedCaption(table, ControlKind::kGroupBox));
  auto* explanation = new QLabel(UnnamedCaption(table, ControlKind::kStaticText));
  explanation->setWordWrap(true);
  auto* list =
      new ReportList(DomainFilterLogic::kIdList, table.Find(DomainFilterLogic::kIdList)->columns,
                     QAbstractItemView::SingleSelection);

  // Group, label and list start without a parent; adding them to these installed layouts lets Qt
  // parent them, so they are deleted with the page.
  auto* inner = new QVBoxLayout(group);
  inner->addWidget(explanation);
  inner->addWidget(list);
  inner->addLayout(ListButtonRow(this, table));
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(group);

  Route([this](int id) { logic_.OnCommand(id); });
  Wire(table);
}

int PageDomainFilter::RunDialog(DialogLogic& dialog) {
  DialogDomain window(dialog, this);
  return context_.dialogs.RunDialog(window);
}

}  // namespace quovara
