#include "panel/PageAdvancedConfiguration.h"

namespace quovara {

PageAdvancedConfiguration::PageAdvancedConfiguration(PanelContext& context, QWidget* parent)
    : PanelPage(parent), context_(context) {}

void PageAdvancedConfiguration::Initialise() {}

}  // namespace quovara
