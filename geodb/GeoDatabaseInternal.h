// GeoDatabaseInternal: the reader's own steps below the lookups, for the reader itself, its
// tests, its benchmarks and the fuzz targets; the filter and the tools use GeoDatabase.h.
//
// MapDatabase is the open that OpenDatabase and OpenValidDatabase are built on; the byte
// readers are the format's low-level reads, each on the database's one file, unreadable
// bytes zero; DecodeRecord fills a record from a row. They keep GeoDatabase.h's rules:
// any thread may read, the owner alone opens, closes and drops the search index.
#pragma once

#include <cstdint>
#include <string>

#include "geodb/GeoDatabase.h"
#include "geodb/UInt128.h"
#include "platform/Status.h"

namespace quovara {

// Opens the database file and reads its header, whatever the file holds: OK with *db
// set, or none in *db and the IOError "cannot open the database "P": reason". Writes
// nothing.
Status MapDatabase(const char* path, GeoDatabase** db);

// Forgets the search's kept first steps, so that every lookup reads all its steps from
// the file: the search as it was without them, for comparisons. Owner only.
void DropSearchIndex(GeoDatabase* db);

// Fills `record` from row `row` with the fields of `mask` (the file's family decides
// the column positions); absent or unrequested fields get UNAVAILABLE_TEXT or 0. The
// record needs storage for each text field of `mask`; a text that finds no room is empty.
void DecodeRecord(const GeoDatabase* db, uint32_t row, uint32_t mask, GeoRecord* record);

// The 32-bit little-endian value at the 1-based `position`; unreadable bytes are zero.
uint32_t ReadUInt32(const GeoDatabase* db, uint32_t position);

// The little-endian single-precision number at the 1-based `position`.
float ReadFloat(const GeoDatabase* db, uint32_t position);

// The length-prefixed text at the 0-based `offset`: length byte L, then L bytes
// (those past the end of the file are zero bytes); empty when L cannot be read.
std::string ReadText(const GeoDatabase* db, uint32_t offset);

// The 16 bytes at the 1-based `position` as one little-endian number.
UInt128 ReadUInt128(const GeoDatabase* db, uint32_t position);

}  // namespace quovara
