#include "panel/PageBackupRestoreManagement.h"

namespace quovara {

PageBackupRestoreManagement::PageBackupRestoreManagement(PanelContext& context, QWidget* parent)
    : PanelPage(parent), context_(context) {}

void PageBackupRestoreManagement::Initialise() {}

}  // namespace quovara
