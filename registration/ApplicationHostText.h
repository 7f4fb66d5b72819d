// ApplicationHostText: the edits that register a filter library in IIS 7's
// applicationHost.config. The file is parsed as XML (AppHostReader) and an edit inserts
// or deletes exactly the bytes of the filter's own elements at the offsets the parse
// gives, so that nothing else in the file changes: no line breaks or indentation are
// added, and comments, CDATA and other filters' elements stay byte for byte. A text that
// is not well-formed is never edited, and an edit is kept only when the edited text parses
// to the same list elements as before less (or plus) the filter's own. N is the filter's
// name (its library's file name), D the library folder with its final "/". Pure
// functions; any thread may call.
#pragma once

#include <string>

#include "platform/Status.h"

namespace quovara {

class ApplicationHostText {
 public:
  // "<filter name=\"N\" path=\"DN\" />", the element of the global filter list.
  static std::string FilterElement(const std::string& name, const std::string& folder);
  // "<add path=\"DN\" allowed=\"true\" description=\"N\"/>", the restriction list's entry.
  static std::string RestrictionEntry(const std::string& name, const std::string& folder);

  // True when the text holds "<filter name=\"N\"" (the closing quote must follow N).
  static bool ContainsFilter(const std::string& text, const std::string& name);

  // What an edit reports, as the messages of its Status: a text that is not well-formed
  // or an edit that would change more is Corruption; a missing list (Insert) or a missing
  // filter element (Remove) is NotFound, which names the list or the element.
  static constexpr const char* kNotWellFormed = "the text is not well-formed XML";
  static constexpr const char* kOtherChange =
      "the edit would change more than the filter's own elements";
  static constexpr const char* kNoFilterList = "no <isapiFilters> element in <system.webServer>";
  static constexpr const char* kNoRestrictionList =
      "no <isapiCgiRestriction> element in <system.webServer><security>";

  // Inserts the filter element before the end tag of the first global <isapiFilters> list
  // and the restriction entry before that of the first global <isapiCgiRestriction>. A
  // self-closing list is opened in place: "<isapiFilters />" becomes "<isapiFilters>",
  // the element and "</isapiFilters>", its attributes kept. A missing list is not created:
  // the text stays unchanged and the NotFound message is kNoFilterList, kNoRestrictionList
  // or both joined by " and ".
  static Status Insert(std::string& text, const std::string& name, const std::string& folder);

  // Deletes the first global <filter> element named N (from its "<" through its "/>" or
  // end tag) and the restriction entry that allows that element's path: the first global
  // <add> whose path is the element's, byte for byte, or among several such entries the
  // first whose description is N. An entry for another path stays, whatever its
  // description. The text is unchanged unless the result is OK; without such an element
  // it is NotFound "no global <filter> element named N".
  static Status Remove(std::string& text, const std::string& name);

  // True when the text starts with a UTF-16 byte-order mark (FF FE or FE FF); such a file
  // is never edited.
  static bool IsUtf16(const std::string& text);

  // True when the value can stand inside a double-quoted XML attribute as it is (no
  // double quote, "<" or "&").
  static bool IsAttributeSafe(const std::string& value);
};

}  // namespace quovara
