// NginxServer: a real nginx that an end-to-end test starts in a folder of its own.
//
// The folder holds the configuration, the pid file, the error log, nginx's temporary
// folders and the machine root (QUOVARA_ROOT) that nginx and the filters it loads see.
// The server listens on a free loopback port of its own, on 127.0.0.1 and [::1], runs in
// the foreground and is stopped (gracefully, then by force) when the object goes.
// Owned by one test; one thread.
#pragma once

#include <filesystem>
#include <string>

#include "tests/ChildProcess.h"

namespace quovara::testing {

struct NginxSettings {
  int workers = 1;
  bool module = true;    // load the ISAPI host module
  std::string main;      // more directives for the main context, before events
  bool filters = true;   // isapi_filters on
  int upstreamPort = 0;  // where location / proxies to
  std::string http;      // more directives for the http block
  std::string server;    // more directives for the server block
  std::string location;  // more directives for location /
  // Load the module through -g on nginx's command line, as a service's unit may, instead
  // of the configuration file.
  bool moduleOnCommandLine = false;
  std::string user;  // the workers' account where the test runs as root (root when empty)
};

class NginxServer {
 public:
  // dir: the server's own folder, created when missing; root: the machine root that
  // nginx sees (dir/root when empty).
  explicit NginxServer(std::filesystem::path dir, std::filesystem::path root = {});
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Writes nginx.conf for these settings (the port is chosen once, here or before).
  void Configure(const NginxSettings& settings);
  // Starts nginx and waits until it accepts connections. When another program took the
  // port in the meantime, a new one is chosen and the configuration written again.
  bool Start(std::string* error);
  // Runs "nginx -t" on the configuration; returns its exit code and output.
  int Test(std::string* output) const;
  // Runs nginx with this server's command line and environment followed by args (a
  // daemonised start, "-s quit"); returns its exit code and output.
  int Run(const std::vector<std::string>& args, std::string* output) const;
  // Asks nginx to reload its configuration ("nginx -s reload").
  bool Reload(std::string* output) const;
  // Stops nginx gracefully (its workers finish and exit); returns true when it exited
  // by itself. In a sanitized build, each report of nginx's processes fails the test.
  bool Stop();

  int Port() const { return port_; }
  // http://127.0.0.1:PORT followed by path.
  std::string Url(const std::string& path) const;
  // http://[::1]:PORT followed by path.
  std::string Url6(const std::string& path) const;
  std::string ErrorLog() const;
  const std::filesystem::path& Dir() const { return dir_; }
  // The machine root nginx and its filters see ($QUOVARA_ROOT).
  const std::filesystem::path& Root() const { return root_; }

  // A loopback TCP port that nobody listens on just now.
  static int FreePort();

 private:
  bool StartOnce(std::string* error);
  std::vector<std::string> Command() const;
  std::vector<std::string> Env() const;

  std::filesystem::path dir_;
  std::filesystem::path root_;
  int port_ = 0;
  NginxSettings settings_;
  ChildProcess process_;
};

}  // namespace quovara::testing
