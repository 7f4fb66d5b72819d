/* WholeFile on Windows: CreateFileA (every sharing right, so a file another program holds
 * open is still read), GetFileType and GetFileSizeEx, then ReadFile until the end. A
 * folder gives EISDIR and anything that is not a disk file (a pipe, a console, a device
 * name such as "NUL") EINVAL, as on POSIX; Win32 errors become errno codes. */
#include <windows.h>

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include "platform/WholeFile.h"
#include "platform/Win32Errno.h"

/* Reads the file to its end into a buffer that starts with room for `hint` bytes. */
static int quovara_read_all(HANDLE file, size_t hint, size_t limit, char** data, size_t* size) {
  size_t capacity = hint + 1 > 4096 ? hint + 1 : 4096;
  size_t used = 0;
  char* buffer = malloc(capacity + 1);
  if (buffer == NULL) return ENOMEM;
  for (;;) {
    DWORD want, got = 0;
    if (used == capacity) {
      char* bigger = realloc(buffer, capacity * 2 + 1);
      if (bigger == NULL) {
        free(buffer);
        return ENOMEM;
      }
      buffer = bigger;
      capacity *= 2;
    }
    want = capacity - used > 0x40000000u ? 0x40000000u : (DWORD)(capacity - used);
    if (!ReadFile(file, buffer + used, want, &got, NULL)) {
      int error = quovara_errno_of_win32(GetLastError());
      free(buffer);
      return error;
    }
    if (got == 0) break;
    used += got;
    if (limit != 0 && used > limit) { /* it grew while read */
      free(buffer);
      return EFBIG;
    }
  }
  buffer[used] = '\0';
  *data = buffer;
  *size = used;
  return 0;
}

int quovara_read_whole_file(const char* path, int flags, size_t limit, char** data, size_t* size) {
  DWORD attributes, access = GENERIC_READ;
  LARGE_INTEGER length;
  HANDLE file;
  int error;
  *data = NULL;
  *size = 0;
  if (path == NULL || path[0] == '\0') return ENOENT;
  /* CreateFileA opens no folder without backup semantics; it would say only "denied". */
  attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return EISDIR;
  }
  if (flags & QUOVARA_WHOLE_FILE_WRITABLE) access |= GENERIC_WRITE;
  file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return quovara_errno_of_win32(GetLastError());
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error = EINVAL;
  } else if (!GetFileSizeEx(file, &length)) {
    error = quovara_errno_of_win32(GetLastError());
  } else if ((uint64_t)length.QuadPart > SIZE_MAX ||
             (limit != 0 && (uint64_t)length.QuadPart > limit)) {
    error = EFBIG;
  } else {
    error = quovara_read_all(file, (size_t)length.QuadPart, limit, data, size);
  }
  CloseHandle(file);
  return error;
}
