// FilterSandbox: a machine of its own for running QuovaraFilter.so in tests and benchmarks.
//
// Creates a temporary root folder and points QUOVARA_ROOT at it, so the registry stand-in
// and everything else machine-wide live inside it; writes database files, the INI
// configuration and the registry value MyConfig that the filter reads at load; reads the
// filter's log back. Removing the sandbox removes the folder and restores QUOVARA_ROOT.
//
// One sandbox at a time per process (it changes the environment); use it from the test's
// main thread, before and after any requests run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filter/testing/FilterConfig.h"
#include "geodb/GeoDatabaseWriter.h"

namespace quovara::testing {

// One range of a database fixture: first..last inclusive, with its values.
struct SampleRange {
  uint32_t first;
  uint32_t last;
  GeoRangeValues values;
};

// The sample ranges every filter test knows: a full US record at 1.0.0.0/24, the codes
// "-" at 2.0.0.0/24 and "??" at 3.0.0.0/24, GB at 4.0.0.0/24, UK at 5.0.0.0/24, a record
// whose texts hold line breaks at 6.0.0.0/24, a lower-case German record at 7.0.0.0/24.
// Addresses from 8.0.0.0 up are in no range.
const std::vector<SampleRange>& SampleRanges();

// Writes a database of `type` with the ranges at `path` (IPv6 files take them as
// ::a.b.c.d), dated 2024-05-01; OK, or why not (a range the writer refuses, named by its
// first address, or the write's failure).
Status WriteDatabaseFile(const std::string& path, int type, bool ipv6,
                         const std::vector<SampleRange>& ranges);
// WriteDatabaseFile of the sample ranges as type 24 IPv4 at `path`, and as type 24 IPv6
// (::a.b.c.d, so ::100:1 is a US client) at SampleIPv6Database(path) (FilterConfig.h):
// the sample databases of the Linux filter tests and, through write_sample_database, of
// the Windows suite.
Status WriteSampleDatabaseFile(const std::string& path);

// The dotted text of an address number.
std::string AddressText(uint32_t address);

class FilterSandbox {
 public:
  FilterSandbox();
  ~FilterSandbox();
  FilterSandbox(const FilterSandbox&) = delete;
  FilterSandbox& operator=(const FilterSandbox&) = delete;

  // The sandbox's root folder, and a path below it.
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const;

  // WriteDatabaseFile at Path(name); returns its path, or empty on failure.
  std::string WriteDatabase(const std::string& name, int type, bool ipv6,
                            const std::vector<SampleRange>& ranges) const;
  // WriteSampleDatabaseFile at Path("sample.bin"); its path, or empty on failure.
  std::string WriteSampleDatabase() const;

  // The folder that tests name as `Logging`, created; the filter's log file inside it.
  std::string LogFolder() const;
  std::string LogFile() const;

  // Writes the configuration file and points the registry value MyConfig at it.
  bool Configure(const FilterConfig& config) const;

  // The log file's lines, split at line feeds (a last, unterminated piece included).
  std::vector<std::string> LogLines() const;
  // The messages of the log lines: each line with its "[timestamp] " removed.
  std::vector<std::string> LogMessages() const;

  // Path of the built filter library.
  static std::string FilterLibrary();

 private:
  std::string root_;
  std::optional<std::string> savedRoot_;
};

}  // namespace quovara::testing
