// PageBasicConfiguration: the "Basic Configuration" page of the main window.
// (Placeholder: its controls and handlers come next.)
//
// Owned by PageMain; GUI thread only.
#pragma once

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"

namespace quovara {

class PageBasicConfiguration : public PanelPage {
  Q_OBJECT

 public:
  explicit PageBasicConfiguration(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override { return QStringLiteral("Basic Configuration"); }
  void Initialise() override;

 private:
  PanelContext& context_;
};

}  // namespace quovara
