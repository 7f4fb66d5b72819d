// QuovaraKey: Quovara's registry key, HKEY_LOCAL_MACHINE\software\Quovara, and the names
// of the values the installation creates there. Every program that reads or writes them
// takes the names from here.
//
//   MyConfig          the configuration file's path (the filter and the panel read it)
//   InstallDir        the installation folder, which holds the filter libraries
//   WebServiceName    the web service that the restart stops and starts
//   WebServerAccount  the account of the web server's worker processes
//   WebServerPidFile  the pid file of the web server's master process
//
// Constants and one stateless read; any thread may call.
#pragma once

#include <string>

namespace quovara {

class QuovaraKey {
 public:
  // The key path under HKEY_LOCAL_MACHINE.
  static constexpr const char* kPath = "software\\Quovara";
  static constexpr const char* kMyConfig = "MyConfig";
  static constexpr const char* kInstallDir = "InstallDir";
  static constexpr const char* kWebServiceName = "WebServiceName";
  static constexpr const char* kWebServerAccount = "WebServerAccount";
  static constexpr const char* kWebServerPidFile = "WebServerPidFile";

  // The configuration file's path (MyConfig), or empty when the key or value is missing.
  static std::string ConfigPath();
};

}  // namespace quovara
