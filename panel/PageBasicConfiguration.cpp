#include "panel/PageBasicConfiguration.h"

namespace quovara {

PageBasicConfiguration::PageBasicConfiguration(PanelContext& context, QWidget* parent)
    : PanelPage(parent), context_(context) {}

void PageBasicConfiguration::Initialise() {}

}  // namespace quovara
