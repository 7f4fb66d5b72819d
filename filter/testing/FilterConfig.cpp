// FilterConfig: the text of the configuration file.
#include "filter/testing/FilterConfig.h"

namespace quovara::testing {

namespace {

// Renders a FilterConfig as INI text in a fixed order of sections and keys, and derives the paths
// of files beside the sample database. An unset optional drops its line, while one that holds
// empty text still gives "key=". Section headings appear even when nothing follows them, and keys
// and values go in verbatim, without quoting.
void AppendValue(std::string& ini, const char* key, const std::optional<std::string>& value) {
  if (value) ini += std::string(key) + "=" + *value + "\n";
}

void AppendList(std::string& ini, const char* section, const KeyValues& entries) {
  ini += std::string("[") + section + "]\n";
  for (const auto& [key, value] : entries) ini += key + "=" + value + "\n";
}

}  // namespace

std::string FilterConfig::ToIni() const {
  std::string ini = "[BaseConfig]\n";
  AppendValue(ini, "IPDB", ipdb);
  AppendValue(ini, "isServerVar", isServerVar);
  AppendValue(ini, "Priority", priority);
  AppendValue(ini, "Redirection", redirection);
  AppendValue(ini, "Logging", logging);
  AppendValue(ini, "IPDB6", ipdb6);
  AppendValue(ini, "UpperCaseValues", upperCaseValues);
  ini += "[ExtendInfo]\n";
  AppendValue(ini, "LogInfo", logInfo);
  AppendList(ini, "Country", country);
  AppendList(ini, "MIMEType", mimeType);
  AppendList(ini, "Domain", domain);
  AppendList(ini, "countryCode", {{"United States", "US"}, {"United Kingdom", "GB"}});
  AppendList(ini, "SearchRobot", {});
  return ini;
}

std::string FileBeside(const std::string& path, const std::string& name) {
  // Cuts after the last separator of either kind: "db/sample.bin" with "quovara.ini" gives
  // "db/quovara.ini", and a path without a folder gives the bare name.
  const size_t slash = path.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

std::string SampleIPv6Database(const std::string& path) {
  return FileBeside(path, "sample-ipv6.bin");
}

}  // namespace quovara::testing
