// AtomicFile: replaces the whole contents of a file so that the file on disk is always
// either the old contents or the complete new ones, never a mixture or a stump.
//
// Replace() writes the new contents to a temporary file in the target's folder, flushes
// it to the disk, gives it the target's owner (where allowed), permission bits and access
// ACL and renames it over the target. The temporary file is never open to more than the
// file it replaces: it starts open to its writer alone, and gets the old bits for group
// and others only once it has the old owner and group.
// A symbolic link is followed where the kernel would let the caller follow it to write:
// unless it lies in a sticky world-writable folder (such as /tmp) and belongs neither to the
// caller nor to the folder's owner, which is refused (EACCES). The link stays and the file
// it names is replaced, or made when missing. Anything at the target that is not a regular
// file (a folder, a FIFO, a device) is refused and left alone. ReplaceFrom() does the same
// with contents made piece by piece, for files too large to hold whole.
//
// On Windows (AtomicFile_win32.cpp) the temporary file takes the target's place with
// ReplaceFileA, which keeps the target's security descriptor, after it was given the
// target's attributes; a missing target is made by MoveFileExA. Win32 errors are given as
// the errno codes they stand for.
//
// Tests reach every step through the fault seam: a hook asked before each step may let
// it run, make it fail as the system would (the temporary file is removed and the error
// returned), or stop everything there as a crash would (nothing is cleaned up).
//
// An AtomicFile holds only its hook; any thread may call Replace on its own object.
// Writers of one target must not run concurrently.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quovara {

class AtomicFile {
 public:
  // The steps of one replacement, in order. kWrite comes once per chunk of kChunkSize.
  enum class Step { kCreateTemp, kWrite, kFlush, kKeepMode, kRename, kSyncFolder };

  // What the fault hook answers: 0 runs the step, kCrash stops as a crash would, any
  // other value fails the step with that system error code.
  static constexpr int kCrash = -1;
  using FaultHook = std::function<int(Step)>;

  // Bytes handed to one write call.
  static constexpr size_t kChunkSize = 4096;

  AtomicFile() = default;
  explicit AtomicFile(FaultHook hook) : hook_(std::move(hook)) {}

  // Appends bytes to the new contents; 0, or the system error code of the failed write.
  using Sink = std::function<int(std::string_view bytes)>;
  // Makes the new contents through the sink it is given: 0, or the first nonzero code the
  // sink returned (or one of its own, which fails the replacement with that code).
  using Producer = std::function<int(const Sink& sink)>;

  // Replaces `path` by `contents`, creating it (mode 0666 less the umask) when missing.
  // 0 on success, else a system error code (EISDIR for a folder, EINVAL for another file
  // that is not regular, EACCES for a link that may not be followed, ECANCELED after a
  // simulated crash); the target is then unchanged.
  int Replace(const std::string& path, std::string_view contents) const;
  // The same with the contents made by `produce`, called once.
  int ReplaceFrom(const std::string& path, const Producer& produce) const;

 private:
  int Ask(Step step) const { return hook_ ? hook_(step) : 0; }
  int WriteAll(int fd, std::string_view contents) const;

  FaultHook hook_;
};

}  // namespace quovara
