// DebianPackage: the Debian package that CPack makes of this build, in a folder of the
// test's own, and what dpkg-deb reads of it. Owned by one test; one thread.
#pragma once

#include <filesystem>
#include <string>

namespace quovara::testing {

class DebianPackage {
 public:
  // True where cpack and dpkg-deb are there to make and read a package.
  static bool CanMake();

  // Runs cpack on this build's configuration, writing the package into `folder`; false
  // with cpack's output in *error. cpack first runs the build's preinstall step, which in
  // a built tree only finds every target up to date.
  bool Make(const std::filesystem::path& folder, std::string* error);

  // The .deb file made.
  const std::filesystem::path& File() const { return file_; }
  // The control field `name`, without its line end; empty when the package has none.
  std::string Field(const char* name) const;

 private:
  std::filesystem::path file_;
};

}  // namespace quovara::testing
