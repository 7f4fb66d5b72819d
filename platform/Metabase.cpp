// Metabase: bound objects of the IIS 6 metabase stand-in.
#include "platform/Metabase.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/AsciiText.h"
#include "platform/MetabaseReader.h"

namespace quovara {
namespace {

// Edits a metabase store file through objects that each cache one node of it. Bind and GetObject
// load the file and copy a node into a new object; Get and Put then work on that copy, and Put
// also notes the lower-cased name. SetInfo reads the file afresh and merges just the noted
// properties into its text, so edits made to other properties since binding survive. Create writes
// nothing until the new object's SetInfo, while Delete rewrites the file at once.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool SameName(const std::string& a, const std::string& b) {
  return quovara_ascii_equal_nocase(a.data(), a.size(), b.data(), b.size()) != 0;
}

}  // namespace

Metabase::Metabase(std::string storePath, MetabaseNode node, bool isContainer, bool isNew)
    : storePath_(std::move(storePath)),
      node_(std::move(node)),
      isContainer_(isContainer),
      isNew_(isNew) {}

std::unique_ptr<Metabase> Metabase::Bind(const std::string& adsPath, const std::string& storePath) {
  if (!SameName(adsPath, kFiltersPath)) return nullptr;
  std::error_code ec;
  // The error_code overload returns false instead of throwing, so a missing file or a directory
  // ends in nullptr.
  if (!std::filesystem::is_regular_file(storePath, ec)) return nullptr;
  MetabaseStore store;
  if (!store.Load(storePath)) return nullptr;
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<Metabase>(new Metabase(storePath, store.container, true, false));
}

bool Metabase::CreateStore(const std::string& storePath) {
  std::error_code ec;
  // An existing file is parsed but never rewritten; the result says whether it is well-formed.
  if (std::filesystem::exists(storePath, ec)) {
    MetabaseStore existing;
    return existing.Load(storePath);
  }
  std::filesystem::create_directories(std::filesystem::path(storePath).parent_path(), ec);
  MetabaseStore store;
  store.container.Set("FilterLoadOrder", std::string());
  return store.Save(storePath);
}

bool Metabase::Get(const std::string& name, MetabaseValue& value) const {
  const MetabaseProperty* property = node_.Find(name);
  if (property == nullptr) return false;
  value = property->value;
  return true;
}

bool Metabase::Put(const std::string& name, const MetabaseValue& value) {
  if (!MetabaseStore::IsValidName(name)) return false;
  // A store holds no zero byte, so a text with one could not be read back.
  const std::string* text = std::get_if<std::string>(&value);
  if (text != nullptr && text->find('\0') != std::string::npos) return false;
  node_.Set(name, value);
  // SetInfo lowers the cached names too, so "FilterPath" and "filterpath" count as one changed
  // property whichever spelling the node keeps.
  changed_.insert(Lower(name));
  return true;
}

bool Metabase::SetInfo() {
  MetabaseStore store;
  if (!store.Load(storePath_)) return false;
  MetabaseNode* target = &store.container;
  if (!isContainer_) {
    target = store.FindChild(node_.name);
    if (target == nullptr && isNew_) {
      store.children.push_back({node_.className, node_.name, {}});
      target = &store.children.back();
    }
    if (target == nullptr || !SameName(target->className, node_.className)) return false;
  }
  for (const MetabaseProperty& p : node_.properties)
    if (changed_.count(Lower(p.name)) != 0) target->Set(p.name, p.value);
  if (!store.Save(storePath_)) return false;
  changed_.clear();
  isNew_ = false;
  return true;
}

std::unique_ptr<Metabase> Metabase::GetObject(const std::string& className,
                                              const std::string& name) const {
  if (!isContainer_) return nullptr;
  MetabaseStore store;
  if (!store.Load(storePath_)) return nullptr;
  const MetabaseNode* child = store.FindChild(name);
  if (child == nullptr || !SameName(child->className, className)) return nullptr;
  return std::unique_ptr<Metabase>(new Metabase(storePath_, *child, false, false));
}

std::unique_ptr<Metabase> Metabase::Create(const std::string& className,
                                           const std::string& name) const {
  if (!isContainer_ || !MetabaseStore::IsValidClass(className) || !MetabaseStore::IsValidName(name))
    return nullptr;
  MetabaseStore store;
  // Nothing reserves the name after this check, which is why SetInfo looks it up again.
  if (!store.Load(storePath_) || store.FindChild(name) != nullptr) return nullptr;
  return std::unique_ptr<Metabase>(
      new Metabase(storePath_, MetabaseNode{className, name, {}}, false, true));
}

bool Metabase::Delete(const std::string& className, const std::string& name) {
  if (!isContainer_) return false;
  MetabaseStore store;
  if (!store.Load(storePath_)) return false;
  auto it = std::find_if(store.children.begin(), store.children.end(), [&](const MetabaseNode& c) {
    return SameName(c.name, name) && SameName(c.className, className);
  });
  if (it == store.children.end()) return false;
  store.children.erase(it);
  return store.Save(storePath_);
}

}  // namespace quovara
