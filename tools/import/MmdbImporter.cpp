// MmdbImporter: a depth-first walk of the search tree with an explicit stack.
#include "tools/import/MmdbImporter.h"

#include <sys/mman.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "geodb/GeoRecord.h"
#include "tools/import/ImportText.h"
#include "tools/import/RangeText.h"

namespace quovara::tools {
namespace {

// The text at the path of keys (ending with nullptr) below `entry`, or "-".
std::string TextAt(MMDB_entry_s entry, ...) {
  // Zeroed, so that has_data is false if the lookup leaves the structure untouched. A missing key,
  // a value of another type and an empty text all give "-".
  MMDB_entry_data_s data{};
  va_list path;
  va_start(path, entry);
  int status = MMDB_vget_value(&entry, &data, path);
  va_end(path);
  if (status != MMDB_SUCCESS || !data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING ||
      data.data_size == 0)
    return "-";
  // The text is not NUL-terminated in the file, so the length has to be passed.
  return std::string(data.utf8_string, data.data_size);
}

// The number at the path of keys (ending with nullptr) below `entry`, or 0.
double NumberAt(MMDB_entry_s entry, ...) {
  MMDB_entry_data_s data{};
  va_list path;
  va_start(path, entry);
  int status = MMDB_vget_value(&entry, &data, path);
  va_end(path);
  if (status != MMDB_SUCCESS || !data.has_data) return 0;
  if (data.type == MMDB_DATA_TYPE_DOUBLE) return data.double_value;
  if (data.type == MMDB_DATA_TYPE_FLOAT) return data.float_value;
  return 0;
}

// `prefix` with bit `bit` (0 the most significant of `width`) set.
UInt128 WithBit(UInt128 prefix, int bit, int width) {
  // Bit 0 of 32 gives shift 31 and lands in the low half; bit 0 of 128 gives shift 127 and lands
  // at bit 63 of the high half.
  int shift = width - 1 - bit;
  if (shift >= 64)
    prefix.high |= 1ull << (shift - 64);
  else
    prefix.low |= 1ull << shift;
  return prefix;
}

// The last address of the network `prefix`/`depth` of `width` bits.
UInt128 LastOf(UInt128 prefix, int depth, int width) {
  int hostBits = width - depth;
  if (hostBits >= 64) {
    prefix.low = ~0ull;
    if (hostBits == 128)
      prefix.high = ~0ull;
    else if (hostBits > 64)
      prefix.high |= (1ull << (hostBits - 64)) - 1;
  } else if (hostBits > 0) {
    prefix.low |= ~0ull >> (64 - hostBits);
  }
  return prefix;
}

}  // namespace

MmdbImporter::MmdbImporter() : mmdb_(std::make_unique<MMDB_s>()) {}

MmdbImporter::~MmdbImporter() {
  // Closing is only valid after a successful MMDB_open.
  if (opened_) MMDB_close(mmdb_.get());
}

// city_ is read from the metadata in Open, so the answer holds only after Open has succeeded.
uint32_t MmdbImporter::Fields() const {
  uint32_t fields = QUERY_COUNTRY_SHORT | QUERY_COUNTRY_LONG;
  if (city_)
    fields |= QUERY_REGION | QUERY_CITY | QUERY_LATITUDE | QUERY_LONGITUDE | QUERY_ZIPCODE |
              QUERY_TIMEZONE;
  return fields;
}

bool MmdbImporter::OpenInputs() {
  int status = MMDB_open(inputs_[0].c_str(), MMDB_MODE_MMAP, mmdb_.get());
  if (status != MMDB_SUCCESS) {
    std::string why = MMDB_strerror(status);
    if (status == MMDB_IO_ERROR) why += std::string(" (") + std::strerror(errno) + ")";
    const std::string what = "cannot read " + inputs_[0] + " as a MaxMind DB file";
    return Fail(status == MMDB_IO_ERROR || status == MMDB_FILE_OPEN_ERROR
                    ? Status::IOError(what, why)
                    : Status::Corruption(what, why));
  }
  opened_ = true;
  const MMDB_metadata_s& meta = mmdb_->metadata;
  // build_epoch: the file's build time in seconds since 1970, UTC.
  const std::chrono::sys_seconds built{std::chrono::seconds(meta.build_epoch)};
  SetSourceDate(std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(built)});
  city_ = meta.database_type && std::strstr(meta.database_type, "City") != nullptr;
  if (ipv6_ && meta.ip_version != 6)
    return Fail(
        Status::InvalidArgument(inputs_[0], "the file holds IPv4 networks only; leave out --ipv6"));
  width_ = ipv6_ ? 128 : 32;
  uint64_t node = 0;
  if (!ipv6_ && meta.ip_version == 6) {
    // IPv4 addresses stand at ::a.b.c.d: follow 96 zero bits to the IPv4 subtree.
    for (int depth = 0; depth < 96; ++depth) {
      MMDB_search_node_s n{};
      if (MMDB_read_node(mmdb_.get(), static_cast<uint32_t>(node), &n) != MMDB_SUCCESS)
        return Fail(Status::Corruption(
            inputs_[0], "the search tree is damaged (node " + std::to_string(node) + ")"));
      if (n.left_record_type == MMDB_RECORD_TYPE_SEARCH_NODE) {
        node = n.left_record;
        continue;
      }
      if (n.left_record_type == MMDB_RECORD_TYPE_DATA) {
        whole_ = true;
        wholeEntry_ = n.left_record_entry;
      } else if (n.left_record_type != MMDB_RECORD_TYPE_EMPTY) {
        return Fail(Status::Corruption(
            inputs_[0], "the search tree is damaged (node " + std::to_string(node) + ")"));
      }
      return true;  // the whole IPv4 space in one record, or none of it
    }
  }
  stack_.push_back(Pending{node, UInt128{}, 0, false});
  return true;
}

int MmdbImporter::ReadPercent() const {
  // An IPv4 walk covers a part of the tree's nodes: its share of the addresses tells more.
  if (width_ == 32) return static_cast<int>((reached_.low + (networks_ != 0)) * 100 >> 32);
  uint32_t count = opened_ ? mmdb_->metadata.node_count : 0;
  return count ? static_cast<int>(visited_ * 100 / count) : 0;
}

std::string MmdbImporter::Where(const ImportedRange& range) const {
  return inputs_[0] + ": network " + AddressText(range.first, ipv6_) + " to " +
         AddressText(range.last, ipv6_);
}

bool MmdbImporter::ReadCoordinate(double number, const char* name, int limit, float* value) {
  if (!IsCoordinate(number, limit)) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    valueProblem_ = CoordinateProblem(name, text, limit);
    return false;
  }
  *value = static_cast<float>(number);
  return true;
}

const GeoRangeValues* MmdbImporter::ValuesOf(const MMDB_entry_s& entry) {
  constexpr size_t kCacheSlots = 4096;
  if (cache_.empty()) cache_.resize(kCacheSlots);
  CachedValues& slot = cache_[entry.offset % kCacheSlots];
  if (slot.filled && slot.offset == entry.offset) return &slot.values;
  slot.filled = false;
  GeoRangeValues& v = slot.values;
  v = UnknownValues();
  const char* country = "country";
  v.countryShort = TextAt(entry, country, "iso_code", nullptr);
  if (v.countryShort == "-") {
    country = "registered_country";
    v.countryShort = TextAt(entry, country, "iso_code", nullptr);
  }
  if (v.countryShort != "-") v.countryLong = TextAt(entry, country, "names", "en", nullptr);
  v.region = TextAt(entry, "subdivisions", "0", "names", "en", nullptr);
  v.city = TextAt(entry, "city", "names", "en", nullptr);
  if (!ReadCoordinate(NumberAt(entry, "location", "latitude", nullptr), "latitude", 90,
                      &v.latitude) ||
      !ReadCoordinate(NumberAt(entry, "location", "longitude", nullptr), "longitude", 180,
                      &v.longitude))
    return nullptr;
  v.timeZone = TextAt(entry, "location", "time_zone", nullptr);
  v.zipCode = TextAt(entry, "postal", "code", nullptr);
  slot.offset = entry.offset;
  slot.filled = true;
  return &v;
}

// Both depth and prefix must match, so the walk stops at the top of an aliased network and its
// subtree is never entered. Without this the IPv4 networks would appear again at other IPv6
// addresses.
bool MmdbImporter::IsAlias(UInt128 prefix, int depth) const {
  if (width_ != 128) return false;
  return (depth == 96 && prefix == UInt128{0, 0xFFFF00000000ull}) ||
         (depth == 16 && prefix == UInt128{0x2002000000000000ull, 0}) ||
         (depth == 32 && prefix == UInt128{0x2001000000000000ull, 0});
}

bool MmdbImporter::Push(uint64_t record, uint8_t type, const MMDB_entry_s& entry, UInt128 prefix,
                        int depth) {
  if (IsAlias(prefix, depth) || type == MMDB_RECORD_TYPE_EMPTY) return true;
  if (type == MMDB_RECORD_TYPE_SEARCH_NODE) {
    if (depth >= width_)
      return Fail(Status::Corruption(
          inputs_[0], "the search tree is deeper than " + std::to_string(width_) + " bits"));
    stack_.push_back(Pending{record, prefix, depth, false});
    return true;
  }
  if (type != MMDB_RECORD_TYPE_DATA)
    return Fail(Status::Corruption(inputs_[0],
                                   "the search tree is damaged (a record past its data section)"));
  stack_.push_back(Pending{entry.offset, prefix, depth, true});
  return true;
}

void MmdbImporter::ReleaseReadPages() {
  // libmaxminddb maps the file read-only and shared: the pages dropped here stay in the
  // page cache, and a record read again is faulted back in from there.
  if (mmdb_->file_size > 0)
    ::madvise(const_cast<uint8_t*>(mmdb_->file_content), static_cast<size_t>(mmdb_->file_size),
              MADV_DONTNEED);
}

bool MmdbImporter::Next(ImportedRange* range, const GeoRangeValues** values) {
  if ((networks_ & 0xFFFF) == 0xFFFF) ReleaseReadPages();
  if (whole_) {
    whole_ = false;
    range->first = UInt128{};
    range->last = UInt128{0, 0xFFFFFFFFull};
    range->line = ++networks_;
    reached_ = range->last;
    *values = ValuesOf(wholeEntry_);
    return *values != nullptr || Fail(Status::Corruption(Where(*range), valueProblem_));
  }
  // A node's right record (bit set) goes on the stack under its left one, so that lower
  // addresses come out first.
  while (!stack_.empty()) {
    Pending p = stack_.back();
    stack_.pop_back();
    if (p.leaf) {
      range->first = p.prefix;
      range->last = LastOf(p.prefix, p.depth, width_);
      range->input = 0;
      range->line = ++networks_;
      reached_ = range->last;
      *values = ValuesOf(MMDB_entry_s{mmdb_.get(), static_cast<uint32_t>(p.node)});
      return *values != nullptr || Fail(Status::Corruption(Where(*range), valueProblem_));
    }
    // A tree reaches each node once outside the skipped aliases; a budget of visits keeps
    // a damaged file whose nodes point back at each other from walking for ever.
    MMDB_search_node_s n{};
    if (p.node >= mmdb_->metadata.node_count || ++visited_ > 4ull * mmdb_->metadata.node_count ||
        MMDB_read_node(mmdb_.get(), static_cast<uint32_t>(p.node), &n) != MMDB_SUCCESS)
      return Fail(Status::Corruption(
          inputs_[0], "the search tree is damaged (node " + std::to_string(p.node) + ")"));
    if (!Push(n.right_record, n.right_record_type, n.right_record_entry,
              WithBit(p.prefix, p.depth, width_), p.depth + 1) ||
        !Push(n.left_record, n.left_record_type, n.left_record_entry, p.prefix, p.depth + 1))
      return false;
  }
  return false;
}

}  // namespace quovara::tools
