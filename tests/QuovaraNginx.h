// QuovaraNginxTest: QuovaraFilter.so registered in applicationHost.config (beside any
// other library a test names), run by a real nginx in front of the echo upstream, on a
// sandboxed machine whose configuration the test writes and rewrites.
//
// A fixture of the nginx end-to-end tests of the module's directives around the filters'
// loading (isapi_filters_strict, isapi_filters_auto_reload). One thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filter/testing/FilterSandbox.h"
#include "tests/EchoUpstream.h"
#include "tests/NginxServer.h"

namespace quovara::testing {

// A library registered in applicationHost.config: its filter name and path.
struct RegisteredLibrary {
  std::string name;
  std::string path;
};

// QuovaraFilter.so, as the control panel registers it.
RegisteredLibrary QuovaraLibrary();

// Its members are public, so that a table of cases may set the machine up.
class QuovaraNginxTest : public ::testing::Test {
 public:
  void SetUp() override;

  // Registers the libraries given, in this order, each allowed.
  void Register(const std::vector<RegisteredLibrary>& libraries = {QuovaraLibrary()});
  // Writes the filter's configuration (config_) and nginx.conf with these settings.
  void Configure(NginxSettings settings = {});
  // Configure, then starts nginx.
  void StartNginx(const NginxSettings& settings = {});

  // The value of `header` that the upstream received for a page of a visitor from
  // 1.0.0.7 ("" when none was set).
  std::string Echoed(const std::string& header);
  // Asks for Echoed(header) every 20 ms until it is `value`, at most 15 s; true when it
  // came.
  bool WaitForEchoed(const std::string& header, const std::string& value);
  // How many lines of the filter's log hold this message.
  int CountMessages(const std::string& message) const;

  static constexpr const char* kStarted = "# Quovara ISAPI Filter (Version 6.0) started.";
  static constexpr const char* kStopped = "# Quovara ISAPI Filter stopped.";

  FilterSandbox sandbox_;
  EchoUpstream upstream_;
  std::unique_ptr<NginxServer> nginx_;
  FilterConfig config_;
};

// The path of one of host/nginx/test's filters ("noexports", "probe", ...).
std::string TestFilterPath(const std::string& name);

}  // namespace quovara::testing
