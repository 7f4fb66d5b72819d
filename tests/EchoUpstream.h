// EchoUpstream: the web application behind nginx in the end-to-end tests.
//
// tests/echo_upstream.py on a free loopback port: it answers every request with a JSON
// object of the method, path and request headers it received. Or, as a FastCGI
// application, tests/fastcgi_echo.py: the same object, with the HTTP_ parameters as the
// headers. Owned by one test; one thread. Stopped when the object goes.
#pragma once

#include <string>

#include "tests/ChildProcess.h"

namespace quovara::testing {

class EchoUpstream {
 public:
  // The HTTP application, or (fastCgi) the FastCGI one.
  explicit EchoUpstream(bool fastCgi = false) : fastCgi_(fastCgi) {}

  // Starts the application and waits until it listens.
  bool Start(std::string* error);
  int Port() const { return port_; }

 private:
  bool fastCgi_;
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace quovara::testing
