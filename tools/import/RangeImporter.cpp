// RangeImporter: what every importer shares, and the table of layouts by name.
#include "tools/import/RangeImporter.h"

#include <type_traits>

#include "geodb/GeoRecord.h"

#include "tools/CsvReader.h"
#include "tools/import/DbipImporter.h"
#include "tools/import/GeoLite2Importer.h"
#include "tools/import/MmdbImporter.h"
#include "tools/import/QuovaraImporter.h"
#include "tools/import/TorImporter.h"

namespace quovara::tools {

// Keeps the state that the layouts share (input names, family, status) and picks a layout's class
// from its format name. Open stores inputs and family before it calls the layout's OpenInputs, so
// that step can use them and report its own failure. The Fail helpers set the status and return
// false, so a reader can stop with one return statement.
std::string RangeImporter::Where(const ImportedRange& range) const {
  return inputs_[range.input] + ":" + std::to_string(range.line);
}

Status RangeImporter::Open(const std::vector<std::string>& inputs, bool ipv6) {
  inputs_ = inputs;
  ipv6_ = ipv6;
  // Clears the error of an earlier Open, which would otherwise still show in status() after a good
  // one.
  status_ = Status::OK();
  if (!OpenInputs()) return status_;
  return Status::OK();
}

bool RangeImporter::FailAt(uint32_t input, uint64_t line, const std::string& message) {
  std::string where = input < inputs_.size() ? inputs_[input] : std::string();
  if (line != 0) where += ":" + std::to_string(line);
  return Fail(Status::Corruption(where, message));
}

bool RangeImporter::FailReading(uint32_t input, const CsvReader& reader) {
  if (reader.errorLine() != 0) return FailAt(input, reader.errorLine(), reader.status().message());
  // The index is not checked on this path, so `input` must be one of the opened inputs.
  return Fail(Status::IOError(inputs_[input], reader.status().message()));
}

namespace {

// Texts "-", numbers 0, and a number kept as a text (the elevation) "0": the values of
// the rows that fill gaps between ranges.
void SetUnknown(std::string* value, bool number) { value->assign(1, number ? '0' : '-'); }
void SetUnknown(float* value, bool) { *value = 0; }

}  // namespace

GeoRangeValues RangeImporter::UnknownValues() {
  GeoRangeValues v;
// Each field in the list becomes one call: the member's own type picks the overload, and a field
// declared float but stored as a string gets "0" instead of "-".
#define QUOVARA_RECORD_FIELD(field, member, type, ...) \
  SetUnknown(&v.member, std::is_same_v<type, float>);
#include "geodb/RecordFields.def"
  return v;
}

// Names match exactly, case included. RangeImporterNames repeats them by hand, so a new layout
// goes in both.
std::unique_ptr<RangeImporter> MakeRangeImporter(const std::string& format) {
  if (format == "quovara") return std::make_unique<QuovaraImporter>();
  if (format == "tor") return std::make_unique<TorImporter>();
  if (format == "dbip-country") return std::make_unique<DbipImporter>(false);
  if (format == "dbip-city") return std::make_unique<DbipImporter>(true);
  if (format == "geolite2-country") return std::make_unique<GeoLite2Importer>(false);
  if (format == "geolite2-city") return std::make_unique<GeoLite2Importer>(true);
  if (format == "mmdb") return std::make_unique<MmdbImporter>();
  return nullptr;
}

const char* RangeImporterNames() {
  return "quovara, tor, dbip-country, dbip-city, geolite2-country, geolite2-city, mmdb";
}

}  // namespace quovara::tools
