/*
 * Makes a uniquely named folder for a test, reads and writes files in it, and deletes it in the
 * destructor. UseAsRoot remembers the earlier QUOVARA_ROOT, or that there was none, and the
 * destructor puts that state back before it removes the folder.
 */
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace quovara::testing {

TempFolder::TempFolder(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("quovara-" + std::string(prefix) + "-XXXXXX"))
          .string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder " << pattern;
    // path_ stays empty, which tells the destructor that there is nothing to remove.
    return;
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  if (isRoot_) {
    if (savedRoot_) {
      setenv("QUOVARA_ROOT", savedRoot_->c_str(), 1);
    } else {
      unsetenv("QUOVARA_ROOT");
    }
  }
  // The overload with an error code does not throw for a file that cannot be removed, as a
  // destructor must not.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(std::string_view name) const {
  return (std::filesystem::path(path_) / name).string();
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
  std::string path = File(name);
  EXPECT_TRUE(WriteFile(path, bytes)) << path;
  return path;
}

void TempFolder::UseAsRoot() {
  // Only the first call saves; a second would take this folder's own path for the earlier value.
  if (!isRoot_) {
    if (const char* saved = getenv("QUOVARA_ROOT")) savedRoot_ = saved;
    isRoot_ = true;
  }
  setenv("QUOVARA_ROOT", path_.c_str(), 1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace quovara::testing
