// NginxServer: configuration text, start with a readiness wait, graceful stop.
#include "tests/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef QUOVARA_SANITIZER_RUNTIME
#include <gtest/gtest.h>
#endif

#ifndef QUOVARA_NGINX
#define QUOVARA_NGINX "/usr/sbin/nginx"
#endif

namespace quovara::testing {
namespace {

// Tries one plain TCP connect to the IPv4 loopback and closes it again without sending a request.
// A refused connect simply gives false, which StartOnce takes as "not yet".
bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

#ifdef QUOVARA_SANITIZER_RUNTIME
// What a sanitizer's report in nginx's error log (its processes' standard error) holds.
constexpr const char* kSanitizerReports[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                             "WARNING: ThreadSanitizer", "runtime error:"};
#endif

// A file that is missing or cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// An empty root means dir/root. That default reads dir_, so dir_ has to be initialised before
// root_.
NginxServer::NginxServer(std::filesystem::path dir, std::filesystem::path root)
    : dir_(std::move(dir)), root_(root.empty() ? dir_ / "root" : std::move(root)) {
  // nginx creates only the last level of its temp paths, so tmp has to exist before it starts.
  std::filesystem::create_directories(dir_ / "tmp");
  std::filesystem::create_directories(Root());
}

NginxServer::~NginxServer() { Stop(); }

// Binds to port 0, left so by the zeroed address, lets the kernel choose, and reads the choice
// back with getsockname. The socket is closed before nginx binds, so another process can take the
// port in between; Start retries for that case.
int NginxServer::FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

void NginxServer::Configure(const NginxSettings& s) {
  settings_ = s;
  // The port is kept across calls, so a configuration written for a reload still listens where Url
  // points.
  if (port_ == 0) port_ = FreePort();
  const std::string d = dir_.string();
  std::ostringstream c;
  // load_module has to come before the blocks that use the module, here the isapi_filters line in
  // http.
  if (s.module && !s.moduleOnCommandLine) c << "load_module " << QUOVARA_NGINX_MODULE << ";\n";
  // Workers run as root only where the test runs as root (CI).
  if (geteuid() == 0) c << "user " << (s.user.empty() ? "root" : s.user) << ";\n";
  // The texts in the settings go in verbatim, so each must bring its own semicolons and line ends.
  c << s.main;
  // With daemon off the started process stays the master, so process_ can watch and signal it; a
  // daemonising nginx would look like an exit to StartOnce.
  c << "daemon off;\nmaster_process on;\nworker_processes " << s.workers << ";\n"
    << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log notice;\n"
    << "events { worker_connections 1024; }\n"
    << "http {\n  access_log off;\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    c << "  " << kind << "_temp_path " << d << "/tmp/" << kind << ";\n";
  }
  if (s.module) c << "  isapi_filters " << (s.filters ? "on" : "off") << ";\n";
  // Requests from loopback take their client address from X-Forwarded-For, so a test can pose as
  // any client.
  c << "  set_real_ip_from 127.0.0.1;\n  set_real_ip_from ::1;\n"
    << "  real_ip_header X-Forwarded-For;\n"
    << s.http << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    listen [::1]:" << port_
    << ";\n    server_name localhost;\n"
    << s.server << "    location / {\n      proxy_pass http://127.0.0.1:" << s.upstreamPort << ";\n"
    << "      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n"
    << s.location << "    }\n  }\n}\n";
  // The temporary stream closes at the end of the statement, so the file is complete for whoever
  // reads it next. A running nginx keeps its old configuration until it is reloaded.
  std::ofstream(dir_ / "nginx.conf") << c.str();
}

// The common command line of Start, Test, Run and Reload. The -e option sends even messages from
// before the configuration is read to error.log, where Start looks for them.
std::vector<std::string> NginxServer::Command() const {
  std::vector<std::string> command = {QUOVARA_NGINX,
                                      "-p",
                                      dir_.string() + "/",
                                      "-c",
                                      (dir_ / "nginx.conf").string(),
                                      "-e",
                                      (dir_ / "error.log").string()};
  // nginx reads -g before the configuration file, so isapi_filters is known there. Without the
  // same -g, a test of that file would fail on an unknown directive.
  if (settings_.module && settings_.moduleOnCommandLine)
    command.insert(command.end(), {"-g", std::string("load_module ") + QUOVARA_NGINX_MODULE +
                                             "; worker_shutdown_timeout 10s;"});
  return command;
}

std::vector<std::string> NginxServer::Env() const {
  std::vector<std::string> env = {"QUOVARA_ROOT=" + Root().string()};
#ifdef QUOVARA_SANITIZER_RUNTIME
  // Debian's nginx is not sanitized: the module and filters of a sanitized build need the
  // runtime loaded first. nginx frees nothing at exit, so leaks are not looked for there.
  env.push_back(std::string("LD_PRELOAD=") + QUOVARA_SANITIZER_RUNTIME);
  // Options already set are kept and ours goes last: "a=1" becomes "a=1:detect_leaks=0".
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan + std::string(":") : "") +
                "detect_leaks=0");
#endif
  return env;
}

// Makes up to three attempts, and only a port conflict leads to another. The port may change here,
// so ask for Url after this returns.
bool NginxServer::Start(std::string* error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A conflict logged by an earlier attempt would otherwise be found again and hide a different
    // failure.
    std::filesystem::remove(dir_ / "error.log");
    if (StartOnce(error)) return true;
    if (ErrorLog().find("Address already in use") == std::string::npos) return false;
    port_ = FreePort();
    Configure(settings_);
  }
  return false;
}

// Polls every 20 ms for up to 15 s, checking first that the process lives, so a bad configuration
// fails at once with its log.
bool NginxServer::StartOnce(std::string* error) {
  if (!process_.Start(Command(), Env(), false, error)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!process_.Running()) {
      *error = "nginx exited at start:\n" + ErrorLog();
      return false;
    }
    if (Accepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *error = "nginx did not accept connections:\n" + ErrorLog();
  return false;
}

int NginxServer::Test(std::string* output) const {
  std::vector<std::string> args = Command();
  args.push_back("-t");
  return ChildProcess::Run(args, Env(), output);
}

int NginxServer::Run(const std::vector<std::string>& args, std::string* output) const {
  std::vector<std::string> command = Command();
  command.insert(command.end(), args.begin(), args.end());
  return ChildProcess::Run(command, Env(), output);
}

// True means that the signal was sent, not that new workers already serve.
bool NginxServer::Reload(std::string* output) const {
  std::vector<std::string> args = Command();
  args.insert(args.end(), {"-s", "reload"});
  return ChildProcess::Run(args, Env(), output) == 0;
}

bool NginxServer::Stop() {
  if (process_.Pid() <= 0) return true;
  // SIGQUIT lets workers finish their requests. The 20 s limit leaves room for the 10 s
  // worker_shutdown_timeout that Command may set.
  int status = process_.Stop(SIGQUIT, 20000);
#ifdef QUOVARA_SANITIZER_RUNTIME
  // A worker stopped by a finding is only restarted by nginx, and its request may not
  // even fail: each report fails the test.
  const std::string log = ErrorLog();
  // Searched after the stop, so reports written during shutdown count too. One match is enough, as
  // the whole log is printed.
  for (const char* report : kSanitizerReports) {
    if (log.find(report) != std::string::npos) {
      ADD_FAILURE() << "a sanitizer stopped an nginx process:\n" << log;
      break;
    }
  }
#endif
  return status != -1;
}

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::Url6(const std::string& path) const {
  return "http://[::1]:" + std::to_string(port_) + path;
}

std::string NginxServer::ErrorLog() const { return ReadFile(dir_ / "error.log"); }

}  // namespace quovara::testing
