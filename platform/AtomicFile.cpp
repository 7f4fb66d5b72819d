// AtomicFile: POSIX implementation (temporary file, fsync, fchmod, rename).
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace quovara {

namespace {

// The file a write to `path` lands in: the target of a symbolic link, else `path`.
std::string ResolveTarget(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (!ec) return real.string();
  }
  return path;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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
  const std::string target = ResolveTarget(path);
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;

  if (int fault = Ask(Step::kCreateTemp)) return fault == kCrash ? ECANCELED : fault;
  std::mt19937_64 random{std::random_device{}()};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = TempNameFor(target, random);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (fchmod(fd, old.st_mode & 07777) != 0) return finish(errno);
    if (int rc = KeepAcl(target, fd)) return finish(rc);
    // Keeping the owner needs the right to give files away; without it the writer owns
    // the new file, with the old permission bits.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      if (fchown(fd, old.st_uid, old.st_gid) != 0) { /* best effort */
      }
    }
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
