// ApplicationHostText: marker searches and byte-range edits.
#include "iis/ApplicationHostText.h"

namespace quovara {
namespace {

std::string FilterMarker(const std::string& name) { return "<filter name=\"" + name + "\""; }

// Deletes the restriction entry whose description is N, from the text after the first
// "<isapiCgiRestriction": the last "<add path=" before that description, up to the
// first "/>" after it.
void RemoveRestrictionEntry(std::string& text, const std::string& name) {
  size_t list = text.find("<isapiCgiRestriction");
  if (list == std::string::npos) return;
  size_t firstAdd = text.find("<add path=", list);
  if (firstAdd == std::string::npos) return;
  size_t description = text.find("description=\"" + name + "\"", firstAdd);
  if (description == std::string::npos) return;
  size_t entry = text.rfind("<add path=", description);
  size_t close = text.find("/>", description);
  if (close == std::string::npos || close <= entry) return;
  text.erase(entry, close + 2 - entry);
}

}  // namespace

std::string ApplicationHostText::FilterElement(const std::string& name, const std::string& folder) {
  return "<filter name=\"" + name + "\" path=\"" + folder + name + "\" />";
}

std::string ApplicationHostText::RestrictionEntry(const std::string& name,
                                                  const std::string& folder) {
  return "<add path=\"" + folder + name + "\" allowed=\"true\" description=\"" + name + "\"/>";
}

bool ApplicationHostText::ContainsFilter(const std::string& text, const std::string& name) {
  return text.find(FilterMarker(name)) != std::string::npos;
}

void ApplicationHostText::Insert(std::string& text, const std::string& name,
                                 const std::string& folder) {
  size_t open = text.find("<isapiFilters>");
  size_t close = open == std::string::npos ? open : text.find("</isapiFilters>", open);
  if (close != std::string::npos) text.insert(close, FilterElement(name, folder));
  size_t restriction = text.find("</isapiCgiRestriction>");
  if (restriction != std::string::npos && restriction != 0)
    text.insert(restriction, RestrictionEntry(name, folder));
}

bool ApplicationHostText::Remove(std::string& text, const std::string& name) {
  size_t element = text.find(FilterMarker(name));
  if (element == std::string::npos) return false;
  size_t end = text.find("/>", element);
  if (end == std::string::npos) return false;
  text.erase(element, end + 2 - element);
  RemoveRestrictionEntry(text, name);
  return true;
}

bool ApplicationHostText::IsUtf16(const std::string& text) {
  if (text.size() < 2) return false;
  unsigned char a = static_cast<unsigned char>(text[0]), b = static_cast<unsigned char>(text[1]);
  return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}

bool ApplicationHostText::IsAttributeSafe(const std::string& value) {
  return value.find_first_of("\"<&") == std::string::npos;
}

}  // namespace quovara
