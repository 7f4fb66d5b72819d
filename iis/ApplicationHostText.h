// ApplicationHostText: the edits that register a filter library in IIS 7's
// applicationHost.config, made on the file's bytes with fixed ASCII markers (no XML
// parser), so that nothing else in the file changes: no line breaks or indentation are
// added. N is the filter's name (its library's file name), D the library folder with its
// final "/". Pure functions; any thread may call.
#pragma once

#include <string>

namespace quovara {

class ApplicationHostText {
 public:
  // "<filter name=\"N\" path=\"DN\" />", the element of the global filter list.
  static std::string FilterElement(const std::string& name, const std::string& folder);
  // "<add path=\"DN\" allowed=\"true\" description=\"N\"/>", the restriction list's entry.
  static std::string RestrictionEntry(const std::string& name, const std::string& folder);

  // True when the text holds "<filter name=\"N\"" (the closing quote must follow N).
  static bool ContainsFilter(const std::string& text, const std::string& name);

  // Inserts the filter element before the first "</isapiFilters>" that follows the first
  // "<isapiFilters>", then the restriction entry before the first
  // "</isapiCgiRestriction>" (unless that starts the text). A missing list is left alone.
  static void Insert(std::string& text, const std::string& name, const std::string& folder);

  // Deletes the first filter element for N (up to its "/>") and then the restriction
  // entry whose description is N. False, with the text unchanged, when there is no filter
  // element for N or it has no "/>" after it.
  static bool Remove(std::string& text, const std::string& name);

  // True when the text starts with a UTF-16 byte-order mark (FF FE or FE FF); such a file
  // is never edited.
  static bool IsUtf16(const std::string& text);

  // True when the value can stand inside a double-quoted XML attribute as it is (no
  // double quote, "<" or "&").
  static bool IsAttributeSafe(const std::string& value);
};

}  // namespace quovara
