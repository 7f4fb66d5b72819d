#include "panel/DialogPageExtension.h"

namespace quovara {

DialogPageExtension::DialogPageExtension(QWidget* parent) : PanelDialog(parent) {
  setWindowTitle(QStringLiteral("Page Extension"));
}

}  // namespace quovara
