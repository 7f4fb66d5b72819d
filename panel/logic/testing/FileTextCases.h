// FileTextCases: the cases of how the panel shows a text of the configuration file (UTF-8
// when it is valid UTF-8, else the Windows code page 1252) and what it stores back from a
// field that showed one, held to both sides of FileText: FileText_test runs them on the
// ICU side, PanelMachineSuite.exe on the Windows side under Wine.
//
// Test code only; constant tables, any thread.
#pragma once

#include <string>
#include <vector>

namespace quovara::testing {

struct ShownCase {
  const char* what;
  std::string bytes;
  const char* shown;  // in UTF-8
};

inline const std::vector<ShownCase>& FileTextShownCases() {
  static const std::vector<ShownCase> cases = {
      {"plain ASCII", "example.com", "example.com"},
      {"empty", "", ""},
      {"UTF-8", "C\xC3\xB4te d'Ivoire", "C\xC3\xB4te d'Ivoire"},
      {"Windows-1252", "C\xF4te d'Ivoire", "C\xC3\xB4te d'Ivoire"},
      {"the code page's own characters", "\x80 \x8A \x9F", "\xE2\x82\xAC \xC5\xA0 \xC5\xB8"},
      {"a byte the code page leaves undefined", "a\x81z", "a\xC2\x81z"},
      {"the five undefined bytes", "\x81\x8D\x8F\x90\x9D",
       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"a UTF-8 lead byte at the end", "CAF\xC9", "CAF\xC3\x89"},
      {"an overlong UTF-8 form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a UTF-16 surrogate in UTF-8 form", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"valid UTF-8 next to a lone byte: one text, one encoding", "\xC3\xA9\xE9",
       "\xC3\x83\xC2\xA9\xC3\xA9"},
      {"a byte-order mark is kept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
  };
  return cases;
}

struct EditedCase {
  const char* what;
  std::string original;
  std::string text;
  std::string stored;
};

inline const std::vector<EditedCase>& FileTextEditedCases() {
  static const std::vector<EditedCase> cases = {
      {"unchanged Windows-1252", "C\xF4te", "C\xC3\xB4te", "C\xF4te"},
      {"unchanged UTF-8", "C\xC3\xB4te", "C\xC3\xB4te", "C\xC3\xB4te"},
      {"changed: the new text in UTF-8", "C\xF4te", "C\xC3\xB4tes", "C\xC3\xB4tes"},
      {"typed into an empty field", "", "x", "x"},
      {"emptied", "C\xF4te", "", ""},
  };
  return cases;
}

struct SameCase {
  const char* what;
  std::string a;
  std::string b;
  bool same;
};

inline const std::vector<SameCase>& FileTextSameCases() {
  static const std::vector<SameCase> cases = {
      // "CAF\xC9" (Windows-1252) reads as "CAFÉ", the same as "café" in UTF-8 without case.
      {"Windows-1252 and UTF-8 without case", "CAF\xC9", "caf\xC3\xA9", true},
      {"an accent is not case", "caf\xE9", "cafe", false},
      {"ASCII without case", "Example.COM", "example.com", true},
  };
  return cases;
}

// FindIgnoringCase's cases: the index of `text` among `texts`, or -1.
struct FindCase {
  const char* what;
  std::vector<std::string> texts;
  std::string text;
  int index;
};

inline const std::vector<FindCase>& FileTextFindCases() {
  static const std::vector<FindCase> cases = {
      {"the first that reads the same", {"a", "CAF\xC9", "caf\xC3\xA9"}, "caf\xE9", 1},
      {"none", {"a"}, "b", -1},
  };
  return cases;
}

}  // namespace quovara::testing
