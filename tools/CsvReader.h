// CsvReader: reads a CSV file row by row, knowing the line each row starts on.
//
// Fields follow RFC 4180 (libcsv in strict mode): separated by commas, optionally in
// double quotes, in which commas, line breaks and doubled quotes ("") are data. Blanks
// around unquoted fields are dropped; empty lines and a UTF-8 byte order mark at the start
// are skipped. One object belongs to one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace quovara::tools {

class CsvReader {
 public:
  CsvReader();
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Opens `path`; false (with error()) when it cannot be read.
  bool Open(const std::string& path);

  // The next row's fields and the line it starts on; false at the end of the file or
  // on a malformed row or a failed read (then error() is not empty).
  bool Next(std::vector<std::string>* fields, uint64_t* line);

  // Why the last call failed; empty at a clean end of file.
  const std::string& error() const { return error_; }
  // The line of the malformed row, or 0 when the failure concerns no line.
  uint64_t errorLine() const { return errorLine_; }
  // Bytes read so far and the file's size (0 when unknown), for progress.
  uint64_t BytesRead() const { return bytesRead_; }
  uint64_t FileSize() const { return fileSize_; }

 private:
  struct Parser;
  struct Row {
    std::vector<std::string> fields;
    uint64_t line = 0;
  };

  bool Feed();
  static void OnField(void* data, size_t size, void* self);
  static void OnRowEnd(int terminator, void* self);

  std::unique_ptr<Parser> parser_;
  std::ifstream in_;
  std::string lineText_;
  uint64_t lineNumber_ = 0;    // the line being fed
  Row current_;                // the row being parsed
  uint64_t rowStartLine_ = 0;  // the line current_ starts on, 0 before it starts
  std::deque<Row> ready_;      // complete rows not yet returned
  bool finished_ = false;
  std::string error_;
  uint64_t errorLine_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t fileSize_ = 0;
};

}  // namespace quovara::tools
