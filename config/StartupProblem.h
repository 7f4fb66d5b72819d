// StartupProblem: the words in which the filter (on standard error, when it loads) and
// `quovara check` (before it loads) describe what stops the filter from reading its
// configuration, so that both say the same thing: why the registry names no
// configuration file, why that file cannot be read, and what each problem leaves the
// filter doing. Stateless; any thread may call.
#pragma once

#include <string>

#include "platform/Status.h"

namespace quovara {

class StartupProblem {
 public:
  // What a problem leaves the filter doing.
  static constexpr const char* kPassive = "the filter passes requests on unchanged";
  static constexpr const char* kNoLog = "the filter writes no log";
  static constexpr const char* kPassiveNoLog =
      "the filter passes requests on unchanged and writes no log";
  // What an IPv6 database (IPDB6) that cannot serve leaves the filter doing.
  static constexpr const char* kIPv6InIPDB = "the filter looks IPv6 clients up in IPDB";

  // The path in double quotes, as every problem names its file.
  static std::string Quoted(const std::string& path);

  // The full name of Quovara's registry key ("HKEY_LOCAL_MACHINE\software\Quovara").
  static std::string KeyName();

  // Why the registry yields no configuration path: no readable store, no Quovara key, or
  // no MyConfig value under it.
  static std::string WhyNoConfigPath();

  // The file the registry is read from (the stand-in's store), or empty where the
  // registry is no file of its own (Windows).
  static std::string RegistryFile();

  // OK when the configuration file at `path` can be read, else an IOError "cannot read
  // the configuration file "PATH"" whose detail() is the system's text for why: "File
  // too large" when it is larger than IniConfig::kMaxFileSize, "No such file or
  // directory" when it is missing.
  static Status Readable(const std::string& path);

  // Why the configuration file at `path` cannot be read (it is missing, no readable
  // regular file, or larger than IniConfig::kMaxFileSize), or empty when it can. The
  // filter reads such a file as empty.
  static std::string WhyUnreadable(const std::string& path);

  // Why the file IPDB6 names at `path`, opened, cannot serve IPv6 clients: it holds IPv4
  // ranges.
  static std::string WhyNotIPv6(const std::string& path);

  // What WhyUnreadable says of a file larger than IniConfig::kMaxFileSize.
  static std::string WhyTooLarge(const std::string& path);
};

}  // namespace quovara
