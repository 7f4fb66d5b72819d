// AsciiText: letter case for the ASCII letters only, the one case rule of every name
// compare in Quovara (profile keys, registry names, metabase names, header names, hosts
// and page extensions). Bytes other than 'A' to 'Z' and 'a' to 'z' are never changed, so
// no result depends on the process's locale. Pure functions; any thread may call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quovara::ascii {

// The letter in lower case; any other byte unchanged.
constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The letter in upper case; any other byte unchanged.
constexpr char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the two texts are equal, letters compared without case.
constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  }
  return true;
}

// A copy of the text in lower case.
inline std::string LowerCopy(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLower(c);
  return lower;
}

}  // namespace quovara::ascii
