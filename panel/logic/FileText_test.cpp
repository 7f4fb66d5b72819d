// How the panel shows a text of the configuration file (UTF-8 when it is valid UTF-8, else
// the Windows code page 1252) and what it stores back from a field that showed one; the
// tables are those the Windows side is held to under Wine.
#include "panel/logic/FileText.h"

#include <gtest/gtest.h>

#include "panel/logic/testing/FileTextCases.h"

namespace quovara {
namespace {

using namespace quovara::testing;

TEST(FileText, ShowsValidUtf8AsUtf8AndAnyOtherTextAsWindows1252) {
  for (const auto& c : FileTextShownCases()) {
    EXPECT_EQ(FileText::Shown(c.bytes), c.shown) << c.what;
  }
}

TEST(FileText, AFieldLeftAsShownGivesBackTheOriginalBytes) {
  for (const auto& c : FileTextEditedCases()) {
    EXPECT_EQ(FileText::Edited(c.original, c.text), c.stored) << c.what;
  }
}

TEST(FileText, ComparesTextsAsShownIgnoringCase) {
  for (const auto& c : FileTextSameCases()) {
    EXPECT_EQ(FileText::SameIgnoringCase(c.a, c.b), c.same) << c.what;
  }
  for (const auto& c : FileTextFindCases()) {
    EXPECT_EQ(FileText::FindIgnoringCase(c.texts, c.text), c.index) << c.what;
  }
}

}  // namespace
}  // namespace quovara
