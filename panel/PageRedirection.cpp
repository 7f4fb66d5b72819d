/*
 * Builds the Redirection page's widgets from RedirectionLogic's control table and connects them to
 * that logic. A control's command goes by its identifier to OnCommand; the logic in turn sees the
 * page as its view, and RunDialog wraps the logic of a dialog in a window. Initialise, called
 * later, fills the list.
 */
#include "panel/PageRedirection.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "panel/DialogRedirection.h"
#include "panel/ReportList.h"

namespace quovara {

PageRedirection::PageRedirection(PanelContext& context, QWidget* parent)
    : PanelPage(parent),
      QtControls(static_cast<QWidget&>(*this)),
      context_(context),
      logic_(*this, context.config, context.prompts) {
  const WindowTable& table = RedirectionLogic::Table();
  auto* group = new QGroupBox(UnnamedCaption(table, ControlKind::kGroupBox));
  auto* explanation = new QLabel(UnnamedCaption(table, ControlKind::kStaticText));
  explanation->setWordWrap(true);
  auto* enable = Named(new QCheckBox(TableCaption(table, RedirectionLogic::kIdEnable)),
                       RedirectionLogic::kIdEnable);
  auto* list =
      new ReportList(RedirectionLogic::kIdList, table.Find(RedirectionLogic::kIdList)->columns,
                     QAbstractItemView::SingleSelection);

  auto* inner = new QVBoxLayout(group);
  inner->addWidget(explanation);
  inner->addWidget(enable);
  inner->addWidget(list);
  inner->addLayout(ListButtonRow(this, table));
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(group);

  // Routing and wiring come last, when the controls exist and the outer layout has made the group
  // box a child of the page.
  Route([this](int id) { logic_.OnCommand(id); });
  Wire(table);
}

int PageRedirection::RunDialog(DialogLogic& dialog) {
  // The window lives on the stack, so the runner must be finished with it when it returns.
  DialogRedirection window(dialog, this);
  return context_.dialogs.RunDialog(window);
}

}  // namespace quovara
