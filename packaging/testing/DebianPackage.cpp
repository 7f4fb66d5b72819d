// DebianPackage: cpack and dpkg-deb, run as child processes.
#include "packaging/testing/DebianPackage.h"

#include "tests/ChildProcess.h"

namespace quovara::testing {

namespace fs = std::filesystem;

bool DebianPackage::CanMake() {
  return fs::exists(QUOVARA_CPACK) && fs::exists("/usr/bin/dpkg-deb");
}

bool DebianPackage::Make(const fs::path& folder, std::string* error) {
  const int status =
      ChildProcess::Run({QUOVARA_CPACK, "-G", "DEB", "--config",
                         std::string(QUOVARA_BUILD) + "/CPackConfig.cmake", "-B", folder.string()},
                        {}, error, 120000);
  if (status != 0) return false;
  // The package's file name is not predicted; the folder is scanned for it. With several .deb
  // files the last one visited wins, and directory order is unspecified, so `folder` should hold
  // no other package.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".deb") file_ = entry.path();
  }
  // cpack can succeed without leaving a .deb; an empty path then counts as failure too.
  return !file_.empty();
}

// A failing dpkg-deb gives "" as well, just like an absent field.
std::string DebianPackage::Field(const char* name) const {
  std::string value;
  if (ChildProcess::Run({"/usr/bin/dpkg-deb", "-f", file_.string(), name}, {}, &value) != 0)
    return "";
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

}  // namespace quovara::testing
