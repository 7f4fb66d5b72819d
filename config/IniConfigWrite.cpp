// IniConfig's write side, for the control panel: single writes, erasing every section,
// Save and Export. Every change goes through one atomic replacement of the file.
#include "config/IniConfig.h"

#include <algorithm>

#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"

namespace quovara {

int IniConfig::WriteValue(const std::string& section, const std::string& key,
                          const std::string& value, bool onlyIfPresent, const AtomicFile& file) {
  if (onlyIfPresent &&
      ProfileFile::GetString(iniPath, section, key, kNoneValue, kValueBufferSize) == kNoneValue) {
    return kSkipped;
  }
  return ProfileFile::WriteString(iniPath, section, key, value, file);
}

std::vector<std::string> IniConfig::ListSections() const {
  return ProfileFile::GetSectionNames(iniPath, kSectionNamesBufferSize);
}

int IniConfig::EraseAll(const AtomicFile& file) {
  return ProfileFile::Edit(
      iniPath,
      [](ProfileDocument& document) {
        document.DeleteAllSections();
        return 0;
      },
      file);
}

int IniConfig::WriteAllTo(ProfileDocument& document) const {
  document.DeleteAllSections();
  const ProfileDocument::Entries base = {
      {kIPDB, ipdb},         {kIsServerVar, isServerVar},
      {kPriority, priority}, {kRedirection, redirection},
      {kLogging, logging},
  };
  if (int rc = document.WriteStrings(kBaseConfig, base)) return rc;
  for (const ListRef& list : ListsOf(const_cast<IniConfig&>(*this))) {
    ProfileDocument::Entries entries;
    const size_t count = std::min(list.keys->size(), list.values->size());
    for (size_t i = 0; i < count; ++i) entries.emplace_back((*list.keys)[i], (*list.values)[i]);
    if (int rc = document.WriteStrings(list.section, entries)) return rc;
  }
  return 0;
}

int IniConfig::WriteInto(const std::string& path, const AtomicFile& file) const {
  return ProfileFile::Edit(
      path, [this](ProfileDocument& document) { return WriteAllTo(document); }, file);
}

int IniConfig::Save(const AtomicFile& file) {
  if (preSaveStep) preSaveStep(*this);
  return WriteInto(iniPath, file);
}

int IniConfig::Export(const std::string& target, const AtomicFile& file) {
  if (target.empty()) return 0;
  return WriteInto(target, file);
}

}  // namespace quovara
