// CsvReader: libcsv fed the file in pieces that each end at the first line end (CR or
// LF) or the end of what was read, so that a row can only end with a piece: each row knows
// its line, and its size is counted piece by piece before the parser sees it.
#include "tools/CsvReader.h"

#include <csv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quovara::tools {
namespace {

constexpr size_t kReadSize = size_t{64} << 10;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// True when the bytes hold something other than blanks and line ends.
bool HasContent(const char* data, size_t size) {
  return std::any_of(data, data + size,
                     [](char c) { return c != ' ' && c != '\t' && !IsLineEnd(c); });
}

}  // namespace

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

Status CsvReader::Open(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    return Stop(Status::IOError("cannot read " + path, "it is a folder"));
  in_.open(path, std::ios::binary);
  if (!in_) return Stop(Status::SystemError("cannot read " + path, errno));
  uintmax_t size = std::filesystem::file_size(path, ec);
  fileSize_ = ec ? 0 : size;
  if (csv_init(&parser_->p, CSV_STRICT | CSV_STRICT_FINI) != 0)
    return Stop(Status::IOError("cannot read " + path, "out of memory"));
  parser_->ready = true;
  buffer_.resize(kReadSize);
  return Status::OK();
}

const Status& CsvReader::Stop(Status status) {
  finished_ = true;
  status_ = std::move(status);
  return status_;
}

void CsvReader::OnField(void* data, size_t size, void* self) {
  auto* r = static_cast<CsvReader*>(self);
  Row& row = r->current_;
  if (row.fields.size() <= r->maxValues_)
    row.fields.emplace_back(static_cast<const char*>(data), size);
  ++row.count;
}

void CsvReader::OnRowEnd(int, void* self) {
  auto* r = static_cast<CsvReader*>(self);
  r->current_.line = r->rowStartLine_ != 0 ? r->rowStartLine_ : r->lineNumber_;
  size_t fields = r->current_.fields.size();
  r->ready_ = std::move(r->current_);
  r->current_ = Row{};
  r->current_.fields.reserve(fields);  // rows of one file mostly have the same length
  r->rowStartLine_ = 0;
  r->rowEnded_ = true;
}

bool CsvReader::FailAtRow(const std::string& message) {
  errorLine_ = rowStartLine_ != 0 ? rowStartLine_ : lineNumber_;
  Stop(Status::Corruption(message));
  return false;
}

// Reads the next bytes of the file into buffer_; false at its end or on a read error.
bool CsvReader::Fill() {
  in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  begin_ = 0;
  end_ = static_cast<size_t>(in_.gcount());
  // A UTF-8 byte order mark, as spreadsheet programs write, is not part of the data.
  if (bytesRead_ == 0 && end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0)
    begin_ = 3;
  bytesRead_ += end_;
  return end_ != 0;
}

// Hands one piece (the bytes up to and with a line end, or up to the end of what was
// read) to the parser, after checking that the row it belongs to stays within bounds.
bool CsvReader::FeedPiece(const char* data, size_t size) {
  if (atLineStart_) {
    ++lineNumber_;
    atLineStart_ = false;
  }
  if (rowStartLine_ == 0 && HasContent(data, size)) rowStartLine_ = lineNumber_;
  // Blank lines between rows belong to no row.
  if (rowStartLine_ != 0) {
    if (size > kMaxRowBytes - rowBytes_)
      return FailAtRow("the row is longer than 1 MiB (" + std::to_string(kMaxRowBytes) +
                       " bytes), far more than a row of any layout holds");
    rowBytes_ += size;
  }
  rowEnded_ = false;
  if (csv_parse(&parser_->p, data, size, OnField, OnRowEnd, this) != size) {
    int code = csv_error(&parser_->p);
    return FailAtRow(
        code == CSV_EPARSE
            ? "a double quote inside a value that is not quoted, or after a closing quote"
            : csv_strerror(code));
  }
  if (rowEnded_) rowBytes_ = 0;
  // Lines are counted by their line feeds, as a text editor counts them.
  if (data[size - 1] == '\n') atLineStart_ = true;
  return true;
}

// Feeds the next piece of the file (or its end) to the parser.
bool CsvReader::Feed() {
  if (!parser_->ready || finished_) return false;
  if (begin_ == end_ && !Fill()) {
    finished_ = true;
    if (in_.bad()) {
      Stop(Status::SystemError("read error", errno));
      return false;
    }
    if (csv_fini(&parser_->p, OnField, OnRowEnd, this) != 0) {
      errorLine_ = rowStartLine_;
      Stop(Status::Corruption("a quoted field is not closed"));
      return false;
    }
    return true;
  }
  const char* data = buffer_.data() + begin_;
  const char* last = buffer_.data() + end_;
  const char* stop = std::find_if(data, last, IsLineEnd);
  size_t size = static_cast<size_t>(stop - data) + (stop != last ? 1 : 0);
  begin_ += size;
  return FeedPiece(data, size);
}

bool CsvReader::Next(std::vector<std::string>* fields, uint64_t* line) {
  while (!ready_) {
    if (finished_ || !Feed()) return false;
  }
  fields->swap(ready_->fields);
  valueCount_ = ready_->count;
  *line = ready_->line;
  ready_.reset();
  return true;
}

}  // namespace quovara::tools
