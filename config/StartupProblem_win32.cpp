// StartupProblem on Windows: the same diagnosis, of the real registry key and the file.
#include <io.h>

#include <cerrno>
#include <cstring>

#include "config/IniConfig.h"
#include "config/QuovaraKey.h"
#include "config/StartupProblem.h"
#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

namespace quovara {
namespace {

std::string KeyName() { return std::string(Registry::kLocalMachine) + "\\" + QuovaraKey::kPath; }

}  // namespace

std::string StartupProblem::Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string StartupProblem::WhyTooLarge(const std::string& path) {
  return "the configuration file " + Quoted(path) + " is larger than " +
         std::to_string(IniConfig::kMaxFileSize) + " bytes, the most the filter reads";
}

// Opening the key decides between the two answers; the value is not read here, so call this only
// after the path came back empty.
std::string StartupProblem::WhyNoConfigPath() {
  Registry key;
  if (key.OpenKey(QuovaraKey::kPath)) {
    return "the registry has no value " + std::string(QuovaraKey::kMyConfig) + " under " +
           KeyName();
  }
  return "the registry has no key " + KeyName();
}

std::string StartupProblem::WhyUnreadable(const std::string& path) {
  // The size is tested first, so a file over the limit gets its own message and is not loaded
  // here.
  if (IniConfig::IsTooLarge(path)) return WhyTooLarge(path);
  ProfileDocument document;
  // Mode 0 asks only whether the path exists: a missing file gives errno (ENOENT) and skips Load,
  // whose result covers a file that exists but cannot be read. The document itself is discarded.
  const int error = _access(path.c_str(), 0) != 0 ? errno : ProfileFile::Load(path, document);
  if (error == 0) return "";
  return "cannot read the configuration file " + Quoted(path) + ": " + std::strerror(error);
}

}  // namespace quovara
