// EchoUpstream: starts the Python application and reads the port it listens on.
#include "tests/EchoUpstream.h"

namespace quovara::testing {

bool EchoUpstream::Start(std::string* error) {
  const std::string script = std::string(QUOVARA_SOURCE_DIR) +
                             (fastCgi_ ? "/tests/fastcgi_echo.py" : "/tests/echo_upstream.py");
  if (!process_.Start({"/usr/bin/python3", script, "0"}, {}, true, error)) return false;
  std::string line;
  if (!process_.ReadLine(&line, 15000)) {
    *error = "the echo upstream did not start";
    return false;
  }
  port_ = std::stoi(line);
  return port_ > 0;
}

}  // namespace quovara::testing
