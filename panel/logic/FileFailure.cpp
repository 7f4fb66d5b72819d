#include "panel/logic/FileFailure.h"

#include "config/StartupProblem.h"

namespace quovara {

std::string FileFailure::Text(const std::string& what, const std::string& path,
                              const Status& failure) {
  if (path.empty())
    return what + "\nNo configuration file is named: " + StartupProblem::WhyNoConfigPath() + ".";
  return what + "\n" + path + "\n" + std::string(failure.detail());
}

}  // namespace quovara
