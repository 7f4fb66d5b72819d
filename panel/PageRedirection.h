// PageRedirection: the window of the "Redirection" page (RedirectionLogic): the
// explanation, "Enable Redirection" (1005), the list of rules (1028) and its Add, Edit,
// Remove and Clear All buttons, built from the page's control table. Its dialog is
// DialogRedirection.
//
// Owned by PageMain; GUI thread only.
#pragma once

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"
#include "panel/QtControls.h"
#include "panel/logic/RedirectionLogic.h"

namespace quovara {

class PageRedirection : public PanelPage, public QtControls, public PageView {
  Q_OBJECT

 public:
  explicit PageRedirection(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override { return QString::fromUtf8(RedirectionLogic::Table().caption); }
  // Fills the list from the configuration and sets "Enable Redirection".
  void Initialise() override { logic_.Initialise(); }

  // Runs the page's dialog, DialogRedirection, through the context's DialogRunner.
  int RunDialog(DialogLogic& dialog) override;

  RedirectionLogic& logic() { return logic_; }

 private:
  PanelContext& context_;
  RedirectionLogic logic_;
};

}  // namespace quovara
