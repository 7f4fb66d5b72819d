// PageBackupRestoreManagement: the window of the "Backup/Restore Management" page
// (BackupRestoreLogic): the explanation and the Restore (115) and Backup (116) buttons,
// built from the page's control table. When the logic has read the run's configuration
// anew (a restore answered No), the page says so with ConfigurationReloaded.
//
// Owned by PageMain; GUI thread only.
#pragma once

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"
#include "panel/QtControls.h"
#include "panel/logic/BackupRestoreLogic.h"

namespace quovara {

class PageBackupRestoreManagement : public PanelPage, public QtControls {
  Q_OBJECT

 public:
  explicit PageBackupRestoreManagement(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override {
    return QString::fromUtf8(BackupRestoreLogic::Table().caption);
  }
  // The page has no data of its own: nothing to fill.
  void Initialise() override {}

  BackupRestoreLogic& logic() { return logic_; }
  // The relaunch a restore answered with Yes runs (tests look at its command line).
  const RelaunchApplication& relaunch() const { return logic_.relaunch(); }

 private:
  BackupRestoreLogic logic_;
};

}  // namespace quovara
