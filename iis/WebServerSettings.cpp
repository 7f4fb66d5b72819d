// WebServerSettings: registry values with their defaults.
#include "iis/WebServerSettings.h"

#include "config/QuovaraKey.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"

namespace quovara {
namespace {

std::string ReadOr(const char* name, const std::string& fallback) {
  std::string value = Registry::ReadText(QuovaraKey::kPath, name);
  // Only emptiness is tested, so a value stored as empty text gives the fallback just as a missing
  // one does.
  return value.empty() ? fallback : value;
}

}  // namespace

std::string WebServerSettings::InstallDir(Registry::View view) {
  // No fallback applies here, unlike the ReadOr settings, so callers must handle empty text.
  return Registry::ReadText(QuovaraKey::kPath, QuovaraKey::kInstallDir, view);
}

std::string WebServerSettings::ServiceName() {
  return ReadOr(QuovaraKey::kWebServiceName, kDefaultServiceName);
}

std::string WebServerSettings::WorkerAccount() {
  return ReadOr(QuovaraKey::kWebServerAccount, kDefaultAccount);
}

#ifndef _WIN32
std::string WebServerSettings::PidFile() {
  // UnderRoot is applied to the default alone; a configured path is returned as read, without the
  // root put before it.
  return ReadOr(QuovaraKey::kWebServerPidFile, MachinePaths::UnderRoot(kDefaultPidFile));
}
#endif

}  // namespace quovara
