// ProfileCases: the agreement table of the profile-file engine (ProfileDocument). Each case is a
// file's text and the reads made on it (GetPrivateProfileString, ...Section, ...SectionNames), each
// with the answer the Windows functions give. ProfileDocument_test holds the engine to the answers
// on every platform; platform/windows/ProfileAgreement runs the same reads through the Windows
// functions themselves under Wine. Constant data.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ProfileDocument.h"

namespace quovara::testing {

// One read of a profile file.
struct ProfileQuery {
  enum class Kind { kString, kSection, kSectionNames };
  Kind kind;
  std::string section;  // kString, kSection
  std::string key;      // kString
  size_t bufferSize;
  // What Windows returns: a kString read's value; the lists of the other two, each
  // string followed by a zero byte, as the functions lay them out.
  std::string expected;
};

struct ProfileCase {
  const char* label;
  std::string text;
  std::vector<ProfileQuery> reads;
};

void PrintTo(const ProfileCase& c, std::ostream* os);

// The table: duplicate sections and keys, blanks and quotes, comments, long lines, line
// ends LF, CR LF and CR alone, no final line end.
const std::vector<ProfileCase>& ProfileCases();

// What the engine answers to the read on `document`, laid out as `expected` is.
std::string EngineAnswer(const ProfileQuery& read, const ProfileDocument& document);

// A read's name in reports, such as `String [A] k` or `Section [A]`.
std::string ReadName(const ProfileQuery& read);

// Texts with their control characters and bytes above 0x7E written as C escapes.
std::string Escaped(const std::string& text);

}  // namespace quovara::testing
