// IniConfig's write side, for the control panel: single writes, erasing every section,
// Save and Export. Every change goes through one atomic replacement of the file.
#include "config/IniConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"

namespace quovara {
namespace {

// The Status of a replacement of `path` that ended with the system error code `rc`.
Status WriteStatus(const std::string& path, int rc) {
  if (rc == 0) return Status::OK();
  const std::string what = "cannot write the configuration file \"" + path + "\"";
  // EINVAL: an entry that cannot stand as one line, or a target that is no regular file.
  if (rc == EINVAL) return Status::InvalidArgument(what, std::strerror(rc));
  return Status::SystemError(what, rc);
}

}  // namespace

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

Status IniConfig::EraseAll(const AtomicFile& file) {
  return WriteStatus(iniPath, ProfileFile::Edit(
                                  iniPath,
                                  [](ProfileDocument& document) {
                                    document.DeleteAllSections();
                                    return 0;
                                  },
                                  file));
}

int IniConfig::WriteAllTo(ProfileDocument& document) const {
  document.DeleteAllSections();
  ProfileDocument::Entries base = {
      {kIPDB, ipdb},         {kIsServerVar, isServerVar},
      {kPriority, priority}, {kRedirection, redirection},
      {kLogging, logging},
  };
  // The optional keys stand in the file only when they hold a value.
  if (!ipdb6.empty()) base.emplace_back(kIPDB6, ipdb6);
  if (!upperCaseValues.empty()) base.emplace_back(kUpperCaseValues, upperCaseValues);
  if (int rc = document.WriteStrings(kBaseConfig, base)) return rc;
  for (const ListRef& list : ListsOf(const_cast<IniConfig&>(*this))) {
    ProfileDocument::Entries entries;
    const size_t count = std::min(list.keys->size(), list.values->size());
    for (size_t i = 0; i < count; ++i) entries.emplace_back((*list.keys)[i], (*list.values)[i]);
    if (int rc = document.WriteStrings(list.section, entries)) return rc;
  }
  return 0;
}

Status IniConfig::WriteInto(const std::string& path, const AtomicFile& file) const {
  return WriteStatus(
      path, ProfileFile::Edit(
                path, [this](ProfileDocument& document) { return WriteAllTo(document); }, file));
}

Status IniConfig::Save(const AtomicFile& file) {
  if (preSaveStep) preSaveStep(*this);
  return WriteInto(iniPath, file);
}

Status IniConfig::Export(const std::string& target, const AtomicFile& file) {
  if (target.empty()) return Status::OK();
  return WriteInto(target, file);
}

}  // namespace quovara
