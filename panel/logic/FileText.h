// FileText: how the control panel shows a text of the configuration file, and what it
// stores back from a field that showed one. Shown texts are UTF-8.
//
// The file holds bytes: UTF-8 from this panel, the system code page (Windows-1252) from a
// file made on Windows. A text that is valid UTF-8 is shown as UTF-8; any other is shown
// as Windows-1252, byte by byte. The configuration keeps the bytes as they came: a field
// left as it was shown gives back the original bytes, and only a text the administrator
// changed is stored anew (in UTF-8). The decoding and the letter-case rule are ICU's.
//
// Stateless; any thread.
#pragma once

#include <string>
#include <vector>

namespace quovara {

class FileText {
 public:
  // `bytes` as shown, in UTF-8: themselves when they are valid UTF-8, else decoded as
  // Windows-1252.
  static std::string Shown(const std::string& bytes);

  // What to store for a field that was filled with Shown(original) and now holds `text`
  // (UTF-8): `original` itself when the text is unchanged, else the text.
  static std::string Edited(const std::string& original, const std::string& text);

  // True when `a` and `b` read the same as shown, letter case ignored (letters beyond
  // ASCII included: each character folded by Unicode's simple case folding).
  static bool SameIgnoringCase(const std::string& a, const std::string& b);

  // The first index of `texts` that reads as `text`, letter case ignored; -1 when none.
  static int FindIgnoringCase(const std::vector<std::string>& texts, const std::string& text);
};

}  // namespace quovara
