#include "panel/PageRedirection.h"

namespace quovara {

PageRedirection::PageRedirection(PanelContext& context, QWidget* parent)
    : PanelPage(parent), context_(context) {}

void PageRedirection::Initialise() {}

}  // namespace quovara
