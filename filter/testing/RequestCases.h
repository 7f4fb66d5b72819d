// RequestCases: the filter's request table (statuses and headers) and redirect table
// (Location by rule), shared by the filter tests of every platform: the GoogleTest suite
// of QuovaraFilter.so and the Windows test host that runs the same cases against the DLLs
// under Wine. Constant data once built; any thread may read it.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "filter/testing/FilterConfig.h"
#include "host/RequestContext.h"
#include "platform/httpfilt.h"

namespace quovara::testing {

// A visitor's request for `script` on `host` from `address`.
FilterRequest Visit(const std::string& address, const std::string& host = "example.com",
                    const std::string& script = "/index.asp");

// One request on a configuration: the status and X-Country-Short it gives.
struct RequestCase {
  const char* label;
  std::function<void(FilterConfig&)> configure;
  std::function<void(FilterRequest&)> request;
  DWORD status;
  const char* countryShort;  // X-Country-Short, or nullptr when no header is set
};

// One redirect rule set and request: the Location sent.
struct RedirectCase {
  const char* label;
  KeyValues rules;
  std::function<void(FilterRequest&)> request;
  const char* location;  // the header block's Location value, or nullptr when not sent
};

void PrintTo(const RequestCase& c, std::ostream* os);
void PrintTo(const RedirectCase& c, std::ostream* os);

// The cases, each starting from the sample database and the usual configuration (the
// redirect cases with redirection on and their rules in `Country`).
const std::vector<RequestCase>& RequestCases();
const std::vector<RedirectCase>& RedirectCases();

}  // namespace quovara::testing
