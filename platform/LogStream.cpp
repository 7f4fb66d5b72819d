// LogStream on POSIX: open with an explicit mode and the folder's owner, fdopen,
// localtime_r.
#include "platform/LogStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace quovara {
namespace {

constexpr int kAppend = O_RDWR | O_APPEND | O_CLOEXEC;

// A log that root creates goes to the account and group that own its folder: the web
// server's workers, which run as that account, must be able to open a log that a program
// run as root (quovara request, a check by hand) created first.
void GiveToFolderOwner(int fd, const std::string& path) {
  if (geteuid() != 0) return;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct stat owner {};
  if (::stat(folder.c_str(), &owner) != 0 || owner.st_uid == 0) return;
  (void)::fchown(fd, owner.st_uid, owner.st_gid);  // the log works for root either way
}

}  // namespace

std::FILE* OpenLogStream(const std::string& path) {
  // Created with an explicit mode, as a daemonised web server runs with umask 0: never
  // world-writable or world-readable. The group bits stay rw because, under the log
  // folder's default ACL, they become the mask that the web server account's entry needs.
  constexpr mode_t kLogFileMode = 0660;  // rw-rw----
  int fd = ::open(path.c_str(), kAppend);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), kAppend | O_CREAT | O_EXCL, kLogFileMode);
    if (fd >= 0)
      GiveToFolderOwner(fd, path);
    else if (errno == EEXIST)  // another worker created it first
      fd = ::open(path.c_str(), kAppend);
  }
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "a+");
  if (stream == nullptr) ::close(fd);
  return stream;
}

LocalTime LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  LocalTime time;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  return time;
}

}  // namespace quovara
