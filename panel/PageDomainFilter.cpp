#include "panel/PageDomainFilter.h"

namespace quovara {

PageDomainFilter::PageDomainFilter(PanelContext& context, QWidget* parent)
    : PanelPage(parent), context_(context) {}

void PageDomainFilter::Initialise() {}

}  // namespace quovara
