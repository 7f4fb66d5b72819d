// CsvReader: libcsv fed one physical line at a time, so that each row knows its line.
#include "tools/CsvReader.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quovara::tools {

// Feeds libcsv one physical line per step and hands back finished rows with the line each began
// on. Next drains ready_ and calls Feed only when it is empty; libcsv then calls OnField and
// OnRowEnd, which build current_ and queue it. Open must succeed first, since Feed refuses to run
// until the parser is ready. Once finished_ is set, by the end of input or an error, nothing more
// is read.
struct CsvReader::Parser {
  csv_parser p{};
  bool ready = false;
  ~Parser() {
    if (ready) csv_free(&p);
  }
};

CsvReader::CsvReader() : parser_(std::make_unique<Parser>()) {}

CsvReader::~CsvReader() = default;

bool CsvReader::Open(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error_ = "cannot read " + path + ": it is a folder";
    return false;
  }
  in_.open(path, std::ios::binary);
  if (!in_) {
    error_ = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  uintmax_t size = std::filesystem::file_size(path, ec);
  fileSize_ = ec ? 0 : size;
  if (csv_init(&parser_->p, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    error_ = "out of memory";
    return false;
  }
  parser_->ready = true;
  return true;
}

void CsvReader::OnField(void* data, size_t size, void* self) {
  auto* r = static_cast<CsvReader*>(self);
  r->current_.fields.emplace_back(static_cast<const char*>(data), size);
}

void CsvReader::OnRowEnd(int, void* self) {
  auto* r = static_cast<CsvReader*>(self);
  r->current_.line = r->rowStartLine_ != 0 ? r->rowStartLine_ : r->lineNumber_;
  size_t fields = r->current_.fields.size();
  r->ready_.push_back(std::move(r->current_));
  r->current_ = Row{};
  r->current_.fields.reserve(fields);  // rows of one file mostly have the same length
  r->rowStartLine_ = 0;
}

// Feeds the next physical line (or the end of the file) to the parser.
bool CsvReader::Feed() {
  if (!parser_->ready || finished_) return false;
  if (!std::getline(in_, lineText_)) {
    finished_ = true;
    if (in_.bad()) {
      error_ = std::string("read error: ") + std::strerror(errno);
      return false;
    }
    if (csv_fini(&parser_->p, OnField, OnRowEnd, this) != 0) {
      errorLine_ = rowStartLine_;
      error_ = "a quoted field is not closed";
      return false;
    }
    return true;
  }
  ++lineNumber_;
  bytesRead_ += lineText_.size() + 1;
  // A UTF-8 byte order mark, as spreadsheet programs write, is not part of the data.
  if (lineNumber_ == 1 && lineText_.rfind("\xEF\xBB\xBF", 0) == 0) lineText_.erase(0, 3);
  if (rowStartLine_ == 0 && lineText_.find_first_not_of(" \t\r") != std::string::npos)
    rowStartLine_ = lineNumber_;
  // getline removed the newline, which libcsv needs to end the row or to keep as data inside
  // quotes.
  lineText_.push_back('\n');
  if (csv_parse(&parser_->p, lineText_.data(), lineText_.size(), OnField, OnRowEnd, this) !=
      lineText_.size()) {
    finished_ = true;
    int code = csv_error(&parser_->p);
    errorLine_ = rowStartLine_ != 0 ? rowStartLine_ : lineNumber_;
    error_ = code == CSV_EPARSE
                 ? "a double quote inside a value that is not quoted, or after a closing quote"
                 : csv_strerror(code);
    return false;
  }
  return true;
}

bool CsvReader::Next(std::vector<std::string>* fields, uint64_t* line) {
  // A fed line may complete no row, being blank or inside an open quote.
  while (ready_.empty()) {
    if (finished_ || !Feed()) return false;
  }
  Row& row = ready_.front();
  fields->swap(row.fields);
  *line = row.line;
  ready_.pop_front();
  return true;
}

}  // namespace quovara::tools
