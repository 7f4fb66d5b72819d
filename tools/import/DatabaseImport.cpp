// DatabaseImport: options checked, the importer opened, ranges checked and written.
#include "tools/import/DatabaseImport.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "geodb/GeoDatabase.h"
#include "geodb/GeoDatabaseWriter.h"
#include "platform/Console.h"
#include "tools/RecordFields.h"
#include "tools/import/ImportText.h"
#include "tools/import/RangeCollector.h"
#include "tools/import/RangeImporter.h"
#include "tools/import/RangeMerger.h"
#include "tools/import/RangeText.h"

namespace quovara::tools {
namespace {

constexpr int kOk = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

using Date = std::chrono::year_month_day;

// True for a day the header can store: a calendar day of the years 2000 to 2255.
bool Storable(const Date& date) {
  return date.ok() && date.year() >= std::chrono::year(2000) &&
         date.year() <= std::chrono::year(2255);
}

// Reads YYYY-MM-DD (a day Storable holds).
bool ParseDate(const std::string& text, Date* date) {
  unsigned y = 0, m = 0, d = 0;
  int used = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4u-%2u-%2u%n", &y, &m, &d, &used) != 3 ||
      used != 10 || text[4] != '-' || text[7] != '-')
    return false;
  *date = Date{std::chrono::year(static_cast<int>(y)), std::chrono::month(m), std::chrono::day(d)};
  return Storable(*date);
}

// The date to store without --date: the day the input says its data was made, where it
// says one the header can store, else today (UTC).
Date DefaultDate(const RangeImporter& importer) {
  if (importer.sourceDate() && Storable(*importer.sourceDate())) return *importer.sourceDate();
  return Date{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
}

bool Fail(const std::string& message) {
  std::fprintf(stderr, "quovara build-db: %s\n", message.c_str());
  return false;
}

// The names of the fields of `bits`, comma-separated.
std::string FieldNames(uint32_t bits) {
  std::string names;
  for (const RecordField& f : RECORD_FIELDS)
    if (bits & f.mask) names += (names.empty() ? "" : ", ") + std::string(f.name);
  return names;
}

// The smallest database type that holds every field of `fields`.
int TypeHolding(uint32_t fields) {
  for (int type = 1; type <= 24; ++type)
    if ((TypeFields(static_cast<uint8_t>(type)) & fields) == fields) return type;
  return 24;
}

const std::string* TextValue(const std::string& text) { return &text; }
const std::string* TextValue(const float&) { return nullptr; }

// Why `values` cannot be stored in a file of the fields `fields`, or empty: a text over
// 255 bytes, a text holding a line break or another control byte (which a request header
// cannot carry) or a country code over 2 bytes. The same for every layout, the project's
// own included.
std::string ValueProblem(const GeoRangeValues& values, const std::vector<GeoField>& fields) {
  for (GeoField field : fields) {
    const std::string* text = nullptr;
    switch (field) {
#define QUOVARA_RECORD_FIELD(field, member, ...) \
  case GeoField::field:                          \
    text = TextValue(values.member);             \
    break;
#include "geodb/RecordFields.def"
    }
    if (text == nullptr) continue;
    const char* name = RECORD_FIELDS[static_cast<int>(field)].name;
    if (text->size() > 255)
      return std::string(name) + " is " + std::to_string(text->size()) +
             " bytes long; a text holds at most 255";
    if (std::string why = CharacterProblem(*text); !why.empty())
      return std::string(name) + " " + why;
    if (field == GeoField::kCountryShort && text->size() > 2)
      return "the country code " + Quoted(*text) + " is longer than 2 bytes";
  }
  return std::string();
}

// Shows how far the input has been read, on a terminal only: one line drawn over from
// the first range on, every 65536 ranges, ended at 100% and a newline when the input has
// been read whole, and ended where it stands before a message when the import fails.
class Progress {
 public:
  explicit Progress(const RangeImporter& importer)
      : importer_(importer), shown_(StandardErrorIsTerminal()) {}
  void Update() {
    if (!shown_ || (calls_++ & 0xFFFF) != 0) return;
    Draw(importer_.ReadPercent());
  }
  // The input read whole: the last count at 100%, and what comes next.
  void Finish(const std::string& output) {
    if (!shown_ || !drawn_) return;
    Draw(100);
    std::fprintf(stderr, "\nbuild-db: writing %s\n", output.c_str());
    drawn_ = false;
  }
  // Ends the line where it stands, so that a message starts on a line of its own.
  void Interrupt() {
    if (!drawn_) return;
    std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  void Draw(int percent) {
    std::fprintf(stderr, "\rbuild-db: %llu %s read (%d%%)",
                 static_cast<unsigned long long>(importer_.ReadCount()), importer_.ReadUnit(),
                 percent > 100 ? 100 : percent);
    std::fflush(stderr);
    drawn_ = true;
  }
  const RangeImporter& importer_;
  bool shown_;
  bool drawn_ = false;
  uint64_t calls_ = 0;
};

struct ImportCounts {
  uint64_t read = 0;     // ranges read
  uint64_t written = 0;  // ranges written, after merging
};

enum class PassResult { kWritten, kFailed, kUnsorted };

// Why `status` refused `range` (after `previous`), as the message of a failed import.
std::string RefusalText(const RangeImporter& importer, GeoWriteStatus status,
                        const ImportedRange& range, const ImportedRange& previous) {
  if (status == GeoWriteStatus::kOverlap && !importer.KeepsOrder())
    return importer.Where(range) + ": this range overlaps the one at " + importer.Where(previous);
  return importer.Where(range) + ": " + GeoWriteStatusText(status);
}

// Says that the writer left `range` out (kNeverFound); the import goes on.
void WarnLeftOut(const RangeImporter& importer, const ImportedRange& range, bool ipv6) {
  std::string address = AddressText(range.first, ipv6);
  std::fprintf(stderr, "quovara build-db: %s: warning: %s to %s: %s\n",
               importer.Where(range).c_str(), address.c_str(), address.c_str(),
               GeoWriteStatusText(GeoWriteStatus::kNeverFound));
}

// Reads every range of `importer` into `writer` (of the family `ipv6`): the project's
// layout as given; any other through a RangeMerger, or a RangeCollector when `collect`.
// kUnsorted when the merger met a range out of order; kFailed with the message printed.
PassResult ReadInto(RangeImporter* importer, const std::vector<GeoField>& fields, int type,
                    bool ipv6, bool collect, GeoDatabaseWriter* writer,
                    const std::string& outputName, ImportCounts* counts) {
  *counts = ImportCounts{};
  RangeMerger merger(type, writer);
  RangeCollector collector(type);
  Progress progress(*importer);
  auto failed = [&progress](const std::string& message) {
    progress.Interrupt();
    Fail(message);
    return PassResult::kFailed;
  };
  ImportedRange range;
  const GeoRangeValues* values = nullptr;
  while (importer->Next(&range, &values)) {
    if (std::string why = ValueProblem(*values, fields); !why.empty())
      return failed(importer->Where(range) + ": " + why);
    ++counts->read;
    progress.Update();
    if (collect) {
      collector.Add(range, *values);
      continue;
    }
    if (importer->KeepsOrder()) {
      GeoWriteStatus status = writer->AddRange(range.first, range.last, *values);
      if (status == GeoWriteStatus::kNeverFound) {
        progress.Interrupt();
        WarnLeftOut(*importer, range, ipv6);
        continue;
      }
      if (status != GeoWriteStatus::kOk)
        return failed(RefusalText(*importer, status, range, range));
      ++counts->written;
      continue;
    }
    GeoWriteStatus status = merger.Add(range, *values);
    if (status == GeoWriteStatus::kOutOfOrder) {
      progress.Interrupt();  // the second pass draws its own line
      return PassResult::kUnsorted;
    }
    if (status != GeoWriteStatus::kOk) {
      bool theRange =
          status == GeoWriteStatus::kOverlap || status == GeoWriteStatus::kFirstAfterLast;
      return failed(
          RefusalText(*importer, status, theRange ? range : merger.failed(), merger.previous()));
    }
  }
  if (!importer->status().ok()) return failed(importer->status().message());
  progress.Finish(outputName);
  if (collect) {
    RangeCollector::Failure failure;
    if (!collector.WriteTo(writer, &failure))
      return failed(RefusalText(*importer, failure.status, failure.range, failure.previous));
    counts->written = collector.WrittenCount();
    if (collector.leftOut()) WarnLeftOut(*importer, *collector.leftOut(), ipv6);
  } else if (!importer->KeepsOrder()) {
    if (GeoWriteStatus status = merger.Finish(); status != GeoWriteStatus::kOk)
      return failed(RefusalText(*importer, status, merger.failed(), merger.previous()));
    counts->written = merger.WrittenCount();
    if (merger.leftOut()) WarnLeftOut(*importer, *merger.leftOut(), ipv6);
  }
  return PassResult::kWritten;
}

// kOk when the options fit `importer`'s layout, with --date's day in `date` when given;
// else kUsage with the message printed.
int CheckOptions(const ImportOptions& o, const RangeImporter& importer, std::optional<Date>* date) {
  if (o.type == -1 && importer.KeepsOrder()) {
    Fail("--type is required with --from " + std::string(importer.Name()) +
         ": it tells which fields the rows hold");
    return kUsage;
  }
  if (o.type != -1 && (o.type < 1 || o.type > 24)) {
    Fail("--type must be 1 to 24");
    return kUsage;
  }
  if (o.inputs.size() != importer.InputCount()) {
    Fail("--from " + std::string(importer.Name()) + " reads " + importer.InputsText() + ": " +
         std::to_string(importer.InputCount()) + " input" +
         (importer.InputCount() == 1 ? "" : "s") + " before OUTPUT.bin, not " +
         std::to_string(o.inputs.size()));
    return kUsage;
  }
  if (o.date.empty()) return kOk;
  if (Date given; ParseDate(o.date, &given)) {
    *date = given;
    return kOk;
  }
  Fail("--date must be a date YYYY-MM-DD from 2000-01-01 to 2255-12-31, not " + Quoted(o.date));
  return kUsage;
}

}  // namespace

int DatabaseImport::Run() {
  const ImportOptions& o = options_;
  std::unique_ptr<RangeImporter> importer = MakeRangeImporter(o.format);
  if (!importer) {
    Fail("--from must be one of " + std::string(RangeImporterNames()) + ", not " +
         Quoted(o.format));
    return kUsage;
  }
  std::optional<Date> date;
  if (int status = CheckOptions(o, *importer, &date); status != kOk) return status;
  bool toStandardOutput = o.output == "-";
  std::string outputName = toStandardOutput ? "standard output" : o.output;
  // A folder, FIFO or device at OUTPUT is refused before the input is read.
  if (!toStandardOutput) {
    if (Status status = GeoDatabaseWriter::CheckDestination(o.output); !status.ok()) {
      Fail(status.message());
      return kFailure;
    }
  }

  auto open = [&o](RangeImporter* opened) {
    opened->SetRowType(o.type);
    Status status = opened->Open(o.inputs, o.ipv6);
    return status.ok() || Fail(status.message());
  };
  if (!open(importer.get())) return kFailure;
  int type = o.type != -1 ? o.type : TypeHolding(importer->Fields());
  uint32_t lacking = TypeFields(static_cast<uint8_t>(type)) & ~importer->Fields();
  if (lacking != 0)
    std::fprintf(stderr,
                 "quovara build-db: %s has no %s; type %d stores \"-\" there (0 for numbers)\n",
                 importer->InputsText(), FieldNames(lacking).c_str(), type);

  std::vector<GeoField> fields;
  for (int f = 0; f < kGeoFieldCount; ++f)
    if (GeoDatabaseWriter::Column(type, static_cast<GeoField>(f)) != 0)
      fields.push_back(static_cast<GeoField>(f));

  // Ranges that ascend go straight to the writer; the first one that does not starts
  // the import again, collecting every range to sort it.
  ImportCounts counts;
  auto writer = std::make_unique<GeoDatabaseWriter>(type, o.ipv6);
  PassResult pass =
      ReadInto(importer.get(), fields, type, o.ipv6, false, writer.get(), outputName, &counts);
  if (pass == PassResult::kUnsorted) {
    importer = MakeRangeImporter(o.format);
    if (!open(importer.get())) return kFailure;
    writer = std::make_unique<GeoDatabaseWriter>(type, o.ipv6);
    pass = ReadInto(importer.get(), fields, type, o.ipv6, true, writer.get(), outputName, &counts);
  }
  if (pass != PassResult::kWritten) return kFailure;
  if (counts.written == 0) {
    std::string family = importer->KeepsOrder() ? "" : o.ipv6 ? "IPv6 " : "IPv4 ";
    Fail(o.inputs[0] + " holds no " + family + "ranges" +
         (counts.read != 0 ? " that a lookup can find" : ""));
    return kFailure;
  }
  const Date stored = date ? *date : DefaultDate(*importer);
  writer->SetDate(static_cast<int>(stored.year()), static_cast<int>(unsigned(stored.month())),
                  static_cast<int>(unsigned(stored.day())));

  Status written = toStandardOutput ? writer->WriteTo(stdout) : writer->Write(o.output);
  if (!written.ok()) {
    Fail(written.message());
    return kFailure;
  }
  // The summary stays out of the database's bytes when they go to standard output.
  std::FILE* summary = toStandardOutput ? stderr : stdout;
  std::fprintf(summary, "%s: type %d %s, %llu ranges in %u rows", outputName.c_str(), type,
               o.ipv6 ? "IPv6" : "IPv4", static_cast<unsigned long long>(counts.written),
               writer->RowCount());
  if (!importer->KeepsOrder())
    std::fprintf(summary, " (%llu read from %s)", static_cast<unsigned long long>(counts.read),
                 importer->Name());
  std::fprintf(summary, "\n");
  return kOk;
}

}  // namespace quovara::tools
