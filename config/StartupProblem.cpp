// StartupProblem: the registry and configuration-file diagnosis.
#include "config/StartupProblem.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/IniConfig.h"
#include "config/QuovaraKey.h"
#include "platform/MachinePaths.h"
#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

namespace quovara {
namespace {

std::string KeyName() { return std::string(Registry::kLocalMachine) + "\\" + QuovaraKey::kPath; }

}  // namespace

std::string StartupProblem::Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string StartupProblem::WhyNoConfigPath() {
  const std::string store = MachinePaths::RegistryStore();
  Registry key;
  if (key.OpenKey(QuovaraKey::kPath)) {
    return "the registry " + Quoted(store) + " has no value " + QuovaraKey::kMyConfig + " under " +
           KeyName();
  }
  if (::access(store.c_str(), R_OK) != 0) {
    return "cannot read the registry " + Quoted(store) + ": " + std::strerror(errno);
  }
  return "the registry " + Quoted(store) + " has no key " + KeyName();
}

std::string StartupProblem::WhyUnreadable(const std::string& path) {
  if (IniConfig::IsTooLarge(path)) return WhyTooLarge(path);
  ProfileDocument document;
  const int error = ::access(path.c_str(), F_OK) != 0 ? errno : ProfileFile::Load(path, document);
  if (error == 0) return "";
  return "cannot read the configuration file " + Quoted(path) + ": " + std::strerror(error);
}

std::string StartupProblem::WhyTooLarge(const std::string& path) {
  return "the configuration file " + Quoted(path) + " is larger than " +
         std::to_string(IniConfig::kMaxFileSize) + " bytes, the most the filter reads";
}

}  // namespace quovara
