// PageBasicConfiguration: the window of the "Basic Configuration" page
// (BasicConfigurationLogic): the IIS setup group (explanation, "Enable Server Variables",
// the IIS version list with "Use X64 IIS", the Add and Remove buttons) and the Priority
// radio group, built from the page's control table.
//
// Owned by PageMain; GUI thread only.
#pragma once

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"
#include "panel/QtControls.h"
#include "panel/logic/BasicConfigurationLogic.h"

namespace quovara {

class PageBasicConfiguration : public PanelPage, public QtControls {
  Q_OBJECT

 public:
  explicit PageBasicConfiguration(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override {
    return QString::fromUtf8(BasicConfigurationLogic::Table().caption);
  }
  // Shows or hides "Use X64 IIS", sets the check box and the priority from the
  // configuration, and lists the IIS flavours present, laying out for the selected one.
  void Initialise() override { logic_.Initialise(); }
  // Sets the check box and the priority from the configuration again.
  void Reload() override { logic_.Reload(); }

  BasicConfigurationLogic& logic() { return logic_; }

 private:
  BasicConfigurationLogic logic_;
};

}  // namespace quovara
