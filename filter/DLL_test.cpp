// The filter object constructed directly, for the limits no configuration file reaches:
// a list line of the file holds at most 259 characters, so the redirection's limit of
// 1024 characters on the target is set here in memory.
#include "filter/DLL.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filter/testing/FilterSandbox.h"
#include "host/RequestContext.h"

namespace quovara {
namespace {

using testing::FilterConfig;
using testing::FilterSandbox;

// A filter object whose redirection target the test sets.
class TestFilter : public DLL {
 public:
  // Replaces the first rule's target in memory, after construction has read the configuration.
  // at(0) throws if the rule from SetUp was not loaded.
  void SetTarget(const std::string& target) { config->countryValues.at(0) = target; }
};

class DLLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FilterConfig config;
    config.ipdb = sandbox.WriteSampleDatabase();
    config.logging = sandbox.LogFolder();
    config.logInfo = "true";
    config.redirection = "1";
    config.country = {{"us@example.com/*", "placeholder"}};
    // The configuration must be in place before the filter is constructed, because the constructor
    // reads it.
    ASSERT_TRUE(sandbox.Configure(config));
    filter = std::make_unique<TestFilter>();
    HTTP_FILTER_VERSION version{};
    // Registration is what switches the detailed log on for `LogInfo` "true", so it has to come
    // before any request.
    ASSERT_TRUE(filter->GetFilterVersion(&version));
  }

  FilterOutcome Run() {
    FilterRequest request;
    request.url = "/index.asp";
    request.headers = {{"Host", "example.com"}};
    request.remoteAddr = "1.0.0.1";
    request.scriptName = "/index.asp";
    RequestContext context(request);
    // The status is stored in the context's own outcome, so the copy returned below carries it
    // together with any response the filter sent.
    context.Outcome().status = filter->HttpFilterProc(context.Context(), SF_NOTIFY_PREPROC_HEADERS,
                                                      context.PreprocHeaders());
    return context.Outcome();
  }

  // Declared before the filter, so it is destroyed after it: the filter still has its log and
  // database while it shuts down.
  FilterSandbox sandbox;
  std::unique_ptr<TestFilter> filter;
};

TEST_F(DLLTest, TargetOf1024CharactersIsSent) {
  const std::string target = "http://t.example/" + std::string(1024 - 17, 'x');
  filter->SetTarget(target);
  const FilterOutcome outcome = Run();
  ASSERT_TRUE(outcome.response.has_value());
  EXPECT_EQ(outcome.response->headers, "Location: " + target + "\r\n\r\n");
  EXPECT_EQ(outcome.status, static_cast<DWORD>(SF_STATUS_REQ_FINISHED_KEEP_CONN));
}

TEST_F(DLLTest, TargetOf1025CharactersIsRefusedWithItsLine) {
  filter->SetTarget("http://t.example/" + std::string(1025 - 17, 'x'));
  const FilterOutcome outcome = Run();
  EXPECT_FALSE(outcome.response.has_value());
  EXPECT_EQ(outcome.status, static_cast<DWORD>(SF_STATUS_REQ_HANDLED_NOTIFICATION));
  // Destroying the filter logs the stop and closes the log before the messages are read.
  filter.reset();
  const std::vector<std::string> messages = sandbox.LogMessages();
  EXPECT_THAT(messages, ::testing::Contains("Redirection failed. The length of URL is too long."));
  EXPECT_THAT(messages, ::testing::Not(::testing::Contains("Starting redirection...")));
}

TEST_F(DLLTest, TargetWithLineBreakIsNotSent) {
  // A CR LF sent as it stands would end the Location line and start a second header.
  filter->SetTarget("http://t.example/\r\nSet-Cookie: a=1");
  EXPECT_FALSE(Run().response.has_value());
}

TEST_F(DLLTest, RegistersAsTheSingleFilterObjectForItsLifetime) {
  EXPECT_EQ(HttpFilter::Instance(), filter.get());
  filter.reset();
  EXPECT_EQ(HttpFilter::Instance(), nullptr);
}

}  // namespace
}  // namespace quovara
