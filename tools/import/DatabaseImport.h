// DatabaseImport: one run of `quovara build-db`: reads the inputs of one layout with its
// RangeImporter, checks every value, and writes the database file.
//
// The project's own layout goes to the writer row by row, as given; every other layout
// is collected (RangeCollector), sorted, checked for overlaps and merged first. The
// first problem ends the run with one message on standard error naming the file and
// line; the output is written only when everything was good, through a temporary file
// renamed into place. The header's date is --date, else the day the input says its data
// was made (RangeImporter::sourceDate), else today. Progress goes to standard error when
// it is a terminal. One object belongs to one thread.
#pragma once

#include <string>
#include <vector>

namespace quovara::tools {

struct ImportOptions {
  std::string format = "quovara";  // --from
  int type = -1;                   // --type; -1: the layout's own (required for quovara)
  bool ipv6 = false;
  std::string date;  // YYYY-MM-DD; empty: the day the input says its data was made, else today
  std::vector<std::string> inputs;
  std::string output;  // "-": standard output
};

class DatabaseImport {
 public:
  explicit DatabaseImport(const ImportOptions& options) : options_(options) {}

  // Runs the whole import: 0 when the file was written, 1 when the import failed and 2
  // for wrong options (nothing done), each failure with its message already printed.
  int Run();

 private:
  const ImportOptions& options_;
};

}  // namespace quovara::tools
