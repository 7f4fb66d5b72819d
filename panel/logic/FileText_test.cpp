// How the panel shows a text of the configuration file (UTF-8 when it is valid UTF-8, else
// the Windows code page 1252) and what it stores back from a field that showed one.
#include "panel/logic/FileText.h"

#include <gtest/gtest.h>

#include <string>

namespace quovara {
namespace {

TEST(FileText, ShowsValidUtf8AsUtf8AndAnyOtherTextAsWindows1252) {
  const struct {
    const char* what;
    std::string bytes;
    const char* shown;  // in UTF-8
  } cases[] = {
      {"plain ASCII", "example.com", "example.com"},
      {"empty", "", ""},
      {"UTF-8", "C\xC3\xB4te d'Ivoire", "C\xC3\xB4te d'Ivoire"},
      {"Windows-1252", "C\xF4te d'Ivoire", "C\xC3\xB4te d'Ivoire"},
      {"the code page's own characters", "\x80 \x8A \x9F", "\xE2\x82\xAC \xC5\xA0 \xC5\xB8"},
      {"a byte the code page leaves undefined", "a\x81z", "a\xC2\x81z"},
      {"a UTF-8 lead byte at the end", "CAF\xC9", "CAF\xC3\x89"},
      {"an overlong UTF-8 form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a UTF-16 surrogate in UTF-8 form", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"valid UTF-8 next to a lone byte: one text, one encoding", "\xC3\xA9\xE9",
       "\xC3\x83\xC2\xA9\xC3\xA9"},
      {"a byte-order mark is kept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileText::Shown(c.bytes), c.shown) << c.what;
  }
}

TEST(FileText, AFieldLeftAsShownGivesBackTheOriginalBytes) {
  const struct {
    const char* what;
    std::string original;
    std::string text;
    std::string stored;
  } cases[] = {
      {"unchanged Windows-1252", "C\xF4te", "C\xC3\xB4te", "C\xF4te"},
      {"unchanged UTF-8", "C\xC3\xB4te", "C\xC3\xB4te", "C\xC3\xB4te"},
      {"changed: the new text in UTF-8", "C\xF4te", "C\xC3\xB4tes", "C\xC3\xB4tes"},
      {"typed into an empty field", "", "x", "x"},
      {"emptied", "C\xF4te", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileText::Edited(c.original, c.text), c.stored) << c.what;
  }
}

TEST(FileText, ComparesTextsAsShownIgnoringCase) {
  // "CAF\xC9" (Windows-1252) reads as "CAFÉ", the same as "café" in UTF-8 without case.
  EXPECT_TRUE(FileText::SameIgnoringCase("CAF\xC9", "caf\xC3\xA9"));
  EXPECT_FALSE(FileText::SameIgnoringCase("caf\xE9", "cafe"));
  EXPECT_EQ(FileText::FindIgnoringCase({"a", "CAF\xC9", "caf\xC3\xA9"}, "caf\xE9"), 1);
  EXPECT_EQ(FileText::FindIgnoringCase({"a"}, "b"), -1);
}

}  // namespace
}  // namespace quovara
