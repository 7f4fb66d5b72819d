#include "panel/logic/FileFailure.h"

#include <cstring>

#include "config/StartupProblem.h"

namespace quovara {

std::string FileFailure::Text(const std::string& what, const std::string& path, int code) {
  if (path.empty())
    return what + "\nNo configuration file is named: " + StartupProblem::WhyNoConfigPath() + ".";
  return what + "\n" + path + "\n" + std::strerror(code);
}

}  // namespace quovara
