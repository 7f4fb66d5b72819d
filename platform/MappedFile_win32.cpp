// MappedFile on Windows: CreateFileA, CreateFileMappingA and MapViewOfFile of the whole
// file; positional reads (ReadFile at an offset) where mapping fails. The file is opened
// with every sharing right, but Windows refuses to replace a file while a view of it is
// mapped: a new database is renamed into place while the web server is stopped. The
// descriptor kept is the C run-time's for the handle.
#include <windows.h>
// windows.h first: io.h and fcntl.h need its definitions on MinGW-w64.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>

#include "platform/MappedFile.h"
#include "platform/Win32Errno.h"

namespace quovara {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const char* path, bool map) {
  Close();
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
    return false;
  }
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = quovara_errno_of_win32(GetLastError());
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) size.QuadPart = 0;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    errno = EMFILE;
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(size.QuadPart);
  // A file larger than the address space (on a 32-bit build) is read by positional reads.
  if (map && size_ > 0 && size_ <= SIZE_MAX) {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping != nullptr) {
      // The view keeps the mapping object alive after its handle is closed.
      void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      CloseHandle(mapping);
      if (view != nullptr) data_ = static_cast<const unsigned char*>(view);
    }
  }
  return true;
}

void MappedFile::Close() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  if (fd_ >= 0) _close(fd_);  // closes the handle too
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
}

// Reads at an offset given with each call, so that threads reading at once never depend on
// the handle's file position.
size_t MappedFile::ReadAt(uint64_t at, unsigned char* dest, size_t count) const {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  const DWORD ask = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(HandleOf(fd_), dest, ask, &got, &where)) return 0;
  return got;
}

}  // namespace quovara
