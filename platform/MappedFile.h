// MappedFile: one whole file opened read-only, served from memory.
//
// Only a regular file opens: a FIFO, device or socket is refused at Open, which opens
// without blocking, so that none named as a database can hold up its caller. The file is
// mapped into memory once at Open; when mapping is not possible (an empty file, a file
// system without mmap) reads fall back to positional reads
// (pread), which share no file position. Either way Read never moves any state, so any
// number of threads may call Read at once; Open and Close are for the owner only, while
// no other thread reads. The only place in the system that calls mmap or pread.
//
// A mapped file must not shrink while it is open (reading a page that is gone ends the
// process with SIGBUS): replace such a file by renaming a new one over it, which leaves
// the open file intact, never by rewriting it in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quovara {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Opens `path` for reading and, unless `map` is false, maps it; false, with errno set,
  // when it cannot be opened, is a folder (EISDIR) or is no regular file (EINVAL). Without
  // a map every Read is a positional read.
  bool Open(const char* path, bool map = true);

  // Unmaps and closes; the object may be opened again. Does nothing when not open.
  void Close();

  // True between a successful Open and Close.
  bool IsOpen() const { return fd_ >= 0; }

  // True when reads are served from the memory map (no system call per read).
  bool IsMapped() const { return data_ != nullptr; }

  // The file's size in bytes when opened.
  uint64_t Size() const { return size_; }

  // Copies `count` bytes from `offset` into `dest`; bytes beyond the end of the file,
  // or that cannot be read, are zero. Never reads outside the file.
  void Read(uint64_t offset, void* dest, size_t count) const {
    if (data_ != nullptr && offset <= size_ && count <= size_ - offset) {
      std::memcpy(dest, data_ + offset, count);
      return;
    }
    ReadSlow(offset, dest, count);
  }

  // The mapped bytes from `offset` to `offset` + `count` when all of them lie inside a
  // mapped file, else nullptr (then use Read). Valid until Close.
  const unsigned char* View(uint64_t offset, size_t count) const {
    if (data_ != nullptr && offset <= size_ && count <= size_ - offset) return data_ + offset;
    return nullptr;
  }

  // Hints that the bytes at `offset` will be read soon, so that the memory access can
  // start early; does nothing past the end or without a map.
  void Prefetch(uint64_t offset) const {
    if (data_ != nullptr && offset < size_) {
      __builtin_prefetch(data_ + offset);
      // GCC 12 sees no effect in a function that only prefetches and drops calls to it
      // (a lambda in a loop, say); this empty statement counts as one, so the hint stays.
      asm volatile("" : : "r"(data_ + offset));
    }
  }

 private:
  // Read's path for a part of the range past the end, or for an unmapped file
  // (MappedFileRead.cpp, on both platforms).
  void ReadSlow(uint64_t offset, void* dest, size_t count) const;
  // One positional read of at most `count` bytes at `at` of the open file, which moves no
  // file position; the bytes read, 0 at the end or on failure (the platform's side).
  size_t ReadAt(uint64_t at, unsigned char* dest, size_t count) const;

  int fd_ = -1;
  const unsigned char* data_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace quovara
