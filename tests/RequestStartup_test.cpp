// quovara request with a filter that starts without its database: the filter's start-up
// report and the database reader's message go to standard error, and standard output
// holds the result's JSON alone.
#include <nlohmann/json.hpp>

#include "filter/testing/FilterSandbox.h"
#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

TEST_F(ToolTest, RequestKeepsTheFiltersStartUpMessagesOffItsResult) {
  FilterSandbox sandbox;
  FilterConfig config;
  config.ipdb = sandbox.Path("missing.bin");
  config.logging = sandbox.LogFolder();
  ASSERT_TRUE(sandbox.Configure(config));
  ToolResult r = Run({"request", "--filter", FilterSandbox::FilterLibrary(), "/index.asp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"status\":\"SF_STATUS_REQ_NEXT_NOTIFICATION\",\"headers\":[]}\n");
  EXPECT_EQ(r.err, "Quovara library error in opening database " + *config.ipdb +
                       ".\n"
                       "quovara filter: cannot open the database \"" +
                       *config.ipdb +
                       "\": No such file or directory (the filter passes requests on unchanged)\n");
}

}  // namespace
}  // namespace quovara::testing
