// Registry: the store file read and written through the profile-file engine.
#include "platform/Registry.h"

#include <filesystem>
#include <system_error>

#include "config/ProfileDocument.h"
#include "config/ProfileFile.h"
#include "platform/MachinePaths.h"

namespace quovara {

namespace {

// Values are stored in double quotes, so that the single-value read, which removes one
// pair of matching quotes and the blanks around them, gives back every byte.
std::string Quoted(const std::string& value) { return "\"" + value + "\""; }

}  // namespace

std::string Registry::SectionFor(const std::string& keyPath) {
  return std::string(kLocalMachine) + "\\" + keyPath;
}

bool Registry::OpenKey(const std::string& keyPath) {
  open_ = false;
  storePath_ = MachinePaths::RegistryStore();
  section_ = SectionFor(keyPath);
  ProfileDocument store;
  if (ProfileFile::Load(storePath_, store) != 0) return false;
  open_ = store.HasSection(section_);
  return open_;
}

bool Registry::QueryText(const std::string& name, std::string& text) const {
  text.clear();
  if (!open_) return false;
  ProfileDocument store;
  ProfileFile::Load(storePath_, store);
  if (!store.HasKey(section_, name)) return false;
  std::string value = store.GetString(section_, name, "", kTextBufferSize);
  text = std::move(value);
  return true;
}

std::string Registry::ReadText(const std::string& keyPath, const std::string& name) {
  Registry key;
  std::string text;
  if (key.OpenKey(keyPath)) key.QueryText(name, text);
  return text;
}

int Registry::SetText(const std::string& keyPath, const std::string& name,
                      const std::string& value) {
  if (name.empty() || !ProfileDocument::IsWritableKey(name) ||
      !ProfileDocument::IsWritableValue(value)) {
    return ProfileDocument::kInvalidText;
  }
  const std::string store = MachinePaths::RegistryStore();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(store).parent_path(), ec);
  if (ec) return ec.value();
  return ProfileFile::WriteString(store, SectionFor(keyPath), name, Quoted(value));
}

int Registry::DeleteValue(const std::string& keyPath, const std::string& name) {
  const std::string store = MachinePaths::RegistryStore();
  return ProfileFile::Edit(store, [&](ProfileDocument& document) {
    return document.DeleteKey(SectionFor(keyPath), name);
  });
}

}  // namespace quovara
