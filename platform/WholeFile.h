/* WholeFile: reads a file whole into memory, the one way Quovara's programs read the
 * small text files they parse (profile files, the registry, applicationHost.config, the
 * IIS 6 store). Only a regular file is read, so a device or a pipe named by a setting
 * cannot make a reader wait for ever.
 *
 * Plain C for the C readers of the nginx module, with a C++ form for the rest. No state;
 * any thread may call.
 */
#ifndef QUOVARA_PLATFORM_WHOLEFILE_H
#define QUOVARA_PLATFORM_WHOLEFILE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Open the file for reading and writing, as an editor that will replace it needs. */
#define QUOVARA_WHOLE_FILE_WRITABLE 1

/* Reads the file at path into a new buffer of *size bytes plus a terminating zero (free it
 * with free()). A limit other than 0 is the largest size read. Returns 0, or a system
 * error code: ENOENT for a missing file, EISDIR for a folder, EINVAL for anything else
 * that is no regular file, EFBIG for a file larger than the limit, ENOMEM, or what open
 * and read report (EACCES when flags ask for writing and the file is read-only). */
int quovara_read_whole_file(const char* path, int flags, size_t limit, char** data, size_t* size);

#ifdef __cplusplus
}

#include <string>

namespace quovara {

// The file at `path`, whole, into `text`: 0 or a system error code (see above); `text` is
// empty after a failure.
int ReadWholeFile(const std::string& path, std::string& text, int flags = 0, size_t limit = 0);

}  // namespace quovara
#endif

#endif
