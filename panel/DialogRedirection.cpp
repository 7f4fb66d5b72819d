#include "panel/DialogRedirection.h"

namespace quovara {

DialogRedirection::DialogRedirection(QWidget* parent) : PanelDialog(parent) {
  setWindowTitle(QStringLiteral("Redirection"));
}

}  // namespace quovara
