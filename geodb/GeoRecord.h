// GeoRecord: the result of one database lookup, and the query masks that choose its fields.
//
// A record is created by a lookup (GeoDatabase.h) and owned by the caller until it hands
// it to FreeRecord. It holds 17 texts and three single-precision numbers, in the fixed
// order of geodb/RecordFields.def. It owns its texts: each one views either the record's
// own storage (a text read from the file, at most 255 bytes, copied there by the lookup)
// or one of the fixed texts below, so a record is one allocation and its texts live
// exactly as long as it. The storage follows the record in that allocation, sized for
// the texts the lookup reads, so a lookup of one field makes a small allocation. For the
// same reason a record can be neither copied nor moved, nor made other than by Create: a
// copy's texts would still view the original's storage. Records are not shared; each
// thread uses its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace quovara {

// Query masks: one bit per record field, in record order (QUERY_COUNTRY_SHORT 0x00001 to
// QUERY_USAGETYPE 0x80000), and every field.
#define QUOVARA_RECORD_FIELD(field, member, type, place, mask, bit, ...) \
  inline constexpr uint32_t mask = bit;
#include "geodb/RecordFields.def"
inline constexpr uint32_t QUERY_ALL = 0xFFFFF;

// The text of a field that was not requested or that the file's type lacks.
inline constexpr std::string_view UNAVAILABLE_TEXT =
    "This parameter is unavailable for selected data file. Please upgrade the data file.";
// Every text field of the record for an address text that is not dotted IPv4.
inline constexpr std::string_view INVALID_IPV4_TEXT = "INVALID IPV4 ADDRESS";
// Every text field of the record for an IPv6 lookup of an invalid address text.
inline constexpr std::string_view INVALID_IPV6_TEXT = "INVALID IPV6 ADDRESS";

// One text of a record: a view of the record's storage or of a fixed text, valid until
// the record is released.
using GeoText = std::string_view;

// The number of text fields in a record (17), and the most bytes a text read from a file has.
inline constexpr size_t GEO_RECORD_TEXTS = 0
#define QUOVARA_RECORD_FIELD(field, member, type, ...) +std::is_same_v<type, GeoText>
#include "geodb/RecordFields.def"
    ;
inline constexpr size_t GEO_TEXT_MAX = 255;
// The space for a text may be filled in whole blocks of this many bytes, past its end.
inline constexpr size_t GEO_TEXT_BLOCK = 32;

struct GeoRecord {
  // A new record with every text empty, every number 0 and storage for `texts` texts
  // read from a file (at most GEO_RECORD_TEXTS); released with FreeRecord.
  static GeoRecord* Create(size_t texts);

  GeoRecord(const GeoRecord&) = delete;
  GeoRecord& operator=(const GeoRecord&) = delete;

  // Room for `length` more bytes of text in the record's storage, which the reader fills
  // (writing up to the next multiple of GEO_TEXT_BLOCK bytes; the bytes past `length`
  // belong to the next text) and a text field then views; nullptr when the storage is
  // full. Storage is handed out until ClearStorage, and holds each of the record's texts
  // once at its longest.
  char* TextSpace(size_t length) {
    if (length > capacity_ - storageUsed_) return nullptr;
    char* space = Storage() + storageUsed_;
    storageUsed_ += length;
    return space;
  }

  // Gives the storage back for the next decoding; views of it must be replaced.
  void ClearStorage() { storageUsed_ = 0; }

  // countryShort, countryLong, region, ... usageType: the fields in record order.
#define QUOVARA_RECORD_FIELD(field, member, type, ...) type member{};
#include "geodb/RecordFields.def"

 private:
  explicit GeoRecord(size_t capacity) : capacity_(capacity) {}
  friend void FreeRecord(GeoRecord* record);

  // The storage's first byte, just behind the record. It is left uninitialised: only the
  // bytes that texts view are ever read.
  char* Storage() { return reinterpret_cast<char*>(this + 1); }

  size_t capacity_;
  size_t storageUsed_ = 0;
};

// Releases a record returned by a lookup and all its texts; does nothing with none.
void FreeRecord(GeoRecord* record);

}  // namespace quovara
