// CsvReader: reads a CSV file row by row, knowing the line each row starts on.
//
// Fields follow RFC 4180 (libcsv in strict mode): separated by commas, optionally in
// double quotes, in which commas, line breaks and doubled quotes ("") are data. Blanks
// around unquoted fields are dropped; empty lines and a UTF-8 byte order mark at the start
// are skipped. One object belongs to one thread.
//
// Memory is bounded whatever the input: the file is read in pieces of 64 KiB, a row
// (its quoted line breaks and its line end included) may hold at most kMaxRowBytes, and
// at most the limit set with SetMaxValues of a row's values are kept.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Status.h"

namespace quovara::tools {

class CsvReader {
 public:
  // The most bytes one row may take in the file, 1 MiB: far more than any layout's row.
  static constexpr size_t kMaxRowBytes = size_t{1} << 20;

  CsvReader();
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Opens `path`: OK, or the IOError "cannot read P: reason" (also status() then).
  Status Open(const std::string& path);

  // Rows from now on keep at most `count` + 1 values: a row with more comes back with its
  // first `count` + 1 (so that it has too many for the caller), and ValueCount() says
  // how many it had. Without a call, every value is kept.
  void SetMaxValues(size_t count) { maxValues_ = count; }

  // The next row's fields and the line it starts on; false at the end of the file or
  // on a malformed row or a row over kMaxRowBytes (then status() is a Corruption) or a
  // failed read (an IOError).
  bool Next(std::vector<std::string>* fields, uint64_t* line);
  // How many values the row that Next returned last had, also those it did not keep.
  size_t ValueCount() const { return valueCount_; }

  // Why the reading stopped; OK while it goes on and at a clean end of file.
  const Status& status() const { return status_; }
  // The line of the malformed row, or 0 when the failure concerns no line.
  uint64_t errorLine() const { return errorLine_; }
  // Bytes read so far and the file's size (0 when unknown), for progress.
  uint64_t BytesRead() const { return bytesRead_; }
  uint64_t FileSize() const { return fileSize_; }

 private:
  struct Parser;
  struct Row {
    std::vector<std::string> fields;
    size_t count = 0;  // values seen, kept or not
    uint64_t line = 0;
  };

  bool Fill();
  bool Feed();
  bool FeedPiece(const char* data, size_t size);
  // Ends the reading with `status`; returns status().
  const Status& Stop(Status status);
  // Stop with the Corruption `message` at the row being read (errorLine); false.
  bool FailAtRow(const std::string& message);
  static void OnField(void* data, size_t size, void* self);
  static void OnRowEnd(int terminator, void* self);

  std::unique_ptr<Parser> parser_;
  std::ifstream in_;
  std::vector<char> buffer_;   // the piece of the file being fed
  size_t begin_ = 0;           // the first byte of buffer_ not yet fed
  size_t end_ = 0;             // past the last byte read into buffer_
  bool atLineStart_ = true;    // the next byte fed starts a line
  uint64_t lineNumber_ = 0;    // the line being fed
  Row current_;                // the row being parsed
  uint64_t rowStartLine_ = 0;  // the line current_ starts on, 0 before it starts
  size_t rowBytes_ = 0;        // bytes of current_ fed so far
  bool rowEnded_ = false;      // the last piece fed ended a row
  std::optional<Row> ready_;   // the complete row not yet returned
  size_t maxValues_ = SIZE_MAX;
  size_t valueCount_ = 0;
  bool finished_ = false;
  Status status_;
  uint64_t errorLine_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t fileSize_ = 0;
};

}  // namespace quovara::tools
