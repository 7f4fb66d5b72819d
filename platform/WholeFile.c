/* WholeFile: one open, one fstat, reads until the end. */
#include "platform/WholeFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

/* Reads fd to its end into a buffer that starts with room for `hint` bytes. */
static int quovara_read_all(int fd, size_t hint, size_t limit, char** data, size_t* size) {
  size_t capacity = hint + 1 > 4096 ? hint + 1 : 4096;
  size_t used = 0;
  char* buffer = malloc(capacity + 1);
  if (buffer == NULL) return ENOMEM;
  for (;;) {
    if (used == capacity) {
      char* bigger = realloc(buffer, capacity * 2 + 1);
      if (bigger == NULL) {
        free(buffer);
        return ENOMEM;
      }
      buffer = bigger;
      capacity *= 2;
    }
    ssize_t n = read(fd, buffer + used, capacity - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      free(buffer);
      return error;
    }
    if (n == 0) break;
    used += (size_t)n;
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
  struct stat st;
  int fd, error;
  *data = NULL;
  *size = 0;
  if (path == NULL || path[0] == '\0') return ENOENT;
  /* O_NONBLOCK: opening a FIFO must not wait for a writer; the fstat below refuses it. */
  fd = open(path,
            ((flags & QUOVARA_WHOLE_FILE_WRITABLE) ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else if (limit != 0 && (uintmax_t)st.st_size > limit) {
    error = EFBIG;
  } else {
    error = quovara_read_all(fd, (size_t)st.st_size, limit, data, size);
  }
  close(fd);
  return error;
}
