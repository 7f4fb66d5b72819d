// NamedMutex: a lock file under ROOT/run/lock, held with flock.
#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/MachinePaths.h"

namespace quovara {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Makes `path` a folder when it is missing; `mode` is set exactly (no umask) on a folder
// made here, an existing one is left as it is. 0 or a system error code.
int MakeFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
  return errno == EEXIST ? 0 : errno;
}

// Opens the lock file, creating it when missing; the descriptor or -1 with errno set.
// An existing file is opened without O_CREAT, so that a file of another user in the
// sticky folder still opens where the system protects such files from O_CREAT.
int OpenLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(path.c_str(), kOpenFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

NamedMutex::~NamedMutex() { Close(); }

std::string NamedMutex::Folder() { return MachinePaths::UnderRoot("run/lock"); }

std::string NamedMutex::LockFile(const std::string& name) {
  std::string file = "quovara-";
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    file += plain ? c : '_';
  }
  return Folder() + "/" + file + ".lock";
}

NamedMutex::Created NamedMutex::Create(const std::string& name) {
  Close();
  error_ = 0;
  if (name.empty()) {
    error_ = EINVAL;
    return Created::kFailed;
  }
  const std::string folder = Folder();
  const std::string parent = folder.substr(0, folder.rfind('/'));
  if (int rc = MakeFolder(parent, 0755)) {
    error_ = rc;
    return Created::kFailed;
  }
  // The folder is shared by every user, as the system's /run/lock is.
  if (int rc = MakeFolder(folder, 01777)) {
    error_ = rc;
    return Created::kFailed;
  }
  fd_ = OpenLockFile(LockFile(name));
  if (fd_ < 0) {
    error_ = errno;
    return Created::kFailed;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = S_ISREG(st.st_mode) ? errno : EINVAL;
    Close();
    return Created::kFailed;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    owned_ = true;
    return Created::kOwned;
  }
  if (errno == EWOULDBLOCK) return Created::kAlreadyExists;
  error_ = errno;
  Close();
  return Created::kFailed;
}

bool NamedMutex::Wait() {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  if (owned_) return true;
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error_ = errno;
    return false;
  }
  owned_ = true;
  return true;
}

NamedMutex::Tried NamedMutex::TryWait() {
  if (fd_ < 0) {
    error_ = EBADF;
    return Tried::kFailed;
  }
  if (owned_) return Tried::kOwned;
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    owned_ = true;
    return Tried::kOwned;
  }
  if (errno == EWOULDBLOCK) return Tried::kBusy;
  error_ = errno;
  return Tried::kFailed;
}

void NamedMutex::Release() {
  if (fd_ >= 0 && owned_) ::flock(fd_, LOCK_UN);
  owned_ = false;
}

void NamedMutex::Close() {
  Release();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace quovara
