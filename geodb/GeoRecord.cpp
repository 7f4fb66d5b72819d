// GeoRecord: making a record with its storage, and releasing a lookup's result.
#include "geodb/GeoRecord.h"

#include <new>

namespace quovara {

GeoRecord* GeoRecord::Create(size_t texts) {
  if (texts > GEO_RECORD_TEXTS) texts = GEO_RECORD_TEXTS;
  size_t capacity = texts * GEO_TEXT_MAX;
  // Room for the last text's final block, which may be written past its end.
  void* memory = ::operator new(sizeof(GeoRecord) + capacity + GEO_TEXT_BLOCK - 1);
  return new (memory) GeoRecord(capacity);
}

void FreeRecord(GeoRecord* record) {
  if (record == nullptr) return;
  record->~GeoRecord();
  ::operator delete(record);
}

}  // namespace quovara
