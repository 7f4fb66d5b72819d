// TempFolder: a fresh folder of one test's own under the system's temporary folder,
// removed with everything in it when the object goes. Optionally it stands as the
// machine's root folder (QUOVARA_ROOT) for its life, the previous value restored after.
// Also the whole-file reads and writes the tests use on it. Test code only; one thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quovara::testing {

class TempFolder {
 public:
  // Creates "quovara-<prefix>-XXXXXX"; a failure is reported to the running test.
  explicit TempFolder(std::string_view prefix = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path.
  const std::string& path() const { return path_; }

  // The path of `name` inside the folder.
  std::string File(std::string_view name) const;

  // Writes `bytes` to `name` inside the folder (replacing it); returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;

  // Sets QUOVARA_ROOT to this folder until the object goes.
  void UseAsRoot();

 private:
  std::string path_;
  bool isRoot_ = false;
  std::optional<std::string> savedRoot_;
};

// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Replaces the file at `path` with `bytes`; false when it cannot be written.
bool WriteFile(const std::string& path, std::string_view bytes);

}  // namespace quovara::testing
