#include "panel/DialogAbout.h"

namespace quovara {

DialogAbout::DialogAbout(QWidget* parent) : PanelDialog(parent) {
  setWindowTitle(QStringLiteral("About"));
}

}  // namespace quovara
