// FileText: what both sides share, over their decoding and letter-case rule.
#include "panel/logic/FileText.h"

namespace quovara {

std::string FileText::Edited(const std::string& original, const std::string& text) {
  return text == Shown(original) ? original : text;
}

int FileText::FindIgnoringCase(const std::vector<std::string>& texts, const std::string& text) {
  for (size_t i = 0; i < texts.size(); ++i) {
    if (SameIgnoringCase(texts[i], text)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quovara
