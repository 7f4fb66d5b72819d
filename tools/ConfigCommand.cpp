// quovara config show [FILE]: the configuration as the filter reads it, one JSON object.
//
// The file is FILE or, without it, the one the registry's MyConfig value names, read
// with IniConfig as the filter reads it: the six values under their key names (IPDB6 and
// UpperCaseValues after Logging, where the file gives them a value), then the five lists
// under their section names, each a list of [key, value] pairs in file order. Nothing is
// changed: no lower-casing, no log file name appended.
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "config/QuovaraKey.h"
#include "config/StartupProblem.h"
#include "platform/MachinePaths.h"
#include "tools/Commands.h"

namespace quovara::tools {
namespace {

using nlohmann::ordered_json;

ordered_json Pairs(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  ordered_json list = ordered_json::array();
  for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
    list.push_back({keys[i], values[i]});
  return list;
}

ordered_json AsJson(const IniConfig& config) {
  ordered_json out;
  out[IniConfig::kIPDB] = config.ipdb;
  out[IniConfig::kIsServerVar] = config.isServerVar;
  out[IniConfig::kPriority] = config.priority;
  out[IniConfig::kRedirection] = config.redirection;
  out[IniConfig::kLogging] = config.logging;
  // The optional keys, shown where the file gives them a value.
  if (!config.ipdb6.empty()) out[IniConfig::kIPDB6] = config.ipdb6;
  if (!config.upperCaseValues.empty()) out[IniConfig::kUpperCaseValues] = config.upperCaseValues;
  out[IniConfig::kLogInfo] = config.logInfo;
  out[IniConfig::kCountry] = Pairs(config.countryKeys, config.countryValues);
  out[IniConfig::kMIMEType] = Pairs(config.mimeTypeKeys, config.mimeTypeValues);
  out[IniConfig::kDomain] = Pairs(config.domainKeys, config.domainValues);
  out[IniConfig::kCountryCode] = Pairs(config.countryCodeKeys, config.countryCodeValues);
  out[IniConfig::kSearchRobot] = Pairs(config.searchRobotKeys, config.searchRobotValues);
  return out;
}

// The file to show: FILE, or the registry's path; empty (with a message) when neither.
std::string ConfigPath(const std::string& file) {
  if (!file.empty()) return file;
  std::string path = QuovaraKey::ConfigPath();
  if (path.empty()) {
    std::cerr << "quovara config show: no configuration file given, and the registry ("
              << MachinePaths::RegistryStore() << ") names none under HKEY_LOCAL_MACHINE\\"
              << QuovaraKey::kPath << ", value " << QuovaraKey::kMyConfig << "\n";
  }
  return path;
}

int Show(const std::string& file) {
  const std::string path = ConfigPath(file);
  if (path.empty()) return 1;
  // The filter reads a missing or unreadable file as empty; here that is worth an error,
  // the one quovara check and the filter's start-up give.
  if (const std::string why = StartupProblem::WhyUnreadable(path); !why.empty()) {
    std::cerr << "quovara config show: " << why << "\n";
    return 1;
  }
  IniConfig config(path);
  // Texts are bytes as stored; bytes that are not UTF-8 are shown as U+FFFD.
  std::string text = AsJson(config).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  text += '\n';
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::cerr << "quovara config show: cannot write to standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace

void AddConfigCommand(CLI::App& root, int& status) {
  CLI::App* config = root.add_subcommand("config", "Show the configuration file");
  config->require_subcommand(1);
  CLI::App* show = config->add_subcommand(
      "show", "Print the configuration as the filter reads it, as one JSON object");
  auto file = std::make_shared<std::string>();
  show->add_option("FILE", *file, "Configuration file (default: the registry's MyConfig value)");
  show->callback([&status, file] { status = Show(*file); });
}

}  // namespace quovara::tools
