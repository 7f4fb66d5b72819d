// IniConfig: loading (both copies) and saving (the panel's copy) the configuration.
#include "config/IniConfig.h"

#include <algorithm>
#include <utility>

#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"

namespace quovara {
#ifdef QUOVARA_CONFIG_READ_ONLY
inline namespace filter_copy {
#else
inline namespace panel_copy {
#endif

namespace {

// One list of the configuration: its section and its parallel key and value lists.
struct ListRef {
  const char* section;
  std::vector<std::string>* keys;
  std::vector<std::string>* values;
};

// The five lists in file order.
std::vector<ListRef> ListsOf(IniConfig& config) {
  return {
      {IniConfig::kCountry, &config.countryKeys, &config.countryValues},
      {IniConfig::kMIMEType, &config.mimeTypeKeys, &config.mimeTypeValues},
      {IniConfig::kDomain, &config.domainKeys, &config.domainValues},
      {IniConfig::kCountryCode, &config.countryCodeKeys, &config.countryCodeValues},
      {IniConfig::kSearchRobot, &config.searchRobotKeys, &config.searchRobotValues},
  };
}

std::string ValueOf(const ProfileDocument& document, const char* section, const char* key) {
  return document.GetString(section, key, "", IniConfig::kValueBufferSize);
}

size_t ListOf(const ProfileDocument& document, const std::string& section,
              std::vector<std::string>& keys, std::vector<std::string>& values) {
  std::vector<std::string> lines = document.GetSection(section, IniConfig::kSectionBufferSize);
  keys.clear();
  values.clear();
  for (std::string& line : lines) {
    if (line.empty()) continue;
    // One line is read into a buffer of kValueBufferSize: longer lines are cut, never
    // run on into the next line.
    if (line.size() > IniConfig::kValueBufferSize - 1) line.resize(IniConfig::kValueBufferSize - 1);
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      keys.emplace_back();
      values.push_back(std::move(line));
    } else {
      keys.push_back(line.substr(0, equals));
      values.push_back(line.substr(equals + 1));
    }
  }
  return keys.size();
}

}  // namespace

IniConfig::IniConfig(std::string path) : iniPath(std::move(path)) {
  Load();
  modified = false;
}

IniConfig::~IniConfig() = default;

void IniConfig::Load() {
  // One snapshot of the file for the whole load, so that all values come from one text.
  ProfileDocument document;
  if (!IsTooLarge(iniPath)) ProfileFile::Load(iniPath, document);
  ipdb = ValueOf(document, kBaseConfig, kIPDB);
  isServerVar = ValueOf(document, kBaseConfig, kIsServerVar);
  priority = ValueOf(document, kBaseConfig, kPriority);
  redirection = ValueOf(document, kBaseConfig, kRedirection);
  logging = ValueOf(document, kBaseConfig, kLogging);
#ifdef QUOVARA_CONFIG_READ_ONLY
  logInfo = ValueOf(document, kExtendInfo, kLogInfo);
#endif
  for (const ListRef& list : ListsOf(*this))
    ListOf(document, list.section, *list.keys, *list.values);
}

std::string IniConfig::ReadValue(const std::string& section, const std::string& key) const {
  return ProfileFile::GetString(iniPath, section, key, "", kValueBufferSize);
}

size_t IniConfig::ReadList(const std::string& section, std::vector<std::string>& keys,
                           std::vector<std::string>& values) const {
  ProfileDocument document;
  ProfileFile::Load(iniPath, document);
  return ListOf(document, section, keys, values);
}

#ifndef QUOVARA_CONFIG_READ_ONLY

int IniConfig::WriteValue(const std::string& section, const std::string& key,
                          const std::string& value, bool onlyIfPresent, const AtomicFile& file) {
  if (onlyIfPresent &&
      ProfileFile::GetString(iniPath, section, key, kNoneValue, kValueBufferSize) == kNoneValue) {
    return 1;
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

#endif  // QUOVARA_CONFIG_READ_ONLY

}  // inline namespace
}  // namespace quovara
