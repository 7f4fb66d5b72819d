// GeoRecord: releasing a lookup's result.
#include "geodb/GeoRecord.h"

namespace quovara {

void FreeRecord(GeoRecord* record) { delete record; }

}  // namespace quovara
