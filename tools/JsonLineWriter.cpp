// JsonLineWriter: the string escaping, with its UTF-8 check, and the buffer's blocks.
#include "tools/JsonLineWriter.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace quovara::tools {
namespace {

// The longest line a lookup writes: 20 fields of 255 bytes, each byte escaped as \u00XX,
// with their keys, and an address; the buffer is reserved once for a block and that.
constexpr size_t kLongestLine = 64 << 10;

// True for the bytes that a string's fast path must stop at: controls, '"', '\\' and the
// bytes of multi-byte sequences.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (int b = 0; b < 256; ++b) special[b] = b < 0x20 || b == '"' || b == '\\' || b >= 0x80;
  return special;
}();

// The bytes a sequence with lead byte `lead` has after it, and the range its first
// continuation byte must lie in (overlong forms, surrogates and code points above
// U+10FFFF excluded); 0 continuation bytes for a byte that cannot lead.
struct Lead {
  int continuation;
  unsigned char low, high;
};
Lead LeadOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The escape of a control character or of '"' or '\\'.
void AppendEscape(std::string* out, unsigned char c) {
  switch (c) {
    case '\b':
      out->append("\\b");
      return;
    case '\t':
      out->append("\\t");
      return;
    case '\n':
      out->append("\\n");
      return;
    case '\f':
      out->append("\\f");
      return;
    case '\r':
      out->append("\\r");
      return;
    case '"':
      out->append("\\\"");
      return;
    case '\\':
      out->append("\\\\");
      return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out->append(escape, sizeof escape);
    }
  }
}

}  // namespace

JsonLineWriter::JsonLineWriter(std::FILE* stream, size_t block) : stream_(stream), block_(block) {
  out_.reserve(block_ + kLongestLine);
}

// Runs of plain bytes are copied whole. A multi-byte sequence is copied once it is whole
// and valid; where it breaks off, the bytes taken so far give way to one U+FFFD and the
// byte that broke it is read again as a new start, unless it was the lead itself (a byte
// that cannot start a sequence): nlohmann's decoder replaces in just these places.
void JsonLineWriter::String(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  out_.push_back('"');
  size_t i = 0;
  while (i < size) {
    size_t run = i;
    while (run < size && !kSpecial[bytes[run]]) ++run;
    out_.append(text.data() + i, run - i);
    i = run;
    if (i == size) break;
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      AppendEscape(&out_, c);
      ++i;
      continue;
    }
    const Lead lead = LeadOf(c);
    if (lead.continuation == 0) {  // a byte that cannot start a sequence
      out_.append(kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= static_cast<size_t>(lead.continuation); ++k) {
      if (i + k >= size) break;
      const unsigned char next = bytes[i + k];
      const unsigned char low = k == 1 ? lead.low : 0x80;
      const unsigned char high = k == 1 ? lead.high : 0xBF;
      if (next < low || next > high) break;
    }
    if (k > static_cast<size_t>(lead.continuation)) {
      out_.append(text.data() + i, k);
    } else {
      out_.append(kReplacement);  // broken off at i + k, or cut short by the end
    }
    i += k;
  }
  out_.push_back('"');
}

void JsonLineWriter::Number(double value) {
  if (!std::isfinite(value)) {
    out_.append("null");
    return;
  }
  std::array<char, 64> text;
  char* end = nlohmann::detail::to_chars(text.data(), text.data() + text.size(), value);
  out_.append(text.data(), static_cast<size_t>(end - text.data()));
}

bool JsonLineWriter::EndLine() {
  out_.push_back('\n');
  if (out_.size() >= block_) {
    if (!failed_ && std::fwrite(out_.data(), 1, out_.size(), stream_) != out_.size()) {
      failed_ = true;
    }
    out_.clear();
  }
  return !failed_;
}

bool JsonLineWriter::Flush() {
  if (!out_.empty() && !failed_ && std::fwrite(out_.data(), 1, out_.size(), stream_) != out_.size())
    failed_ = true;
  out_.clear();
  if (std::fflush(stream_) != 0) failed_ = true;
  return !failed_;
}

}  // namespace quovara::tools
