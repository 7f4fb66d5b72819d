// TorImporter: the country files of Debian's tor-geoipdb (/usr/share/tor/geoip for
// IPv4, geoip6 for IPv6), as shipped (--from tor).
//
// Lines are `low,high,CC`: decimal numbers in geoip, IPv6 address texts in geoip6, and a
// country code, "??" for unknown (stored as "-"). Lines starting with '#' are comments;
// the first that reads "# Generated: Thu, 25 Jun 2026 04:33:59 GMT" (the export's header
// that the files carry) gives the day the data was made.
// Country names come from iso-codes (CountryNames). A line may hold at most 1 MiB, as a
// CSV row (CsvReader::kMaxRowBytes). One object belongs to one thread.
#pragma once

#include <fstream>

#include "tools/import/CountryNames.h"
#include "tools/import/RangeImporter.h"

namespace quovara::tools {

class TorImporter : public RangeImporter {
 public:
  const char* Name() const override { return "tor"; }
  const char* InputsText() const override { return "Tor's geoip or geoip6 file"; }
  uint32_t Fields() const override;
  bool Next(ImportedRange* range, const GeoRangeValues** values) override;
  uint64_t ReadCount() const override { return line_; }
  int ReadPercent() const override;

 private:
  bool OpenInputs() override;
  bool ReadLine(bool* got);
  bool ReadBound(const std::string& text, UInt128* number);
  // Takes the day of a "# Generated:" comment, when it is the first.
  void ReadComment(const std::string& line);

  CountryNames names_;
  std::ifstream in_;
  std::vector<char> buffer_;  // the line being read, with room for one byte past the limit
  std::string text_;
  uint64_t line_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t fileSize_ = 0;
  GeoRangeValues values_ = UnknownValues();
};

}  // namespace quovara::tools
