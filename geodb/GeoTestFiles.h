// Test helpers of the reader's tests: a temporary folder of the test's own, owners that
// close a database and free a record, and a builder of database files byte by byte (for files no
// writer would make: damaged, truncated, with header values that point anywhere). Test code only;
// one thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "geodb/GeoDatabase.h"
#include "platform/testing/TempFolder.h"

namespace quovara::testing {

// An open database that CloseDatabase closes, and a lookup's record that FreeRecord frees.
struct DbCloser {
  void operator()(GeoDatabase* db) const { CloseDatabase(db); }
};
struct RecordFreer {
  void operator()(GeoRecord* record) const { FreeRecord(record); }
};
using Db = std::unique_ptr<GeoDatabase, DbCloser>;
using Record = std::unique_ptr<GeoRecord, RecordFreer>;

// A database file's bytes, written at chosen offsets; the file grows as needed.
class FileBytes {
 public:
  // The 17-byte header.
  FileBytes& Header(uint8_t type, uint8_t columns, uint32_t rowCount, uint32_t indexPosition,
                    uint32_t ipVersion, uint8_t year = 26, uint8_t month = 12, uint8_t day = 21) {
    Byte(0, type).Byte(1, columns).Byte(2, year).Byte(3, month).Byte(4, day);
    return UInt32(5, rowCount).UInt32(9, indexPosition).UInt32(13, ipVersion);
  }
  FileBytes& Byte(size_t offset, uint8_t value) {
    Grow(offset + 1);
    bytes_[offset] = static_cast<char>(value);
    return *this;
  }
  FileBytes& UInt32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) Byte(offset + i, static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  FileBytes& Float(size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return UInt32(offset, bits);
  }
  // A 128-bit value as 16 little-endian bytes: `high` then `low` 64-bit halves.
  FileBytes& UInt128(size_t offset, uint64_t high, uint64_t low) {
    for (int i = 0; i < 8; ++i) Byte(offset + i, static_cast<uint8_t>(low >> (8 * i)));
    for (int i = 0; i < 8; ++i) Byte(offset + 8 + i, static_cast<uint8_t>(high >> (8 * i)));
    return *this;
  }
  // Raw bytes at `offset`.
  FileBytes& Raw(size_t offset, std::string_view raw) {
    Grow(offset + raw.size());
    bytes_.replace(offset, raw.size(), raw);
    return *this;
  }
  // Appends a length-prefixed text at the end; returns its offset.
  uint32_t AppendText(std::string_view text) {
    auto offset = static_cast<uint32_t>(bytes_.size());
    Byte(offset, static_cast<uint8_t>(text.size()));
    Raw(offset + 1, text);
    return offset;
  }
  // Cuts the file to `size` bytes.
  FileBytes& Truncate(size_t size) {
    bytes_.resize(size);
    return *this;
  }
  size_t Size() const { return bytes_.size(); }
  const std::string& Bytes() const { return bytes_; }

 private:
  void Grow(size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, '\0');
  }
  std::string bytes_;
};

}  // namespace quovara::testing
