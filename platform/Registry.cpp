// Registry: the store file read through the profile-file engine. The writes are in
// RegistryWrite.cpp, so that a program that only reads links no write code.
#include "platform/Registry.h"

#include "platform/MachinePaths.h"
#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"

namespace quovara {

std::string Registry::SectionFor(const std::string& keyPath) {
  return std::string(kLocalMachine) + "\\" + keyPath;
}

bool Registry::OpenKey(const std::string& keyPath, View view) {
  open_ = false;
  view_ = view;  // one view here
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

}  // namespace quovara
