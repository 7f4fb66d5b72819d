// Fuzz target: the IIS 6 store reader, the web server's filter listing and the store edits
// on a file of any bytes. The listing accepts the stores the editor's parse accepts; a
// store that parses serializes to a text that parses to the same store; an edit either leaves
// the text as it was or gives a text that parses, with the edited property or without
// the deleted child; creating a child and deleting it again gives back the very bytes of
// a text that ends with a line break.
//
// Input: a property name up to "/", its text value up to a line feed, then the store.
#include <string>

#include "fuzz/FuzzInput.h"
#include "registration/Iis6FilterList.h"
#include "registration/MetabaseReader.h"
#include "registration/MetabaseStore.h"

namespace quovara::fuzz {
namespace {

int OnProperty(const quovara_metabase_property* p, void* ctx) {
  const size_t size = *static_cast<size_t*>(ctx);
  if (p->line.next > size || p->value_at.end > size || p->name_at.start > p->name_at.end)
    Fail("a property's bytes lie outside the text");
  return 0;
}

void Check(const std::string& name, const std::string& value, const std::string& text) {
  size_t size = text.size();
  static const quovara_metabase_callbacks kCallbacks = {OnProperty, nullptr, nullptr};
  quovara_metabase_read(text.data(), text.size(), &kCallbacks, &size, nullptr);

  MetabaseStore store;
  const bool parsed = store.Parse(text).ok();
  // The web server's listing and the editor's store accept and refuse the same texts.
  auto listed = [](const char* filter, const char* path, void*) {
    return filter == nullptr || path == nullptr ? 1 : 0;
  };
  const int count = quovara_iis6_list_text(text.data(), text.size(), listed, nullptr, nullptr);
  if ((count >= 0) != parsed) Fail("the listing and the store disagree on a text");
  if (parsed) {
    MetabaseStore again;
    if (!again.Parse(store.Serialize()).ok() || !(again == store))
      Fail("a store does not round-trip");
  }

  // A container property set in place.
  std::string edited = text;
  const MetabaseValue newValue = value;
  if (MetabaseStore::SetInText(edited, "IIsFilters", "", {{name, newValue}}, false)) {
    MetabaseStore after;
    if (!parsed || !after.Parse(edited).ok()) Fail("an edit left a store that does not parse");
    const MetabaseProperty* p = after.container.Find(name);
    if (p == nullptr || !(p->value == newValue)) Fail("an edited property does not read back");
  } else if (edited != text) {
    Fail("a failed edit changed the text");
  }

  // The first child deleted.
  if (parsed && !store.children.empty()) {
    std::string deleted = text;
    const MetabaseNode& first = store.children.front();
    if (!MetabaseStore::DeleteInText(deleted, first.className, first.name))
      Fail("an existing child could not be deleted");
    MetabaseStore after;
    if (!after.Parse(deleted).ok() || after.children.size() + 1 != store.children.size())
      Fail("a deletion left a wrong store");
  }

  // A new child, and its deletion.
  std::string created = text;
  if (MetabaseStore::SetInText(created, "IIsFilter", "Fuzz.so",
                               {{"FilterPath", std::string("/opt/Fuzz.so")}}, true)) {
    if (!parsed) Fail("a malformed store was edited");
    std::string back = created;
    if (!MetabaseStore::DeleteInText(back, "IIsFilter", "Fuzz.so")) Fail("a new child is gone");
    if ((text.empty() || text.back() == '\n') && back != text)
      Fail("deleting a new child did not give back the text");
  } else if (created != text) {
    Fail("a failed creation changed the text");
  }
}

}  // namespace
}  // namespace quovara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quovara::fuzz::ByteReader in(data, size);
  const std::string name(in.Until('/'));
  const std::string value(in.Until('\n'));
  quovara::fuzz::Check(name, value, std::string(in.Rest()));
  return 0;
}
