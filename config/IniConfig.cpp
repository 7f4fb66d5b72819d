// IniConfig's read side: loading the configuration and reading single values and lists.
// The write side is IniConfigWrite.cpp.
#include "config/IniConfig.h"

#include <utility>

#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"

namespace quovara {
namespace {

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

std::vector<IniConfig::ListRef> IniConfig::ListsOf(IniConfig& config) {
  return {
      {kCountry, &config.countryKeys, &config.countryValues},
      {kMIMEType, &config.mimeTypeKeys, &config.mimeTypeValues},
      {kDomain, &config.domainKeys, &config.domainValues},
      {kCountryCode, &config.countryCodeKeys, &config.countryCodeValues},
      {kSearchRobot, &config.searchRobotKeys, &config.searchRobotValues},
  };
}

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
  ipdb6 = ValueOf(document, kBaseConfig, kIPDB6);
  upperCaseValues = ValueOf(document, kBaseConfig, kUpperCaseValues);
  logInfo = ValueOf(document, kExtendInfo, kLogInfo);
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

}  // namespace quovara
