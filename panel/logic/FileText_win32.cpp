// FileText on Windows: the same decoding and letter-case rule with the system's own
// conversions instead of ICU. A text is UTF-8 when MultiByteToWideChar with CP_UTF8 and
// MB_ERR_INVALID_CHARS accepts it; any other is decoded with code page 1252. Letters are
// compared after CharLowerBuffW, the system's lower-case mapping of UTF-16.
#include <windows.h>

#include "panel/logic/FileText.h"

namespace quovara {

namespace {

// `bytes` as UTF-16 when they are well-formed UTF-8; false otherwise.
bool FromUtf8(const std::string& bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (units <= 0) return false;
  wide.resize(static_cast<size_t>(units));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(),
                             units) == units;
}

// `bytes` as the UTF-16 text they show: themselves when they are UTF-8, else decoded as
// code page 1252, whose table maps the five bytes it leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) to the control characters of the same number, as ICU's does.
std::wstring ShownWide(const std::string& bytes) {
  std::wstring wide;
  if (FromUtf8(bytes, wide) || bytes.empty()) return wide;
  const int size = static_cast<int>(bytes.size());
  wide.assign(bytes.size(), L'\0');
  const int units = MultiByteToWideChar(1252, 0, bytes.data(), size, wide.data(), size);
  wide.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return wide;
}

std::string ToUtf8(const std::wstring& wide) {
  if (wide.empty()) return "";
  const int units = static_cast<int>(wide.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring Folded(const std::string& bytes) {
  std::wstring wide = ShownWide(bytes);
  if (!wide.empty()) CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return wide;
}

}  // namespace

std::string FileText::Shown(const std::string& bytes) {
  std::wstring wide;
  return FromUtf8(bytes, wide) ? bytes : ToUtf8(ShownWide(bytes));
}

bool FileText::SameIgnoringCase(const std::string& a, const std::string& b) {
  return Folded(a) == Folded(b);
}

}  // namespace quovara
