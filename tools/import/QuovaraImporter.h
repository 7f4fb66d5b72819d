// QuovaraImporter: the project's own CSV layout (--from quovara, the default).
//
// Each row is `first,last,` and then the values of the fields the database type has, in
// record order (the country as two values: code, then name); `first` and `last` are
// address texts or decimal numbers, the range inclusive. Rows are written as given, so
// they must ascend without overlapping. One object belongs to one thread.
#pragma once

#include <vector>

#include "tools/CsvReader.h"
#include "tools/import/RangeImporter.h"

namespace quovara::tools {

class QuovaraImporter : public RangeImporter {
 public:
  const char* Name() const override { return "quovara"; }
  const char* InputsText() const override { return "a CSV file of ranges"; }
  uint32_t Fields() const override { return fieldBits_; }
  bool KeepsOrder() const override { return true; }
  void SetRowType(int type) override;
  bool Next(ImportedRange* range, const GeoRangeValues** values) override;
  uint64_t ReadCount() const override { return line_; }
  int ReadPercent() const override;

 private:
  bool OpenInputs() override;
  std::string ExpectedValues() const;
  bool FillValues(uint64_t line);

  int type_ = 0;
  std::vector<GeoField> fields_;  // the fields of a row after first and last
  uint32_t fieldBits_ = 0;
  CsvReader reader_;
  std::vector<std::string> row_;
  uint64_t line_ = 0;
  GeoRangeValues values_ = UnknownValues();
};

}  // namespace quovara::tools
