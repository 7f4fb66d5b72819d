// StartupProblem on Windows: why the real registry key yields no configuration path.
#include "config/QuovaraKey.h"
#include "config/StartupProblem.h"
#include "platform/Registry.h"

namespace quovara {

std::string StartupProblem::WhyNoConfigPath() {
  Registry key;
  if (key.OpenKey(QuovaraKey::kPath)) {
    return "the registry has no value " + std::string(QuovaraKey::kMyConfig) + " under " +
           KeyName();
  }
  return "the registry has no key " + KeyName();
}

std::string StartupProblem::RegistryFile() { return std::string(); }

}  // namespace quovara
