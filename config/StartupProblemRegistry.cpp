// StartupProblem: why the registry stand-in (a file, MachinePaths::RegistryStore) yields no
// configuration path.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/QuovaraKey.h"
#include "config/StartupProblem.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"

namespace quovara {

// Call it only once ConfigPath() has come back empty: MyConfig is not read here, so a key that
// opens is taken to mean the value is missing.
std::string StartupProblem::WhyNoConfigPath() {
  const std::string store = MachinePaths::RegistryStore();
  Registry key;
  if (key.OpenKey(QuovaraKey::kPath)) {
    return "the registry " + Quoted(store) + " has no value " + QuovaraKey::kMyConfig + " under " +
           KeyName();
  }
  // A failed open has two causes; errno from this check explains an unreadable store.
  if (::access(store.c_str(), R_OK) != 0) {
    return "cannot read the registry " + Quoted(store) + ": " + std::strerror(errno);
  }
  return "the registry " + Quoted(store) + " has no key " + KeyName();
}

// DLL's constructor adds this path to startupFiles unless it is empty.
std::string StartupProblem::RegistryFile() { return MachinePaths::RegistryStore(); }

}  // namespace quovara
