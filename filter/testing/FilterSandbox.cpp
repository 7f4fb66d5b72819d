// FilterSandbox: temporary machine, fixtures and log reader for filter tests.
#include "filter/testing/FilterSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/QuovaraKey.h"
#include "platform/Registry.h"

namespace quovara::testing {

namespace {

// Builds the sample geolocation records, writes them out as database files, and gives a filter
// test a temporary root with configuration and log. The constructor has to run first, because the
// paths and the registry value depend on the root folder and on QUOVARA_ROOT. A test then writes a
// database, names it in a FilterConfig and passes that to Configure; after the filter has run,
// LogLines and LogMessages read its log. The destructor undoes the folder and the environment.
GeoRangeValues Full(std::string_view code, std::string_view name) {
  GeoRangeValues v;
  v.countryShort = code;
  v.countryLong = name;
  return v;
}

std::vector<SampleRange> BuildSampleRanges() {
  GeoRangeValues us = Full("US", "United States");
  us.region = "California";
  us.city = "Mountain View";
  us.isp = "Google LLC";
  us.latitude = 37.386051f;
  us.longitude = -122.083851f;
  us.domain = "google.com";
  us.zipCode = "94043";
  us.timeZone = "-07:00";
  us.netSpeed = "T1";
  // A string, not the one-character literal assigned in place, on which GCC 12 gives a
  // false -Wrestrict in Release builds.
  us.iddCode = std::string("1");
  us.areaCode = "650";
  us.weatherStationCode = "USCA0746";
  us.weatherStationName = "Mountain View";
  us.mcc = "310";
  us.mnc = "410";
  us.mobileBrand = "AT&T";
  us.elevation = "32";
  us.usageType = "DCH";

  GeoRangeValues broken = Full("BR", "Line\r\nBreak");
  broken.city = "Evil\r\nSet-Cookie: a=1";
  broken.region = "Lone\nFeed";

  GeoRangeValues de = Full("de", "Germany");
  // The byte 0xFC is a single-byte u with umlaut, so this text is not valid UTF-8. The escape ends
  // before "n", which is no hexadecimal digit.
  de.city = "m\xfcnchen";
  de.latitude = -33.8688f;
  de.longitude = 151.2093f;
  de.elevation = "-5.5";

  return {
      {0x01000000, 0x010000FF, us},
      {0x02000000, 0x020000FF, Full("-", "-")},
      {0x03000000, 0x030000FF, Full("??", "Unknown")},
      {0x04000000, 0x040000FF, Full("GB", "United Kingdom")},
      {0x05000000, 0x050000FF, Full("UK", "United Kingdom")},
      {0x06000000, 0x060000FF, broken},
      {0x07000000, 0x07FFFFFF, de},
  };
}

}  // namespace

const std::vector<SampleRange>& SampleRanges() {
  static const std::vector<SampleRange> ranges = BuildSampleRanges();
  return ranges;
}

Status WriteDatabaseFile(const std::string& path, int type, bool ipv6,
                         const std::vector<SampleRange>& ranges) {
  GeoDatabaseWriter writer(type, ipv6);
  writer.SetDate(2024, 5, 1);
  for (const SampleRange& range : ranges) {
    // IPv6 files hold the same ranges as IPv4-compatible addresses ::a.b.c.d.
    const GeoWriteStatus status =
        ipv6 ? writer.AddRange(UInt128{0, range.first}, UInt128{0, range.last}, range.values)
             : writer.AddRange(range.first, range.last, range.values);
    // The first refused range ends the call before Write, and its dotted first address names it in
    // the status.
    if (status != GeoWriteStatus::kOk)
      return Status::InvalidArgument(AddressText(range.first), GeoWriteStatusText(status));
  }
  return writer.Write(path);
}

Status WriteSampleDatabaseFile(const std::string& path) {
  Status status = WriteDatabaseFile(path, 24, false, SampleRanges());
  if (!status.ok()) return status;
  return WriteDatabaseFile(SampleIPv6Database(path), 24, true, SampleRanges());
}

std::string AddressText(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

FilterSandbox::FilterSandbox() {
  // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
  if (const char* saved = std::getenv("QUOVARA_ROOT")) savedRoot_ = saved;
  std::string pattern = (std::filesystem::temp_directory_path() / "quovara-filter-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and `pattern`
  // holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  setenv("QUOVARA_ROOT", root_.c_str(), 1);
}

FilterSandbox::~FilterSandbox() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  // An optional tells a variable that was unset from one that was set to empty text, so each is
  // put back as it was.
  if (savedRoot_) {
    setenv("QUOVARA_ROOT", savedRoot_->c_str(), 1);
  } else {
    unsetenv("QUOVARA_ROOT");
  }
}

std::string FilterSandbox::Path(const std::string& relative) const {
  return root_ + "/" + relative;
}

std::string FilterSandbox::WriteDatabase(const std::string& name, int type, bool ipv6,
                                         const std::vector<SampleRange>& ranges) const {
  const std::string path = Path(name);
  return WriteDatabaseFile(path, type, ipv6, ranges).ok() ? path : "";
}

std::string FilterSandbox::WriteSampleDatabase() const {
  const std::string path = Path("sample.bin");
  return WriteSampleDatabaseFile(path).ok() ? path : "";
}

std::string FilterSandbox::LogFolder() const {
  const std::string folder = Path("log");
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::string FilterSandbox::LogFile() const { return Path("log/quovara.log"); }

bool FilterSandbox::Configure(const FilterConfig& config) const {
  const std::string path = Path("quovara.ini");
  {
    // The inner block closes the stream, and so flushes the text, before the registry value names
    // the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << config.ToIni();
    if (!out) return false;
  }
  return Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, path) == 0;
}

std::vector<std::string> FilterSandbox::LogLines() const {
  // A missing log file gives an empty list. Binary mode leaves a carriage return before a line
  // feed at the end of its line.
  std::ifstream in(LogFile(), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  std::istringstream split(content.str());
  while (std::getline(split, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> FilterSandbox::LogMessages() const {
  std::vector<std::string> messages;
  for (const std::string& line : LogLines()) {
    // "[YYYY-MM-DD hh:mm:ss] message"; lines that do not start so (the empty line after
    // a message ending in a line feed) are kept as they are.
    const size_t close = line.find("] ");
    // Only the opening bracket and the first "] " are looked at, not the digits between them: "[a]
    // b" becomes "b".
    messages.push_back(
        line.rfind("[", 0) == 0 && close != std::string::npos ? line.substr(close + 2) : line);
  }
  return messages;
}

std::string FilterSandbox::FilterLibrary() { return QUOVARA_FILTER_PATH; }

}  // namespace quovara::testing
