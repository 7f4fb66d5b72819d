// PageAdvancedConfiguration: the window of the "Advanced Configuration" page
// (AdvancedConfigurationLogic): the page-extension list (1031) with its Add, Edit, Remove
// and Clear All buttons beside it, "Enable logging" with the read-only log folder and its
// "..." button, the read-only database path and IPv6 database path, each with its "..."
// button, and "Send values in upper case", built from the page's control table. Its dialog is
// DialogPageExtension.
//
// Owned by PageMain; GUI thread only.
#pragma once

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"
#include "panel/QtControls.h"
#include "panel/logic/AdvancedConfigurationLogic.h"

namespace quovara {

class PageAdvancedConfiguration : public PanelPage, public QtControls, public PageView {
  Q_OBJECT

 public:
  explicit PageAdvancedConfiguration(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override {
    return QString::fromUtf8(AdvancedConfigurationLogic::Table().caption);
  }
  // Takes the log folder and database path from the configuration and fills the list.
  void Initialise() override { logic_.Initialise(); }

  // Runs the page's dialog, DialogPageExtension, through the context's DialogRunner.
  int RunDialog(DialogLogic& dialog) override;

  AdvancedConfigurationLogic& logic() { return logic_; }

 private:
  PanelContext& context_;
  AdvancedConfigurationLogic logic_;
};

}  // namespace quovara
