/* Win32Errno: the system error code (errno) a Win32 error stands for, for the Win32 sides
 * of the stand-ins whose interface reports errno codes as the POSIX side does (MappedFile,
 * WholeFile, AtomicFile). Windows only; plain C, for the C stand-ins too. No state.
 */
#ifndef QUOVARA_PLATFORM_WIN32ERRNO_H
#define QUOVARA_PLATFORM_WIN32ERRNO_H

#include <errno.h>
#include <windows.h>

static inline int quovara_errno_of_win32(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

#endif
