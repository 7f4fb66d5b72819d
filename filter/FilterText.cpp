// FilterText: text operations of the filter (see FilterText.h).
#include "filter/FilterText.h"

namespace quovara::text {

namespace {

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ToUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperChar(c);
  return result;
}

std::string ToLower(std::string_view text) {
  std::string result(text);
  MakeLower(result);
  return result;
}

void MakeLower(std::string& text) { MakeLower(text.data(), text.size()); }

void MakeLower(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) text[i] = LowerChar(text[i]);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    if (EqualNoCase(haystack.substr(start, needle.size()), needle)) return true;
  }
  return false;
}

std::string_view TrimLeft(std::string_view text, char c) {
  const size_t first = text.find_first_not_of(c);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view Trim(std::string_view text, char c) {
  text = TrimLeft(text, c);
  const size_t last = text.find_last_not_of(c);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  for (size_t found = text.find(from); found != std::string_view::npos;
       found = text.find(from, start)) {
    result.append(text.substr(start, found - start));
    result.append(to);
    start = found + from.size();
  }
  result.append(text.substr(start));
  return result;
}

bool HasLineBreak(std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\n') return true;
  }
  return false;
}

std::string EscapeLineBreaks(std::string_view text) {
  if (!HasLineBreak(text)) return std::string(text);
  std::string result;
  result.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\r') {
      result += "\\r";
    } else if (c == '\n') {
      result += "\\n";
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace quovara::text
