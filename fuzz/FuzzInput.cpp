// FuzzInput: byte reading, memory files and the private folder of the fuzz targets.
#include "fuzz/FuzzInput.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quovara::fuzz {

// At the end the position stays put, so a returned zero may be data or the end; AtEnd tells which.
uint8_t ByteReader::Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

// On "ab:c", Until(':') gives "ab" and the next read starts at "c". The view points into the
// caller's bytes and must not outlive them.
std::string_view ByteReader::Until(char end) {
  const size_t start = pos_;
  while (pos_ < size_ && data_[pos_] != static_cast<uint8_t>(end)) ++pos_;
  std::string_view piece(reinterpret_cast<const char*>(data_) + start, pos_ - start);
  if (pos_ < size_) ++pos_;  // the end byte
  return piece;
}

std::string_view ByteReader::Rest() {
  const size_t start = pos_ < size_ ? pos_ : size_;
  pos_ = size_;
  return std::string_view(reinterpret_cast<const char*>(data_) + start, size_ - start);
}

MemoryFile::MemoryFile(std::string_view bytes) {
  fd_ = ::memfd_create("quovara-fuzz", MFD_CLOEXEC);
  if (fd_ < 0) return;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop continues from what is done.
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
  // Set last, so a path that is not empty means every byte was written.
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Never deleted, so the exit handler can still read it whatever the order of static destruction.
std::string* folder = nullptr;

void RemoveFolder() {
  // With an error code, remove_all reports file system errors without throwing, which would end
  // the process in an exit handler.
  std::error_code ec;
  if (folder != nullptr) std::filesystem::remove_all(*folder, ec);
}

}  // namespace

const std::string& PrivateFolder() {
  if (folder == nullptr) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quovara-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a private folder");
    folder = new std::string(pattern);
    std::atexit(RemoveFolder);
  }
  return *folder;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first brings out write errors that buffering would hide until the stream closes.
  return static_cast<bool>(out.flush());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  // abort skips the exit handlers, so the private folder and its files remain after a finding.
  std::abort();
}

}  // namespace quovara::fuzz
