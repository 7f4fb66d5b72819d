// Metabase: bound objects of the IIS 6 metabase stand-in.
#include "registration/Metabase.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/WholeFile.h"
#include "registration/MetabaseReader.h"

namespace quovara {
namespace {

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
  if (!std::filesystem::is_regular_file(storePath, ec)) return nullptr;
  MetabaseStore store;
  if (!store.Load(storePath).ok()) return nullptr;
  return std::unique_ptr<Metabase>(new Metabase(storePath, store.container, true, false));
}

Status Metabase::CreateStore(const std::string& storePath) {
  std::error_code ec;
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
  changed_.insert(Lower(name));
  return true;
}

Status Metabase::SetInfo() {
  std::string text;
  MetabaseStore store;
  if (const int error = ReadWholeFile(storePath_, text))
    return Status::SystemError("cannot read the metabase " + storePath_, error);
  if (Status parsed = store.Parse(text); !parsed.ok())
    return Status::Corruption("the metabase " + storePath_ + " is malformed", parsed.message());
  bool create = false;
  if (!isContainer_) {
    const MetabaseNode* target = store.FindChild(node_.name);
    create = target == nullptr && isNew_;
    if (!create && (target == nullptr || !SameName(target->className, node_.className)))
      return Status::NotFound("the metabase " + storePath_ + " has no " + node_.className + " " +
                              node_.name);
  }
  std::vector<MetabaseProperty> changed;
  for (const MetabaseProperty& p : node_.properties)
    if (changed_.count(Lower(p.name)) != 0) changed.push_back(p);
  // Only the lines of this object's changed properties change: comments, blank lines and
  // everything else in the store keep their bytes.
  if (!MetabaseStore::SetInText(text, node_.className, isContainer_ ? "" : node_.name, changed,
                                create))
    return Status::InvalidArgument("cannot store the properties of " + node_.className + " " +
                                   node_.name + " in the metabase " + storePath_);
  if (const int error = AtomicFile().Replace(storePath_, text))
    return Status::SystemError("cannot write the metabase " + storePath_, error);
  changed_.clear();
  isNew_ = false;
  return Status::OK();
}

std::unique_ptr<Metabase> Metabase::GetObject(const std::string& className,
                                              const std::string& name) const {
  if (!isContainer_) return nullptr;
  MetabaseStore store;
  if (!store.Load(storePath_).ok()) return nullptr;
  const MetabaseNode* child = store.FindChild(name);
  if (child == nullptr || !SameName(child->className, className)) return nullptr;
  return std::unique_ptr<Metabase>(new Metabase(storePath_, *child, false, false));
}

std::unique_ptr<Metabase> Metabase::Create(const std::string& className,
                                           const std::string& name) const {
  if (!isContainer_ || !MetabaseStore::IsValidClass(className) || !MetabaseStore::IsValidName(name))
    return nullptr;
  MetabaseStore store;
  if (!store.Load(storePath_).ok() || store.FindChild(name) != nullptr) return nullptr;
  return std::unique_ptr<Metabase>(
      new Metabase(storePath_, MetabaseNode{className, name, {}}, false, true));
}

bool Metabase::Delete(const std::string& className, const std::string& name) {
  if (!isContainer_) return false;
  std::string text;
  if (ReadWholeFile(storePath_, text) != 0) return false;
  // Only the child's section and property lines go; comments and blank lines stay.
  return MetabaseStore::DeleteInText(text, className, name) &&
         AtomicFile().Replace(storePath_, text) == 0;
}

}  // namespace quovara
