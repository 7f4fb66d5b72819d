// MappedFile on POSIX: open, fstat, mmap of the whole file; pread where mapping fails.
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quovara {

namespace {

// Asks for the map in 2 MB pages where the kernel can give them: a file such as a database
// index is read at random all over, and with small pages most of those reads also miss
// the address translation caches. Takes effect for the parts of the file that the page cache does
// not hold yet (a file at rest, as a server finds it at start) on kernels that keep such files in
// large pages; elsewhere it does nothing. A hint only: failure is ignored.
void AdviseLargePages(void* view, uint64_t size) {
#ifdef MADV_HUGEPAGE
  ::madvise(view, size, MADV_HUGEPAGE);
#else
  (void)view;
  (void)size;
#endif
}

}  // namespace

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const char* path, bool map) {
  Close();
  // O_NONBLOCK: opening a FIFO must not wait for a writer, nor a device for its line; the
  // fstat below refuses both. It changes nothing for a regular file.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0)
    error = errno;
  else if (S_ISDIR(info.st_mode))
    error = EISDIR;
  else if (!S_ISREG(info.st_mode))
    error = EINVAL;
  if (error != 0) {
    ::close(fd);
    errno = error;  // the caller may report why
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(info.st_size);
  // A file larger than the address space (on a 32-bit build) is read by positional reads.
  if (map && size_ > 0 && size_ <= SIZE_MAX) {
    void* view = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
    if (view != MAP_FAILED) {
      data_ = static_cast<const unsigned char*>(view);
      AdviseLargePages(view, size_);
    }
  }
  return true;
}

void MappedFile::Close() {
  if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
}

size_t MappedFile::ReadAt(uint64_t at, unsigned char* dest, size_t count) const {
  if (at > static_cast<uint64_t>(INT64_MAX)) return 0;
  for (;;) {
    ssize_t got = ::pread(fd_, dest, count, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
}

}  // namespace quovara
