// MmdbImporter: any MaxMind DB file (--from mmdb), read with Debian's libmaxminddb.
//
// The whole search tree is walked node by node (MMDB_read_node), lowest addresses first;
// each network that holds data becomes a range. Its values are read from its data record:
// country.iso_code (else registered_country's) and the same map's names.en,
// subdivisions[0].names.en, city.names.en, location.latitude, longitude and time_zone, and
// postal.code; what a record lacks is "-" (coordinates 0). A coordinate that is NaN,
// infinite or out of its range (latitude -90 to 90, longitude -180 to 180) ends the
// import, as in the CSV layouts. An IPv4 import of an IPv6 tree
// takes the IPv4 subtree at ::/96; an IPv6 import skips the aliases of that subtree that
// real files carry (::ffff:0:0/96, 2002::/16, 2001::/32). The file's metadata tells its
// fields: a city edition (database type naming City) has the city fields, any other the
// country only, and its build_epoch the day the data was made. One object belongs to one
// thread. The file is read through libmaxminddb's mapping, whose pages the walk releases
// every 65536 networks: memory then holds the database being written, not the file read
// too, as the CSV layouts read theirs in pieces.
#pragma once

#include <maxminddb.h>

#include <memory>
#include <vector>

#include "tools/import/RangeImporter.h"

namespace quovara::tools {

class MmdbImporter : public RangeImporter {
 public:
  MmdbImporter();
  ~MmdbImporter() override;

  const char* Name() const override { return "mmdb"; }
  const char* InputsText() const override { return "a MaxMind DB file"; }
  uint32_t Fields() const override;
  bool Next(ImportedRange* range, const GeoRangeValues** values) override;
  std::string Where(const ImportedRange& range) const override;
  uint64_t ReadCount() const override { return networks_; }
  const char* ReadUnit() const override { return "networks"; }
  int ReadPercent() const override;

 private:
  bool OpenInputs() override;
  // A record still to be walked: a node to read, or a network's data (its offset), with
  // the bits of the address that lead there and how many.
  struct Pending {
    uint64_t node;
    UInt128 prefix;
    int depth;
    bool leaf;
  };

  // Puts a record of a node on the stack; false (with error) for a damaged tree.
  bool Push(uint64_t record, uint8_t type, const MMDB_entry_s& entry, UInt128 prefix, int depth);
  // The values of a data record (kept in the cache until another record takes its slot);
  // none (with valueProblem_) when a coordinate is not a number in its range.
  const GeoRangeValues* ValuesOf(const MMDB_entry_s& entry);
  bool ReadCoordinate(double number, const char* name, int limit, float* value);
  bool IsAlias(UInt128 prefix, int depth) const;
  // Drops the file's pages from this process's memory; the mapping stays.
  void ReleaseReadPages();

  std::unique_ptr<MMDB_s> mmdb_;
  bool opened_ = false;
  bool city_ = false;
  int width_ = 32;  // address bits of the walk: 32 (IPv4) or 128
  std::vector<Pending> stack_;
  // The values of recently read data records, one slot per record's offset modulo their
  // number: neighbouring networks share records, and a file's hundreds of thousands of
  // records stay out of memory (a record read again costs a few microseconds).
  struct CachedValues {
    uint32_t offset = 0;
    bool filled = false;
    GeoRangeValues values;
  };
  std::vector<CachedValues> cache_;
  uint64_t visited_ = 0;
  uint64_t networks_ = 0;
  UInt128 reached_;     // the last address of the last network returned
  bool whole_ = false;  // the walk's root is itself a data record
  MMDB_entry_s wholeEntry_{};
  std::string valueProblem_;
};

}  // namespace quovara::tools
