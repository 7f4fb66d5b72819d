// FuzzInput: what the fuzz targets share: a fuzzer's bytes cut into the pieces a target
// needs, a memory file that a reader taking a path can open, and a private folder for
// files that must live on a real file system (an atomic replacement renames within it).
//
// Each target runs its inputs one at a time on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quovara::fuzz {

// Reads a fuzzer's bytes front to back; past the end every read gives zero or empty.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next byte.
  uint8_t Byte();
  // The next piece up to the byte `end` (not included) or the end of the input.
  std::string_view Until(char end);
  // All bytes not read yet.
  std::string_view Rest();
  bool AtEnd() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// An anonymous file in memory (memfd) holding `bytes`, opened by its path
// /proc/self/fd/N; closed when the object goes.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // The path that opens the file; empty when it could not be made.
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// A folder of this process, made at the first call and removed at exit.
const std::string& PrivateFolder();

// Writes `bytes` to the file at `path`; false on failure.
bool WriteFile(const std::string& path, std::string_view bytes);
// The file's bytes, empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Stops the run as a finding, with a message on standard error.
[[noreturn]] void Fail(const char* what);

}  // namespace quovara::fuzz
