// AtomicFile: POSIX implementation (links followed as the kernel would, temporary file,
// fsync, fchown and fchmod, rename).
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>

namespace quovara {

namespace {

// The links one resolution follows at most, as the kernel does.
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The non-empty `name` as seen from `folder`: itself when absolute.
std::string Beside(const std::string& folder, const std::string& name) {
  if (name.front() == '/') return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Whether the kernel lets the caller follow `link` (its lstat), which lies in the folder
// `dirFd`, when it opens the link for writing: not when the folder is sticky and
// world-writable and the link belongs neither to the caller nor to the folder's owner
// (fs.protected_symlinks, applied here whatever that switch says). 0, or EACCES.
int MayFollow(const struct stat& link, int dirFd) {
  struct stat folder {};
  if (fstat(dirFd, &folder) != 0) return errno;
  const mode_t shared = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & shared) != shared) return 0;
  if (link.st_uid == geteuid() || link.st_uid == folder.st_uid) return 0;
  return EACCES;
}

// Reads the symbolic link `base` of the folder `dirFd` when the caller may follow it:
// 0 with `*isLink` set and `*text` its text; 0 with `*isLink` false for anything else or
// nothing there; else an error code. The text comes from the very entry whose owner counted.
int ReadLinkIfAllowed(int dirFd, const std::string& base, bool* isLink, std::string* text) {
  *isLink = false;
  int fd = openat(dirFd, base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  struct stat st {};
  int rc = fstat(fd, &st) == 0 ? 0 : errno;
  if (rc == 0 && S_ISLNK(st.st_mode)) rc = MayFollow(st, dirFd);
  if (rc == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    ssize_t n = readlinkat(fd, "", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) == sizeof buf) {
      rc = n < 0 ? errno : ENAMETOOLONG;
    } else {
      text->assign(buf, static_cast<size_t>(n));
      *isLink = true;
    }
  }
  close(fd);
  return rc;
}

// One step of the resolution: when `*path` is a symbolic link the caller may follow,
// `*path` becomes what it names and `*followed` is set. A missing folder is left for the
// temporary file's creation to report.
int FollowOneLink(std::string* path, bool* followed) {
  *followed = false;
  const std::string base = path->substr(path->find_last_of('/') + 1);
  if (base.empty()) return 0;
  const std::string folder = FolderOf(*path);
  int dirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno == ENOENT ? 0 : errno;
  std::string text;
  int rc = ReadLinkIfAllowed(dirFd, base, followed, &text);
  close(dirFd);
  if (*followed) *path = Beside(folder, text);
  return rc;
}

// The file a write to `path` lands in, following symbolic links (a chain of them too)
// only as the kernel would let the caller follow them; a dangling link gives the missing
// file it names. 0, or a system error code (EACCES for a link that may not be followed).
int ResolveTarget(const std::string& path, std::string* target) {
  *target = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    bool followed = false;
    if (int rc = FollowOneLink(target, &followed)) return rc;
    if (!followed) return 0;
  }
  return ELOOP;
}

// A hidden temporary name beside `path`, unique enough that O_EXCL rarely retries.
std::string TempNameFor(const std::string& path, std::mt19937_64& random) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + base + ".tmp-" + std::to_string(getpid()) + "-" +
         std::to_string(random() % 1000000000ULL);
}

// Gives the new file the old one's access ACL (its extra user and group entries); a file
// system without ACLs has nothing to keep.
int KeepAcl(const std::string& oldFile, int fd) {
  acl_t acl = acl_get_file(oldFile.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return errno == ENOTSUP ? 0 : errno;
  int rc = acl_set_fd(fd, acl) == 0 ? 0 : errno;
  acl_free(acl);
  return rc == ENOTSUP ? 0 : rc;
}

// Gives the new file `fd` the owner, permission bits and ACL of `old`, the file at
// `oldPath`. Keeping the owner needs the right to give files away; without it the writer
// owns the new file, with the old permission bits. The owner comes first, as a change of
// owner clears the set-user-ID and set-group-ID bits.
int KeepOwnerAndMode(int fd, const struct stat& old, const std::string& oldPath) {
  struct stat made {};
  if (fstat(fd, &made) != 0) return errno;
  if (old.st_uid != made.st_uid || old.st_gid != made.st_gid) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) { /* best effort */
    }
  }
  if (fchmod(fd, old.st_mode & 07777) != 0) return errno;
  return KeepAcl(oldPath, fd);
}

int SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int rc = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot sync a folder; the rename itself has happened.
  return rc == EINVAL ? 0 : rc;
}

}  // namespace

int AtomicFile::WriteAll(int fd, std::string_view contents) const {
  size_t done = 0;
  while (done < contents.size()) {
    if (int fault = Ask(Step::kWrite)) return fault;
    size_t chunk = std::min(kChunkSize, contents.size() - done);
    ssize_t n = write(fd, contents.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int AtomicFile::Replace(const std::string& path, std::string_view contents) const {
  return ReplaceFrom(path, [contents](const Sink& sink) { return sink(contents); });
}

int AtomicFile::ReplaceFrom(const std::string& path, const Producer& produce) const {
  if (path.empty()) return ENOENT;
  std::string target;
  if (int rc = ResolveTarget(path, &target)) return rc;
  struct stat old {};
  const bool exists = lstat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;

  if (int fault = Ask(Step::kCreateTemp)) return fault == kCrash ? ECANCELED : fault;
  std::mt19937_64 random{std::random_device{}()};
  std::string temp;
  int fd = -1;
  // A new file is made with its final mode. A replacement starts open to its writer alone
  // and gets the old file's group and others only with its owner and group (below): the
  // temporary file is never open to more than the file it replaces.
  const mode_t startMode = exists ? (old.st_mode & S_IRWXU) : 0666;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = TempNameFor(target, random);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, startMode);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  // Runs the remaining steps; on a failure the temporary file goes, on a crash it stays.
  auto finish = [&](int fault) {
    close(fd);
    if (fault == kCrash) return ECANCELED;
    unlink(temp.c_str());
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
  if (fsync(fd) != 0) return finish(errno);
  if (int fault = Ask(Step::kKeepMode)) return finish(fault);
  if (exists) {
    if (int rc = KeepOwnerAndMode(fd, old, target)) return finish(rc);
  }
  if (int fault = Ask(Step::kRename)) return finish(fault);
  if (rename(temp.c_str(), target.c_str()) != 0) return finish(errno);
  close(fd);
  // From here the new contents are in place; a failed folder sync only weakens durability.
  if (int fault = Ask(Step::kSyncFolder)) return fault == kCrash ? ECANCELED : 0;
  SyncFolder(FolderOf(target));
  return 0;
}

}  // namespace quovara
