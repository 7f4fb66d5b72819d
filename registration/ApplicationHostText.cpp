// ApplicationHostText: byte-range edits at the offsets of an XML parse.
#include "registration/ApplicationHostText.h"

#include <utility>
#include <vector>

#include "registration/AppHostReader.h"

namespace quovara {
namespace {

std::string FilterMarker(const std::string& name) { return "<filter name=\"" + name + "\""; }

// One element of the two lists as the reader gives it, with its bytes in the text.
struct ListElement {
  quovara_apphost_kind kind;
  bool hasName, hasPath, hasDescription;
  std::string name, path, description;
  int allowed;
  size_t start, end;

  // Equal in what the web server reads, wherever the bytes stand.
  bool SameAs(const ListElement& other) const {
    return kind == other.kind && hasName == other.hasName && name == other.name &&
           hasPath == other.hasPath && path == other.path &&
           hasDescription == other.hasDescription && description == other.description &&
           allowed == other.allowed;
  }
};

using ListElements = std::vector<ListElement>;

// The callback runs inside C code: no exception may leave it.
int Collect(const quovara_apphost_element* e, void* ctx) try {
  auto* out = static_cast<ListElements*>(ctx);
  out->push_back({e->kind, e->name != nullptr, e->path != nullptr, e->description != nullptr,
                  e->name != nullptr ? e->name : "", e->path != nullptr ? e->path : "",
                  e->description != nullptr ? e->description : "", e->allowed, e->start, e->end});
  return 0;
} catch (...) {
  return 1;
}

// The list elements of a well-formed text; false when it is not well-formed.
bool Parse(const std::string& text, ListElements& elements) {
  elements.clear();
  return quovara_apphost_read(text.data(), text.size(), Collect, &elements, nullptr) ==
         QUOVARA_APPHOST_OK;
}

bool SameLists(const ListElements& a, const ListElements& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].SameAs(b[i])) return false;
  return true;
}

// True when `edited` is well-formed and holds exactly the `expected` list elements.
bool Holds(const std::string& edited, const ListElements& expected) {
  ListElements found;
  return Parse(edited, found) && SameLists(found, expected);
}

// The index of the first element of `kind` that passes `match`, or elements.size().
template <typename Match>
size_t FindFirst(const ListElements& elements, quovara_apphost_kind kind, Match match) {
  for (size_t i = 0; i < elements.size(); ++i)
    if (elements[i].kind == kind && match(elements[i])) return i;
  return elements.size();
}

// Where an element goes into a list, as bytes to replace: before the list's end tag; for a
// self-closing list ("<isapiFilters />"), its start tag is opened ("<isapiFilters>", the
// attributes kept) and followed by the element and the end tag.
struct Splice {
  size_t at, length;
  std::string bytes;
};

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `end` indexes the list's end element; the list's start element comes right before it
// when the list is self-closing (its end tag is empty).
Splice ListSplice(const std::string& text, const ListElements& elements, size_t end,
                  const char* tag, const std::string& element) {
  const ListElement& close = elements[end];
  const ListElement* open = end > 0 ? &elements[end - 1] : nullptr;
  const bool selfClosing = close.end == close.start && open != nullptr &&
                           open->end - open->start > 2 && text.compare(open->end - 2, 2, "/>") == 0;
  if (!selfClosing) return {close.start, 0, element};
  size_t last = open->end - 2;  // the "/" of "/>"
  while (last > open->start && IsXmlBlank(text[last - 1])) --last;
  std::string bytes =
      text.substr(open->start, last - open->start) + ">" + element + "</" + tag + ">";
  return {open->start, open->end - open->start, std::move(bytes)};
}

// The restriction entry that allows the filter element's library: the first global <add>
// with its path, preferring among several the first whose description is `name`;
// elements.size() when there is none.
size_t EntryFor(const ListElements& elements, const ListElement& filter, const std::string& name) {
  if (!filter.hasPath) return elements.size();
  auto samePath = [&](const ListElement& e) { return e.hasPath && e.path == filter.path; };
  const size_t first = FindFirst(elements, QUOVARA_APPHOST_RESTRICTION, samePath);
  const size_t described =
      FindFirst(elements, QUOVARA_APPHOST_RESTRICTION, [&](const ListElement& e) {
        return samePath(e) && e.hasDescription && e.description == name;
      });
  return described < elements.size() ? described : first;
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

Status ApplicationHostText::Insert(std::string& text, const std::string& name,
                                   const std::string& folder) {
  ListElements before;
  if (!Parse(text, before)) return Status::Corruption(kNotWellFormed);
  auto any = [](const ListElement&) { return true; };
  const size_t filters = FindFirst(before, QUOVARA_APPHOST_FILTERS_END, any);
  const size_t restrictions = FindFirst(before, QUOVARA_APPHOST_RESTRICTIONS_END, any);
  if (filters == before.size() && restrictions == before.size())
    return Status::NotFound(std::string(kNoFilterList) + " and " + kNoRestrictionList);
  if (filters == before.size()) return Status::NotFound(kNoFilterList);
  if (restrictions == before.size()) return Status::NotFound(kNoRestrictionList);

  const std::string path = folder + name;
  const ListElement filter{QUOVARA_APPHOST_FILTER, true, true, false, name, path, "", 0, 0, 0};
  const ListElement entry{QUOVARA_APPHOST_RESTRICTION, false, true, true, "", path, name, 1, 0, 0};
  Splice steps[] = {ListSplice(text, before, filters, "isapiFilters", FilterElement(name, folder)),
                    ListSplice(text, before, restrictions, "isapiCgiRestriction",
                               RestrictionEntry(name, folder))};
  const ListElement* listed[] = {&filter, &entry};
  // Later offsets (and so later elements) first, so that the earlier ones still hold.
  const bool filtersFirst = steps[0].at < steps[1].at;
  std::string edited = text;
  ListElements expected = before;
  for (int i : {filtersFirst ? 1 : 0, filtersFirst ? 0 : 1}) {
    edited.replace(steps[i].at, steps[i].length, steps[i].bytes);
    const size_t index = i == 0 ? filters : restrictions;
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(index), *listed[i]);
  }
  if (!Holds(edited, expected)) return Status::Corruption(kOtherChange);
  text = std::move(edited);
  return Status::OK();
}

Status ApplicationHostText::Remove(std::string& text, const std::string& name) {
  ListElements before;
  if (!Parse(text, before)) return Status::Corruption(kNotWellFormed);
  const size_t filter = FindFirst(before, QUOVARA_APPHOST_FILTER, [&](const ListElement& e) {
    return e.hasName && e.name == name;
  });
  if (filter == before.size()) return Status::NotFound("no global <filter> element named " + name);
  const size_t entry = EntryFor(before, before[filter], name);

  std::vector<size_t> removed = {filter};
  if (entry < before.size()) removed.push_back(entry);
  if (removed.size() == 2 && before[removed[0]].start < before[removed[1]].start)
    std::swap(removed[0], removed[1]);
  std::string edited = text;
  ListElements expected = before;
  for (size_t index : removed) {  // later offsets (and so later elements) first
    const ListElement& e = before[index];
    if (e.end <= e.start || e.end > edited.size()) return Status::Corruption(kOtherChange);
    edited.erase(e.start, e.end - e.start);
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (!Holds(edited, expected)) return Status::Corruption(kOtherChange);
  text = std::move(edited);
  return Status::OK();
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
