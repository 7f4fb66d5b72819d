// JsonLineWriter: JSON lines written straight into one output buffer, for `quovara lookup`.
//
// The caller appends keys, strings and numbers, ends each line, and flushes the buffer
// to a stdio stream when it has grown past a block; nothing is allocated once the buffer
// has reached its size. Strings are written as nlohmann::json's dump(-1, ' ', false,
// error_handler_t::replace) writes them: the same escapes, UTF-8 passed through, and each
// invalid sequence replaced by U+FFFD exactly where that dump replaces it; numbers as its
// dump of a double writes them. One writer per thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace quovara::tools {

class JsonLineWriter {
 public:
  // Writes to `stream` (not owned) in blocks of about `block` bytes.
  explicit JsonLineWriter(std::FILE* stream, size_t block = size_t{1} << 16);

  // Appends raw bytes, which the caller has made valid JSON (punctuation, a key).
  void Raw(std::string_view bytes) { out_.append(bytes); }

  // Appends `text` as a quoted JSON string.
  void String(std::string_view text);

  // Appends `value` as a JSON number (null where it is not finite).
  void Number(double value);

  // Ends the line; flushes when the buffer has grown past a block. False once a write
  // to the stream has failed.
  bool EndLine();

  // Writes what is buffered and flushes the stream; false once a write has failed.
  bool Flush();

  // What is buffered and not yet written.
  std::string_view Buffered() const { return out_; }

 private:
  std::FILE* stream_;
  size_t block_;
  std::string out_;
  bool failed_ = false;
};

}  // namespace quovara::tools
