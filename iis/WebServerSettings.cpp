// WebServerSettings: registry values with their defaults.
#include "iis/WebServerSettings.h"

#include "platform/Registry.h"

namespace quovara {
namespace {

std::string ReadOr(const char* name, const char* fallback) {
  std::string value = Registry::ReadText(WebServerSettings::kKey, name);
  return value.empty() ? fallback : value;
}

}  // namespace

std::string WebServerSettings::InstallDir() { return Registry::ReadText(kKey, "InstallDir"); }

std::string WebServerSettings::ServiceName() { return ReadOr("WebServiceName", kDefaultServiceName); }

std::string WebServerSettings::WorkerAccount() { return ReadOr("WebServerAccount", kDefaultAccount); }

}  // namespace quovara
