// RangeImporter: reads the address ranges of one input layout (the project's own CSV,
// Tor's geoip files, DB-IP, GeoLite2 CSV, MaxMind DB) with each range's field values.
//
// The caller makes one with MakeRangeImporter, opens it on the layout's inputs and takes
// ranges with Next until it returns false; then status() is OK at a clean end. The
// importer owns the values it returns; they stay valid until the next call. Each range
// is checked against the layout as it is read: a line that does not fit ends the import
// with an error naming its file and line (the caller checks the texts' lengths and line
// breaks, the same for every layout). One object belongs to one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geodb/GeoDatabaseWriter.h"
#include "platform/Status.h"

namespace quovara::tools {

class CsvReader;

// One range read: inclusive bounds, and where it stands in the inputs.
struct ImportedRange {
  UInt128 first, last;
  uint32_t input = 0;  // index into the inputs given to Open
  uint64_t line = 0;   // 1-based line in that input (MaxMind DB: the network's number)
};

class RangeImporter {
 public:
  virtual ~RangeImporter() = default;

  // The layout's name for --from, and what its inputs are, for messages.
  virtual const char* Name() const = 0;
  virtual const char* InputsText() const = 0;
  // How many inputs the layout takes.
  virtual size_t InputCount() const { return 1; }
  // The query bits of the record fields the layout carries (known once Open succeeded).
  virtual uint32_t Fields() const = 0;
  // True when ranges are written as given, in order (the project's own layout); false
  // when the caller sorts them and merges adjacent equal ones.
  virtual bool KeepsOrder() const { return false; }
  // For the project's own layout only: the database type whose fields the rows hold.
  virtual void SetRowType(int) {}

  // Opens the inputs for ranges of the family `ipv6`: OK, or why not (also status()):
  // an IOError for an input that cannot be read, a Corruption for one that holds no
  // data of the layout, InvalidArgument for inputs that do not fit the options.
  Status Open(const std::vector<std::string>& inputs, bool ipv6);
  // The next range and its values; fields the layout lacks hold "-" (numbers 0). False
  // at the end, or on an error (status() not OK, naming the file and line: a Corruption
  // for a line that does not fit the layout, an IOError for a failed read).
  virtual bool Next(ImportedRange* range, const GeoRangeValues** values) = 0;

  // Where `range` stands, as "FILE:LINE" (or the network for a MaxMind DB), for messages.
  virtual std::string Where(const ImportedRange& range) const;
  // How far the inputs have been read: a count of lines (or networks) and a percentage.
  virtual uint64_t ReadCount() const = 0;
  virtual int ReadPercent() const = 0;
  // What ReadCount counts, for the progress line.
  virtual const char* ReadUnit() const { return "lines"; }

  // Why the import stopped; OK while it goes on and at a clean end.
  const Status& status() const { return status_; }

  // The day the input says its data was made, in UTC (a MaxMind DB's build time, the
  // "# Generated:" line of Tor's files), once the inputs are read; none when it says none.
  const std::optional<std::chrono::year_month_day>& sourceDate() const { return sourceDate_; }

 protected:
  // Open's step of each layout, with inputs_ and ipv6_ set: false with status() set.
  virtual bool OpenInputs() = 0;
  // Sets status() to the Corruption "FILE:LINE: message" (or "FILE: message" for line
  // 0); returns false.
  bool FailAt(uint32_t input, uint64_t line, const std::string& message);
  // Sets status() to why `reader` (reading input `input`) stopped, named by the input:
  // the Corruption of FailAt at the line it names, else its IOError; returns false.
  bool FailReading(uint32_t input, const CsvReader& reader);
  // Sets status() to `status`; returns false.
  bool Fail(Status status) {
    status_ = std::move(status);
    return false;
  }
  // Values whose every text is "-" and every number 0: the starting point of each range.
  static GeoRangeValues UnknownValues();
  // Records the day the input's data was made; a day that is no calendar day is not kept.
  void SetSourceDate(std::chrono::year_month_day date) {
    if (date.ok()) sourceDate_ = date;
  }

  std::vector<std::string> inputs_;
  bool ipv6_ = false;

 private:
  Status status_;
  std::optional<std::chrono::year_month_day> sourceDate_;
};

// The importer for --from `format` (quovara, tor, dbip-country, dbip-city,
// geolite2-country, geolite2-city, mmdb), or none for another name.
std::unique_ptr<RangeImporter> MakeRangeImporter(const std::string& format);

// The names MakeRangeImporter knows, comma-separated, for messages and help.
const char* RangeImporterNames();

}  // namespace quovara::tools
