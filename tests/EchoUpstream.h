// EchoUpstream: the web application behind nginx in the end-to-end tests.
//
// tests/echo_upstream.py on a free loopback port: it answers every request with a JSON
// object of the method, path and request headers it received. Owned by one test; one
// thread. Stopped when the object goes.
#pragma once

#include <string>

#include "tests/ChildProcess.h"

namespace quovara::testing {

class EchoUpstream {
 public:
  // Starts the application and waits until it listens.
  bool Start(std::string* error);
  int Port() const { return port_; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace quovara::testing
