// MachinePaths: the root folder from QUOVARA_ROOT and the locations below it.
#include "platform/MachinePaths.h"

#include <cstdlib>

namespace quovara {

// Joins each path from strings on a root read afresh from the environment, so no call depends on
// an earlier one. Nothing here checks that a path exists.
std::string MachinePaths::Root() {
  const char* env = std::getenv("QUOVARA_ROOT");
  std::string root = env != nullptr ? env : "";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root.empty() ? "/" : root;
}

std::string MachinePaths::UnderRoot(const std::string& relative) {
  std::string root = Root();
  // Root leaves a final slash just on "/" itself, so adding one there would give "//etc".
  if (root.back() != '/') root += '/';
  size_t start = 0;
  while (start < relative.size() && relative[start] == '/') ++start;
  return root + relative.substr(start);
}

std::string MachinePaths::RegistryStore() { return UnderRoot("etc/quovara/registry.ini"); }

std::string MachinePaths::SystemFolder() { return UnderRoot("etc/quovara/system"); }

std::string MachinePaths::ApplicationHostConfig() {
  return SystemFolder() + "/inetsrv/config/ApplicationHost.config";
}

}  // namespace quovara
