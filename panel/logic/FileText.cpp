// FileText with ICU: the decoding of a file's text and its letter-case rule.
#include "panel/logic/FileText.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace quovara {

namespace {

// True when `bytes` are well-formed UTF-8 (no overlong form, no surrogate, nothing beyond
// U+10FFFF, no sequence cut off at the end).
bool IsUtf8(const std::string& bytes) {
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &error);
  return error != U_INVALID_CHAR_FOUND && error != U_ILLEGAL_CHAR_FOUND;
}

// `bytes` decoded as Windows-1252, in UTF-8 (ICU's table, which maps the five bytes the
// code page leaves undefined to the control characters of the same number, as Windows
// does).
std::string FromWindows1252(const std::string& bytes) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-1252", &error);
  if (U_FAILURE(error)) return bytes;
  std::u16string wide(bytes.size(), u'\0');
  const int32_t units = ucnv_toUChars(converter, wide.data(), static_cast<int32_t>(wide.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &error);
  ucnv_close(converter);
  if (U_FAILURE(error)) return bytes;
  std::string text(static_cast<size_t>(units) * 3, '\0');
  int32_t length = 0;
  u_strToUTF8(text.data(), static_cast<int32_t>(text.size()), &length, wide.data(), units, &error);
  if (U_FAILURE(error)) return bytes;
  text.resize(static_cast<size_t>(length));
  return text;
}

// The characters of the UTF-8 `text`, each folded to its simple case fold.
std::u32string Folded(const std::string& text) {
  std::u32string folded;
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(data, i, length, c);
    folded.push_back(static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
  }
  return folded;
}

}  // namespace

std::string FileText::Shown(const std::string& bytes) {
  return IsUtf8(bytes) ? bytes : FromWindows1252(bytes);
}

bool FileText::SameIgnoringCase(const std::string& a, const std::string& b) {
  return Folded(Shown(a)) == Folded(Shown(b));
}

}  // namespace quovara
