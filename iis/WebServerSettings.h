// WebServerSettings: the registry values that tell the web server operations about this
// machine, all under HKEY_LOCAL_MACHINE\software\Quovara:
//
//   InstallDir        the installation folder, which holds the filter libraries
//   WebServiceName    the web service that the restart stops and starts ("nginx" when
//                     missing or empty; IIS's own is "w3svc")
//   WebServerAccount  the account the web server's worker processes run as, which the
//                     log folder is opened to ("www-data" when missing or empty)
//   WebServerPidFile  the pid file of the web server's master process, through which the
//                     restart finds the running nginx (ROOT/run/nginx.pid, Debian's,
//                     when missing or empty)
//
// Each call reads the registry afresh. Stateless; any thread may call.
#pragma once

#include <string>

namespace quovara {

class WebServerSettings {
 public:
  static constexpr const char* kDefaultServiceName = "nginx";
  static constexpr const char* kDefaultAccount = "www-data";
  static constexpr const char* kDefaultPidFile = "run/nginx.pid";  // under the root

  // InstallDir, or empty when the key or value is missing.
  static std::string InstallDir();
  // WebServiceName, or "nginx".
  static std::string ServiceName();
  // WebServerAccount, or "www-data".
  static std::string WorkerAccount();
  // WebServerPidFile, or ROOT/run/nginx.pid.
  static std::string PidFile();
};

}  // namespace quovara
