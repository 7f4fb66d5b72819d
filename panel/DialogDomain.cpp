#include "panel/DialogDomain.h"

namespace quovara {

DialogDomain::DialogDomain(QWidget* parent) : PanelDialog(parent) {
  setWindowTitle(QStringLiteral("Domain Name"));
}

}  // namespace quovara
