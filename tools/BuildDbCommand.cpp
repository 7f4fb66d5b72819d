// quovara build-db: converts a CSV file of address ranges into a database file.
//
// Each row is `first,last,` and then the values of the fields the type has, in record
// order (the country as two values: code, then name). `first` and `last` are address
// texts or decimal numbers, the range inclusive. Every row is checked and the first bad
// one ends the run with an error naming its line; the file is written only when all rows
// are good, through a temporary file flushed to the disk and renamed into place (a link
// followed, the old file's mode kept). OUTPUT `-` is standard output; the summary line
// then goes to standard error.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geodb/GeoDatabaseWriter.h"
#include "platform/Console.h"
#include "platform/InetAddress.h"
#include "tools/Commands.h"
#include "tools/CsvReader.h"
#include "tools/RecordFields.h"

namespace quovara::tools {
namespace {

struct Options {
  int type = 0;
  bool ipv6 = false;
  std::string date;
  std::string input;
  std::string output;
};

// The fields a row of `type` carries after first and last, in record order.
std::vector<GeoField> RowFields(int type) {
  std::vector<GeoField> fields;
  for (int f = 0; f < kGeoFieldCount; ++f) {
    GeoField field = static_cast<GeoField>(f);
    if (GeoDatabaseWriter::Column(type, field) != 0) fields.push_back(field);
  }
  return fields;
}

// Sets a range's value from its CSV text: the text itself, or the number read from it
// where the file stores the number itself.
void SetValue(std::string* value, const std::string& text, float) { *value = text; }
void SetValue(float* value, const std::string&, float number) { *value = number; }

// Reads YYYY-MM-DD (a real date, year 2000 to 2255) into its parts.
bool ParseDate(const std::string& text, int* year, int* month, int* day) {
  unsigned y = 0, m = 0, d = 0;
  int used = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4u-%2u-%2u%n", &y, &m, &d, &used) != 3 ||
      used != 10 || text[4] != '-' || text[7] != '-')
    return false;
  std::chrono::year_month_day date{std::chrono::year(static_cast<int>(y)), std::chrono::month(m),
                                   std::chrono::day(d)};
  if (!date.ok() || y < 2000 || y > 2255) return false;
  *year = static_cast<int>(y);
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
  return true;
}

void Today(int* year, int* month, int* day) {
  auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  std::chrono::year_month_day date{today};
  *year = static_cast<int>(date.year());
  *month = static_cast<int>(static_cast<unsigned>(date.month()));
  *day = static_cast<int>(static_cast<unsigned>(date.day()));
}

// A decimal number of up to 128 bits; false when it has no digits, a non-digit or
// does not fit.
bool ParseDecimal(const std::string& text, UInt128* number) {
  if (text.empty() || text.size() > 39) return false;
  uint32_t words[4] = {0, 0, 0, 0};  // least significant first
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    uint64_t carry = static_cast<uint64_t>(ch - '0');
    for (uint32_t& w : words) {
      uint64_t v = static_cast<uint64_t>(w) * 10 + carry;
      w = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) return false;
  }
  number->low = words[0] | static_cast<uint64_t>(words[1]) << 32;
  number->high = words[2] | static_cast<uint64_t>(words[3]) << 32;
  return true;
}

// Reads `first` or `last`; on failure `why` says what is wrong with it.
bool ParseBound(const std::string& text, bool ipv6, UInt128* number, std::string* why) {
  if (ParseDecimal(text, number)) {
    if (!ipv6 && (number->high != 0 || number->low > 0xFFFFFFFFull)) {
      *why = "the number " + text + " is above 4294967295, too large for an IPv4 address";
      return false;
    }
    return true;
  }
  if (text.find(':') != std::string::npos) {
    uint8_t bytes[16];
    if (!ParseIPv6Text(text, bytes)) {
      *why = "unreadable address \"" + text + "\"";
      return false;
    }
    if (!ipv6) {
      *why = "an IPv6 address (" + text + ") in an IPv4 file";
      return false;
    }
    *number = UInt128{};
    for (int i = 0; i < 8; ++i) number->high = number->high << 8 | bytes[i];
    for (int i = 8; i < 16; ++i) number->low = number->low << 8 | bytes[i];
    return true;
  }
  uint32_t v4 = 0;
  if (!ParseIPv4Text(text, &v4)) {
    *why = "unreadable address or number \"" + text + "\"";
    return false;
  }
  if (ipv6) {
    *why = "an IPv4 address (" + text + ") in an IPv6 file; write it as ::ffff:" + text;
    return false;
  }
  *number = UInt128{0, v4};
  return true;
}

// Reads a decimal number as strtof does, but the whole text must be the number.
bool ParseNumber(const std::string& text, float* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Shows how far the input has been read, on a terminal only.
class Progress {
 public:
  explicit Progress(const CsvReader& reader) : reader_(reader), shown_(StandardErrorIsTerminal()) {}
  void Update(uint64_t line) {
    if (!shown_ || (line & 0xFFFF) != 0) return;
    Draw(line);
  }
  // The last count, and what comes next.
  void Finish(uint64_t line, const std::string& output) {
    if (!shown_ || !drawn_) return;
    Draw(line);
    std::fprintf(stderr, "\nbuild-db: writing %s\n", output.c_str());
  }

 private:
  void Draw(uint64_t line) {
    uint64_t size = reader_.FileSize();
    int percent = size ? static_cast<int>(reader_.BytesRead() * 100 / size) : 0;
    std::fprintf(stderr, "\rbuild-db: %llu lines read (%d%%)",
                 static_cast<unsigned long long>(line), percent > 100 ? 100 : percent);
    std::fflush(stderr);
    drawn_ = true;
  }
  const CsvReader& reader_;
  bool shown_;
  bool drawn_ = false;
};

class BuildDb {
 public:
  explicit BuildDb(const Options& options)
      : options_(options), fields_(RowFields(options.type)), writer_(options.type, options.ipv6) {}

  // Runs the whole conversion: kExitOk, or kExitFailure or kExitUsage with an error
  // message already printed.
  int Run();

 private:
  bool Fail(const std::string& message) {
    std::fprintf(stderr, "quovara build-db: %s\n", message.c_str());
    return false;
  }
  bool FailAt(uint64_t line, const std::string& message) {
    return Fail(options_.input + ":" + std::to_string(line) + ": " + message);
  }
  bool ToStandardOutput() const { return options_.output == "-"; }
  std::string OutputName() const {
    return ToStandardOutput() ? "standard output" : options_.output;
  }
  bool ReadInput();
  bool WriteOutput();
  std::string ExpectedValues() const;
  bool AddRow(const std::vector<std::string>& row, uint64_t line);
  bool FillValues(const std::vector<std::string>& row, uint64_t line, GeoRangeValues* values);

  const Options& options_;
  std::vector<GeoField> fields_;
  GeoDatabaseWriter writer_;
  uint64_t ranges_ = 0;
};

std::string BuildDb::ExpectedValues() const {
  std::string names = "first, last";
  for (GeoField f : fields_) names += std::string(", ") + RECORD_FIELDS[static_cast<int>(f)].name;
  return std::to_string(fields_.size() + 2) + " values (" + names + ")";
}

bool BuildDb::FillValues(const std::vector<std::string>& row, uint64_t line,
                         GeoRangeValues* values) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    GeoField field = fields_[i];
    const std::string& text = row[i + 2];
    const RecordField& recordField = RECORD_FIELDS[static_cast<int>(field)];
    const char* name = recordField.name;
    float number = 0;
    bool isNumber = recordField.number != nullptr;
    if (isNumber && !ParseNumber(text, &number))
      return FailAt(line, std::string("unreadable number \"") + text + "\" for " + name);
    if (text.size() > 255)
      return FailAt(line, std::string(name) + " is " + std::to_string(text.size()) +
                              " bytes long; a text holds at most 255");
    if (field == GeoField::kCountryShort && text.size() > 2)
      return FailAt(line, "the country code \"" + text + "\" is longer than 2 bytes");
    switch (field) {
#define QUOVARA_RECORD_FIELD(field, member, ...) \
  case GeoField::field:                          \
    SetValue(&values->member, text, number);     \
    break;
#include "geodb/RecordFields.def"
    }
  }
  return true;
}

bool BuildDb::AddRow(const std::vector<std::string>& row, uint64_t line) {
  if (row.size() != fields_.size() + 2) {
    return FailAt(line, std::string(row.size() < fields_.size() + 2 ? "too few" : "too many") +
                            " values: " + std::to_string(row.size()) + " where type " +
                            std::to_string(options_.type) + " has " + ExpectedValues());
  }
  UInt128 first, last;
  std::string why;
  if (!ParseBound(row[0], options_.ipv6, &first, &why)) return FailAt(line, "first: " + why);
  if (!ParseBound(row[1], options_.ipv6, &last, &why)) return FailAt(line, "last: " + why);
  GeoRangeValues values;
  if (!FillValues(row, line, &values)) return false;
  GeoWriteStatus status = writer_.AddRange(first, last, values);
  if (status != GeoWriteStatus::kOk) return FailAt(line, GeoWriteStatusText(status));
  ++ranges_;
  return true;
}

int BuildDb::Run() {
  if (!writer_.IsValid()) {
    Fail("--type must be 1 to 24");
    return kExitUsage;
  }
  int year = 0, month = 0, day = 0;
  if (options_.date.empty()) {
    Today(&year, &month, &day);
  } else if (!ParseDate(options_.date, &year, &month, &day)) {
    Fail("--date must be a date YYYY-MM-DD from 2000-01-01 to 2255-12-31, not \"" + options_.date +
         "\"");
    return kExitUsage;
  }
  writer_.SetDate(year, month, day);
  // A folder, FIFO or device at OUTPUT is refused before the input is read.
  std::string error;
  if (!ToStandardOutput() &&
      GeoDatabaseWriter::CheckDestination(options_.output, &error) != GeoWriteStatus::kOk) {
    Fail(error);
    return kExitFailure;
  }
  return ReadInput() && WriteOutput() ? kExitOk : kExitFailure;
}

bool BuildDb::ReadInput() {
  CsvReader reader;
  if (!reader.Open(options_.input)) return Fail(reader.error());
  Progress progress(reader);
  std::vector<std::string> row;
  uint64_t line = 0;
  while (reader.Next(&row, &line)) {
    if (!AddRow(row, line)) return false;
    progress.Update(line);
  }
  progress.Finish(line, OutputName());
  if (reader.errorLine() != 0) return FailAt(reader.errorLine(), reader.error());
  if (!reader.error().empty()) return Fail(options_.input + ": " + reader.error());
  if (ranges_ == 0) return Fail(options_.input + " holds no ranges");
  return true;
}

bool BuildDb::WriteOutput() {
  std::string error;
  GeoWriteStatus written =
      ToStandardOutput() ? writer_.WriteTo(stdout, &error) : writer_.Write(options_.output, &error);
  if (written != GeoWriteStatus::kOk) return Fail(error);
  // The summary stays out of the database's bytes when they go to standard output.
  std::fprintf(ToStandardOutput() ? stderr : stdout, "%s: type %d %s, %llu ranges in %u rows\n",
               OutputName().c_str(), options_.type, options_.ipv6 ? "IPv6" : "IPv4",
               static_cast<unsigned long long>(ranges_), writer_.RowCount());
  return true;
}

}  // namespace

void AddBuildDbCommand(CLI::App& root, int& status) {
  auto options = std::make_shared<Options>();
  CLI::App* cmd =
      root.add_subcommand("build-db", "Build a database file from a CSV file of address ranges");
  cmd->add_option("--type", options->type, "Database type, 1 to 24: which fields the file holds")
      ->required();
  cmd->add_flag("--ipv6", options->ipv6, "Build an IPv6 database (default: IPv4)");
  cmd->add_option("--date", options->date,
                  "Publication date YYYY-MM-DD stored in the header (default: today)");
  cmd->add_option("INPUT.csv", options->input, "CSV file of ranges")->required();
  cmd->add_option("OUTPUT.bin", options->output, "Database file to write; - for standard output")
      ->required();
  cmd->footer(
      "Each CSV row is first,last, then the values of the fields that the type has, in record\n"
      "order, the country as two values (code, then name). first and last are address texts or\n"
      "decimal numbers, and the range is inclusive. Rows must ascend without overlapping; gaps\n"
      "between ranges are stored as rows whose texts are \"-\" and numbers 0. Values holding\n"
      "commas go in double quotes. OUTPUT.bin is replaced in one step (a new file renamed over\n"
      "it, keeping its permissions; a symbolic link is kept and the file it names replaced);\n"
      "a folder, FIFO or device there is refused.");
  cmd->callback([options, &status] { status = BuildDb(*options).Run(); });
}

}  // namespace quovara::tools
