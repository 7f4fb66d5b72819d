// PageDomainFilter: the window of the "Domain Filter" page (DomainFilterLogic): the
// explanation, the list of allowed domains (1038) and its Add, Edit, Remove and Clear All
// buttons, built from the page's control table. Its dialog is DialogDomain.
//
// Owned by PageMain; GUI thread only.
#pragma once

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"
#include "panel/QtControls.h"
#include "panel/logic/DomainFilterLogic.h"

namespace quovara {

class PageDomainFilter : public PanelPage, public QtControls, public PageView {
  Q_OBJECT

 public:
  explicit PageDomainFilter(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override { return QString::fromUtf8(DomainFilterLogic::Table().caption); }
  // Fills the list from the configuration.
  void Initialise() override { logic_.Initialise(); }

  // Runs the page's dialog, DialogDomain, through the context's DialogRunner.
  int RunDialog(DialogLogic& dialog) override;

  DomainFilterLogic& logic() { return logic_; }

 private:
  PanelContext& context_;
  DomainFilterLogic logic_;
};

}  // namespace quovara
