// StartupProblem: the configuration-file diagnosis, the same on every platform. Why the
// registry yields no path is each platform's own (StartupProblemRegistry).
#include "config/StartupProblem.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "config/IniConfig.h"
#include "config/QuovaraKey.h"
#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

namespace quovara {
namespace {

// 0 when `path` names anything, else why not (an errno value).
int Existence(const std::string& path) {
#ifdef _WIN32
  return _access(path.c_str(), 0) != 0 ? errno : 0;
#else
  return ::access(path.c_str(), F_OK) != 0 ? errno : 0;
#endif
}

// Why the file at `path` cannot be read as the configuration: 0 or an errno value.
int ReadError(const std::string& path) {
  if (IniConfig::IsTooLarge(path)) return EFBIG;
  ProfileDocument document;
  const int error = Existence(path);
  return error != 0 ? error : ProfileFile::Load(path, document);
}

}  // namespace

std::string StartupProblem::Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string StartupProblem::KeyName() {
  return std::string(Registry::kLocalMachine) + "\\" + QuovaraKey::kPath;
}

Status StartupProblem::Readable(const std::string& path) {
  const int error = ReadError(path);
  if (error == 0) return Status::OK();
  return Status::SystemError("cannot read the configuration file " + Quoted(path), error);
}

std::string StartupProblem::WhyUnreadable(const std::string& path) {
  if (IniConfig::IsTooLarge(path)) return WhyTooLarge(path);
  const Status status = Readable(path);
  return status.ok() ? "" : status.message();
}

std::string StartupProblem::WhyNotIPv6(const std::string& path) {
  return "the database " + Quoted(path) + " that " + IniConfig::kIPDB6 +
         " names holds IPv4 ranges, not IPv6 ones";
}

std::string StartupProblem::WhyTooLarge(const std::string& path) {
  return "the configuration file " + Quoted(path) + " is larger than " +
         std::to_string(IniConfig::kMaxFileSize) + " bytes, the most the filter reads";
}

}  // namespace quovara
