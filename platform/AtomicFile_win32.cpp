// AtomicFile on Windows: the new contents go to a temporary file beside the target
// (CreateFileA, CREATE_NEW), are written and flushed (FlushFileBuffers), given the
// target's attributes (hidden, system, archive, not content-indexed; SetFileAttributesA,
// as Wine's ReplaceFileA does not carry them over) and take the target's place:
// ReplaceFileA over an existing target, which keeps its security descriptor and its
// creation time, or MoveFileExA (MOVEFILE_REPLACE_EXISTING, MOVEFILE_WRITE_THROUGH) where
// there is none yet. A folder at the target is refused (EISDIR); a failed step removes the
// temporary file and leaves the target as it was. The steps and the fault hook are those
// of the POSIX side; kSyncFolder has no call of its own here (the move writes through).
// Win32 errors become errno codes. The descriptor written is the C run-time's for the
// handle, as the interface has it.
#include <windows.h>
// windows.h first: io.h and fcntl.h need its definitions on MinGW-w64.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "platform/AtomicFile.h"
#include "platform/Win32Errno.h"

namespace quovara {

namespace {

int LastErrno() { return quovara_errno_of_win32(GetLastError()); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A hidden temporary name beside `path`, unique enough that CREATE_NEW rarely retries.
std::string TempNameFor(const std::string& path, std::mt19937_64& random) {
  const size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + base + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(random() % 1000000000ULL);
}

// Creates the temporary file, open for writing alone: the C run-time descriptor, or -1
// with `*error` set.
int CreateTemp(const std::string& target, std::string* temp, int* error) {
  std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = TempNameFor(target, random);
    HANDLE file = CreateFileA(temp->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      *error = LastErrno();
      return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(file);
      DeleteFileA(temp->c_str());
      *error = EMFILE;
    }
    return fd;
  }
  *error = EEXIST;
  return -1;
}

// Gives the closed temporary file the target's attributes that a replacement carries over
// (not read-only, which would stop the rename, nor those only the system sets).
int KeepAttributes(const std::string& temp, DWORD targetAttributes) {
  const DWORD kept =
      targetAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  return SetFileAttributesA(temp.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL) ? 0
                                                                                    : LastErrno();
}

// Puts the closed temporary file in the target's place.
int MoveIntoPlace(const std::string& temp, const std::string& target, bool exists) {
  if (exists) {
    return ReplaceFileA(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                        nullptr, nullptr)
               ? 0
               : LastErrno();
  }
  return MoveFileExA(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastErrno();
}

}  // namespace

int AtomicFile::WriteAll(int fd, std::string_view contents) const {
  size_t done = 0;
  while (done < contents.size()) {
    if (int fault = Ask(Step::kWrite)) return fault;
    const size_t chunk = std::min(kChunkSize, contents.size() - done);
    DWORD written = 0;
    if (!WriteFile(HandleOf(fd), contents.data() + done, static_cast<DWORD>(chunk), &written,
                   nullptr)) {
      return LastErrno();
    }
    done += written;
  }
  return 0;
}

int AtomicFile::Replace(const std::string& path, std::string_view contents) const {
  return ReplaceFrom(path, [contents](const Sink& sink) { return sink(contents); });
}

int AtomicFile::ReplaceFrom(const std::string& path, const Producer& produce) const {
  if (path.empty()) return ENOENT;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;

  if (int fault = Ask(Step::kCreateTemp)) return fault == kCrash ? ECANCELED : fault;
  std::string temp;
  int error = 0;
  int fd = CreateTemp(path, &temp, &error);
  if (fd < 0) return error;

  // Runs the remaining steps; on a failure the temporary file goes, on a crash it stays.
  auto finish = [&](int fault) {
    if (fd >= 0) _close(fd);
    if (fault == kCrash) return ECANCELED;
    DeleteFileA(temp.c_str());
    return fault;
  };
  // The first failed write ends the contents: later pieces are not written.
  int writeError = 0;
  const Sink sink = [&](std::string_view bytes) {
    if (writeError == 0) writeError = WriteAll(fd, bytes);
    return writeError;
  };
  if (int rc = produce(sink)) return finish(rc);
  if (writeError != 0) return finish(writeError);
  if (int fault = Ask(Step::kFlush)) return finish(fault);
  if (!FlushFileBuffers(HandleOf(fd))) return finish(LastErrno());
  // The file is closed before it moves: Windows renames no file open without sharing.
  _close(fd);
  fd = -1;
  if (int fault = Ask(Step::kKeepMode)) return finish(fault);
  if (exists) {
    if (int rc = KeepAttributes(temp, attributes)) return finish(rc);
  }
  if (int fault = Ask(Step::kRename)) return finish(fault);
  if (int rc = MoveIntoPlace(temp, path, exists)) return finish(rc);
  // From here the new contents are in place.
  if (int fault = Ask(Step::kSyncFolder)) return fault == kCrash ? ECANCELED : 0;
  return 0;
}

}  // namespace quovara
