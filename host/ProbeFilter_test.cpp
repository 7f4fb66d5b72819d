// The probe test filter (host/nginx/test) through the in-process host, held to the table
// of answers that the nginx module's end-to-end test holds nginx to (ProbeCases.h), so
// that filters tried here meet the host they run under.
#include <gtest/gtest.h>

#include <string>

#include "host/FilterHost.h"
#include "host/RequestContext.h"
#include "host/nginx/test/ProbeCases.h"

namespace quovara {
namespace {

// The probe request as nginx hands it to its filters.
FilterRequest ProbeRequest() {
  FilterRequest request;
  request.url = QUOVARA_PROBE_URL;
  for (const char* header : quovara_probe_request_headers) {
    const std::string line = header;
    const size_t colon = line.find(':');
    request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  request.remoteAddr = QUOVARA_PROBE_REMOTE_ADDR;
  request.serverName = QUOVARA_PROBE_SERVER_NAME;
  request.scriptName = QUOVARA_PROBE_SCRIPT_NAME;
  request.queryString = QUOVARA_PROBE_QUERY;
  return request;
}

class ProbeFilter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new FilterHost;
    std::string error;
    ASSERT_TRUE(host_->Load(QUOVARA_PROBE_FILTER, &error)) << error;
    ASSERT_TRUE(host_->GetFilterVersion().ok);
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }

  // Runs the probe on its request; the request headers it leaves.
  HeaderList Run() {
    RequestContext context(ProbeRequest());
    EXPECT_EQ(host_->HttpFilterProcExport()(context.Context(), SF_NOTIFY_PREPROC_HEADERS,
                                            context.PreprocHeaders()),
              static_cast<DWORD>(SF_STATUS_REQ_NEXT_NOTIFICATION));
    return context.Request().headers;
  }

  static FilterHost* host_;
};

FilterHost* ProbeFilter::host_ = nullptr;

TEST_F(ProbeFilter, AnswersAsTheTableSaysTheInProcessHostDoes) {
  const HeaderList headers = Run();
  for (const quovara_probe_case& c : quovara_probe_cases) {
    const char* expected = c.in_process != nullptr ? c.in_process : c.answer;
    const auto answer = probe::Values(headers, probe::ReportName(c));
    EXPECT_TRUE(probe::Matches(expected, answer))
        << c.report << " for " << c.name << ": " << answer.value_or("(not reported)")
        << ", expected " << expected;
  }
}

TEST_F(ProbeFilter, LeavesTheRequestHeadersTheTableSays) {
  const HeaderList headers = Run();
  for (const quovara_probe_result& r : quovara_probe_results) {
    const auto values = probe::Values(headers, r.name);
    if (r.values == nullptr) {
      EXPECT_FALSE(values.has_value()) << r.name << ": " << *values;
    } else {
      EXPECT_EQ(values.value_or("(none)"), r.values) << r.name;
    }
  }
}

}  // namespace
}  // namespace quovara
