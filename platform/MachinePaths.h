// MachinePaths: where the machine-wide locations of this platform live.
//
// Every machine-wide file (the registry store, the system folder with the web server's
// configuration) hangs under one root folder: "/" by default, or the folder named by the
// environment variable QUOVARA_ROOT, which tests and demos set to a folder of their own.
// The root is read from the environment on every call, so a test may change it at run
// time. Stateless; any thread may call, as long as no thread changes the environment.
//
// On Windows (MachinePaths_win32.cpp) only the system folder and IIS 7's file exist: the
// system folder is GetSystemDirectoryA's, which a 32-bit program under WOW64 reaches only
// inside the file-system redirection guard (Wow64), and the registry is the real one.
#pragma once

#include <string>

namespace quovara {

class MachinePaths {
 public:
  // The root folder: $QUOVARA_ROOT without trailing "/", or "/" when unset or empty.
  static std::string Root();

  // The registry store: ROOT/etc/quovara/registry.ini.
  static std::string RegistryStore();

  // The system folder: ROOT/etc/quovara/system; on Windows GetSystemDirectoryA's, "" when
  // that fails.
  static std::string SystemFolder();

  // IIS 7's configuration file: SYSTEM/inetsrv/config/ApplicationHost.config (with "\" on
  // Windows).
  static std::string ApplicationHostConfig();

  // ROOT joined with a relative path such as "etc/quovara/system".
  static std::string UnderRoot(const std::string& relative);
};

}  // namespace quovara
