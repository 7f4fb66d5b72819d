// PageBackupRestoreManagement: the "Backup/Restore Management" page of the main window.
// (Placeholder: its controls and handlers come next.)
//
// Owned by PageMain; GUI thread only.
#pragma once

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"

namespace quovara {

class PageBackupRestoreManagement : public PanelPage {
  Q_OBJECT

 public:
  explicit PageBackupRestoreManagement(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override { return QStringLiteral("Backup/Restore Management"); }
  void Initialise() override;

 private:
  PanelContext& context_;
};

}  // namespace quovara
