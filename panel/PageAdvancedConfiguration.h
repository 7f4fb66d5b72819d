// PageAdvancedConfiguration: the "Advanced Configuration" page of the main window.
// (Placeholder: its controls and handlers come next.)
//
// Owned by PageMain; GUI thread only.
#pragma once

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"

namespace quovara {

class PageAdvancedConfiguration : public PanelPage {
  Q_OBJECT

 public:
  explicit PageAdvancedConfiguration(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override { return QStringLiteral("Advanced Configuration"); }
  void Initialise() override;

 private:
  PanelContext& context_;
};

}  // namespace quovara
