// WebServerSettings: the registry values that tell the web server operations about this
// machine, all under HKEY_LOCAL_MACHINE\software\Quovara:
//
//   InstallDir        the installation folder, which holds the filter libraries
//   WebServiceName    the web service that the restart stops and starts ("nginx" when
//                     missing or empty; IIS's own, "w3svc", on Windows)
//   WebServerAccount  the account the web server's worker processes run as, which the
//                     log folder is opened to ("www-data" when missing or empty;
//                     "Everyone" on Windows)
//   WebServerPidFile  the pid file of the web server's master process, through which the
//                     restart finds the running nginx (ROOT/run/nginx.pid, Debian's,
//                     when missing or empty)
//
// IIS 7's registration reads InstallDir in the 64-bit view (Registry::View::k64), where
// the panel's start-up mirrors it on 64-bit Windows; the others are read in the panel's
// own view.
//
// Each call reads the registry afresh. Stateless; any thread may call.
#pragma once

#include <string>

#include "platform/Registry.h"

namespace quovara {

class WebServerSettings {
 public:
#ifdef _WIN32
  static constexpr const char* kDefaultServiceName = "w3svc";
  static constexpr const char* kDefaultAccount = "Everyone";
#else
  static constexpr const char* kDefaultServiceName = "nginx";
  static constexpr const char* kDefaultAccount = "www-data";
  static constexpr const char* kDefaultPidFile = "run/nginx.pid";  // under the root
#endif

  // InstallDir in the registry view `view`, or empty when the key or value is missing.
  static std::string InstallDir(Registry::View view = Registry::View::kOwn);
  // WebServiceName, or "nginx".
  static std::string ServiceName();
  // WebServerAccount, or "www-data".
  static std::string WorkerAccount();
#ifndef _WIN32
  // WebServerPidFile, or ROOT/run/nginx.pid (nginx's; IIS has no such file).
  static std::string PidFile();
#endif
};

}  // namespace quovara
