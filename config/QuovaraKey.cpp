// QuovaraKey: the configuration path read from the registry.
#include "config/QuovaraKey.h"

#include "platform/Registry.h"

namespace quovara {

std::string QuovaraKey::ConfigPath() { return Registry::ReadText(kPath, kMyConfig); }

}  // namespace quovara
