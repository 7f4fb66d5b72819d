// QuovaraImporter: rows of the project's layout read with CsvReader.
#include "tools/import/QuovaraImporter.h"

#include "tools/RecordFields.h"
#include "tools/import/ImportText.h"
#include "tools/import/RangeText.h"

namespace quovara::tools {
namespace {

// Sets a range's value from its CSV text: the text itself, or the number read from it
// where the file stores the number itself.
void SetValue(std::string* value, const std::string& text, float) { *value = text; }
void SetValue(float* value, const std::string&, float number) { *value = number; }

}  // namespace

// Column gives 0 for a field the type lacks, so fields_ ends up with just the type's fields, in
// GeoField order. OpenInputs, Next and FillValues size and index rows by this list, so the type
// has to be set before the input is opened.
void QuovaraImporter::SetRowType(int type) {
  type_ = type;
  fields_.clear();
  fieldBits_ = 0;
  for (int f = 0; f < kGeoFieldCount; ++f) {
    GeoField field = static_cast<GeoField>(f);
    if (GeoDatabaseWriter::Column(type, field) == 0) continue;
    fields_.push_back(field);
    fieldBits_ |= RECORD_FIELDS[f].mask;
  }
}

bool QuovaraImporter::OpenInputs() {
  if (!reader_.Open(inputs_[0]).ok()) return Fail(reader_.status());
  reader_.SetMaxValues(fields_.size() + 2);
  return true;
}

// Progress is measured in bytes, as the number of rows is not known before the end; a size of 0
// gives 0 instead of a division by zero.
int QuovaraImporter::ReadPercent() const {
  uint64_t size = reader_.FileSize();
  return size ? static_cast<int>(reader_.BytesRead() * 100 / size) : 0;
}

std::string QuovaraImporter::ExpectedValues() const {
  std::string names = "first, last";
  for (GeoField f : fields_) names += std::string(", ") + RECORD_FIELDS[static_cast<int>(f)].name;
  return std::to_string(fields_.size() + 2) + " values (" + names + ")";
}

// Relies on Next having matched the row's value count to fields_, since row_[i + 2] is read
// unchecked; the 2 skips first and last.
bool QuovaraImporter::FillValues(uint64_t line) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    GeoField field = fields_[i];
    const std::string& text = row_[i + 2];
    const RecordField& recordField = RECORD_FIELDS[static_cast<int>(field)];
    float number = 0;
    // For a text field nothing is parsed: number stays 0 and the text overload of SetValue ignores
    // it.
    if (recordField.number != nullptr && !ParseNumber(text, &number))
      return FailAt(0, line,
                    "unreadable number " + Quoted(text) + " for " + std::string(recordField.name));
    switch (field) {
#define QUOVARA_RECORD_FIELD(field, member, ...) \
  case GeoField::field:                          \
    SetValue(&values_.member, text, number);     \
    break;
#include "geodb/RecordFields.def"
    }
  }
  return true;
}

bool QuovaraImporter::Next(ImportedRange* range, const GeoRangeValues** values) {
  if (!reader_.Next(&row_, &line_)) {
    // The reader stops both at the end of the file and on an error; only its status tells them
    // apart.
    if (!reader_.status().ok()) return FailReading(0, reader_);
    return false;
  }
  // Has to come before row_ is indexed: a type with 3 fields needs 5 values, so 4 are too few and
  // 6 too many.
  if (size_t count = reader_.ValueCount(); count != fields_.size() + 2) {
    return FailAt(0, line_,
                  std::string(count < fields_.size() + 2 ? "too few" : "too many") +
                      " values: " + std::to_string(count) + " where type " + std::to_string(type_) +
                      " has " + ExpectedValues());
  }
  std::string why;
  if (!ParseBound(row_[0], ipv6_, &range->first, &why)) return FailAt(0, line_, "first: " + why);
  if (!ParseBound(row_[1], ipv6_, &range->last, &why)) return FailAt(0, line_, "last: " + why);
  if (!FillValues(line_)) return false;
  range->input = 0;
  range->line = line_;
  *values = &values_;
  return true;
}

}  // namespace quovara::tools
