/* AsciiText: letter case for the ASCII letters only, the one case rule of every name
 * compare in Quovara (profile keys, registry names, metabase names, applicationHost.config
 * values, header names, hosts and page extensions). Bytes other than 'A' to 'Z' and 'a' to
 * 'z' are never changed, so no result depends on the process's locale.
 *
 * Inline functions for C (the readers the nginx module compiles in) with a C++ form over
 * them. Pure; any thread may call.
 */
#ifndef QUOVARA_PLATFORM_ASCIITEXT_H
#define QUOVARA_PLATFORM_ASCIITEXT_H

#include <stddef.h>

/* The letter in lower case; any other byte unchanged. */
static inline char quovara_ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

/* The letter in upper case; any other byte unchanged. */
static inline char quovara_ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

/* 1 when a[0..alen) and b[0..blen) are equal, letters compared without case; else 0. */
static inline int quovara_ascii_equal_nocase(const char* a, size_t alen, const char* b,
                                             size_t blen) {
  size_t i;
  if (alen != blen) return 0;
  for (i = 0; i < alen; ++i) {
    if (quovara_ascii_lower(a[i]) != quovara_ascii_lower(b[i])) return 0;
  }
  return 1;
}

#ifdef __cplusplus
#include <string>
#include <string_view>

namespace quovara::ascii {

// The letter in lower case; any other byte unchanged.
inline char ToLower(char c) { return quovara_ascii_lower(c); }

// The letter in upper case; any other byte unchanged.
inline char ToUpper(char c) { return quovara_ascii_upper(c); }

// True when the two texts are equal, letters compared without case.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
  return quovara_ascii_equal_nocase(a.data(), a.size(), b.data(), b.size()) != 0;
}

// A copy of the text in lower case.
inline std::string LowerCopy(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLower(c);
  return lower;
}

}  // namespace quovara::ascii
#endif

#endif
