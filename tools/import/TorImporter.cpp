// TorImporter: Tor's geoip lines read one at a time.
#include "tools/import/TorImporter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "geodb/GeoRecord.h"
#include "tools/CsvReader.h"
#include "tools/import/ImportText.h"
#include "tools/import/RangeText.h"

namespace quovara::tools {
namespace {

// Reads Tor's country files line by line and hands out one range per data line. OpenInputs loads
// the country names and opens the file; each Next then pulls lines through ReadLine, passes
// comments to ReadComment, and splits a data line into two bounds for ReadBound and a country
// code. The line counter serves both the error messages and the progress count. Every range is
// returned through the same values_ object, so a caller that needs the values longer must copy
// them.
bool IsCountryCode(const std::string& code) {
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// `text` without the blanks around it.
std::string Trimmed(const std::string& text) {
  // The file is read in binary, so a line ending in CR LF still carries its "\r" here.
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// The day of an RFC 2822 date as the export writes it, "Thu, 25 Jun 2026 04:33:59 GMT"
// (the weekday may be left out); a day that is no calendar day when it is none.
std::chrono::year_month_day DayOf(const std::string& text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const size_t comma = text.find(',');
  const std::string date = comma == std::string::npos ? text : text.substr(comma + 1);
  unsigned day = 0, month = 0;
  int year = 0;
  char name[4] = {};
  // The widths keep the month within name[4]. Text after the year is ignored, and fewer than three
  // matches give an empty date, whose ok() is false.
  if (std::sscanf(date.c_str(), " %2u %3[A-Za-z] %4d", &day, name, &year) != 3) return {};
  // An unknown month name leaves month at 0, so the date is not ok() and SetSourceDate drops it.
  for (unsigned m = 0; m < 12; ++m)
    if (std::strcmp(name, kMonths[m]) == 0) month = m + 1;
  return std::chrono::year_month_day{std::chrono::year(year), std::chrono::month(month),
                                     std::chrono::day(day)};
}

}  // namespace

uint32_t TorImporter::Fields() const { return QUERY_COUNTRY_SHORT | QUERY_COUNTRY_LONG; }

bool TorImporter::OpenInputs() {
  if (Status loaded = names_.Load(); !loaded.ok()) return Fail(std::move(loaded));
  std::error_code ec;
  // Opening a folder as a stream can succeed on some platforms and fail only at the first read, so
  // it is refused here with a clear message.
  if (std::filesystem::is_directory(inputs_[0], ec))
    return Fail(Status::IOError("cannot read " + inputs_[0], "it is a folder"));
  in_.open(inputs_[0], std::ios::binary);
  if (!in_) return Fail(Status::SystemError("cannot read " + inputs_[0], errno));
  uintmax_t size = std::filesystem::file_size(inputs_[0], ec);
  // When the size can't be told, 0 makes ReadPercent stay at 0 instead of dividing by it.
  fileSize_ = ec ? 0 : size;
  return true;
}

int TorImporter::ReadPercent() const {
  return fileSize_ ? static_cast<int>(bytesRead_ * 100 / fileSize_) : 0;
}

bool TorImporter::ReadBound(const std::string& text, UInt128* number) {
  bool isIPv6 = false;
  if (!ipv6_) {
    // Only a readable IPv6 address earns the hint about --ipv6; a broken one falls through to the
    // general message below.
    if (text.find(':') != std::string::npos && ParseAddress(text, number, &isIPv6))
      return FailAt(0, line_,
                    "an IPv6 address (" + text +
                        ") in an IPv4 import: this is Tor's geoip6 file; add --ipv6");
    if (!ParseDecimal(text, number) || number->high != 0 || number->low > 0xFFFFFFFFull)
      return FailAt(0, line_,
                    Quoted(text) + " is not a decimal IPv4 address, as Tor's geoip file has");
    return true;
  }
  // A plain decimal number here means the IPv4 file was given, so it gets its own hint before the
  // address is tried.
  if (ParseDecimal(text, number))
    return FailAt(0, line_,
                  "a decimal IPv4 address (" + text +
                      ") in an IPv6 import: this is Tor's geoip file; leave out --ipv6");
  if (!ParseAddress(text, number, &isIPv6) || !isIPv6)
    return FailAt(0, line_, Quoted(text) + " is not an IPv6 address, as Tor's geoip6 file has");
  return true;
}

// The next line into text_, without its line end: *got false at the end of the file;
// false for a line over the limit or a failed read, with error set.
bool TorImporter::ReadLine(bool* got) {
  // getline keeps one byte for the terminating zero, so a line of exactly kMaxRowBytes still fits.
  buffer_.resize(CsvReader::kMaxRowBytes + 1);
  in_.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  // The count includes the newline taken from the stream, so an empty line counts 1 and only the
  // end of the file gives 0.
  auto size = static_cast<size_t>(in_.gcount());  // with the line end unless at the end
  if (in_.bad()) return Fail(Status::SystemError(inputs_[0] + ": read error", errno));
  *got = size != 0;
  if (!*got) return true;
  ++line_;
  bytesRead_ += size;
  // Failing without reaching the end means the buffer filled up before a newline was found.
  if (in_.fail() && !in_.eof())
    return FailAt(0, line_,
                  "the line is longer than 1 MiB (" + std::to_string(CsvReader::kMaxRowBytes) +
                      " bytes), far more than a line of Tor's layout holds");
  // "1,2,DE" with a newline counts 7 and keeps 6 characters; a last line without one is kept
  // whole.
  text_.assign(buffer_.data(), in_.eof() ? size : size - 1);
  return true;
}

void TorImporter::ReadComment(const std::string& line) {
  constexpr const char* kGenerated = "Generated:";
  const std::string text = Trimmed(line.substr(1));
  // The first date kept wins. A "Generated:" line whose date can't be read keeps nothing, so a
  // later one may still set it.
  if (sourceDate() || text.compare(0, std::strlen(kGenerated), kGenerated) != 0) return;
  SetSourceDate(DayOf(text.substr(std::strlen(kGenerated))));
}

bool TorImporter::Next(ImportedRange* range, const GeoRangeValues** values) {
  bool got = false;
  // ReadLine returns true with `got` false at the end of the file, and false on an error; Next
  // answers false to both, and status() tells them apart.
  while (ReadLine(&got)) {
    if (!got) return false;
    std::string line = Trimmed(text_);
    if (!line.empty() && line[0] == '#') ReadComment(line);
    if (line.empty() || line[0] == '#') continue;
    size_t comma1 = line.find(',');
    // Without a first comma the search must not go on: npos + 1 wraps to 0 and would start again
    // at the beginning of the line.
    size_t comma2 = comma1 == std::string::npos ? comma1 : line.find(',', comma1 + 1);
    if (comma2 == std::string::npos || line.find(',', comma2 + 1) != std::string::npos)
      return FailAt(0, line_, "not a line of Tor's geoip layout (low,high,country code)");
    if (!ReadBound(Trimmed(line.substr(0, comma1)), &range->first) ||
        !ReadBound(Trimmed(line.substr(comma1 + 1, comma2 - comma1 - 1)), &range->last))
      return false;
    std::string code = Trimmed(line.substr(comma2 + 1));
    if (code == "??") {
      // values_ still holds the previous line's country, so both texts are set in either branch.
      values_.countryShort = "-";
      values_.countryLong = "-";
    } else if (IsCountryCode(code)) {
      values_.countryShort = code;
      values_.countryLong = names_.Name(code);
    } else {
      return FailAt(0, line_, Quoted(code) + " is not a two-letter country code or ??");
    }
    range->input = 0;
    range->line = line_;
    *values = &values_;
    return true;
  }
  return false;
}

}  // namespace quovara::tools
