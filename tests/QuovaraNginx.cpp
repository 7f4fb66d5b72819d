// QuovaraNginxTest: the registration, the configuration and the requests (see the header).
#include "tests/QuovaraNginx.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/MachinePaths.h"
#include "registration/testing/AppHostText.h"
#include "tests/CurlClient.h"

namespace quovara::testing {

// Prepares the machine, the upstream and nginx for the tests, and reads back what reached the
// upstream and the filter's log. SetUp only fills config_ in memory, so a test may still change it
// before Configure writes it out. Register is separate and writes applicationHost.config at once.
// Echoed sends one request through nginx and picks a header out of the upstream's echo;
// WaitForEchoed repeats that until the value comes.
std::string TestFilterPath(const std::string& name) {
  return std::string(QUOVARA_TEST_FILTER_DIR) + "/isapi_test_" + name + ".so";
}

void QuovaraNginxTest::SetUp() {
  std::string error;
  ASSERT_TRUE(upstream_.Start(&error)) << error;
  nginx_ = std::make_unique<NginxServer>(sandbox_.Path("nginx"), sandbox_.Root());
  config_.ipdb = sandbox_.WriteSampleDatabase();
  ASSERT_FALSE(config_.ipdb->empty());
  config_.logging = sandbox_.LogFolder();
  config_.domain = {{"localhost", "localhost"}};
  config_.mimeType = {{"HTML page", ".html"}};
}

RegisteredLibrary QuovaraLibrary() { return {"QuovaraFilter.so", FilterSandbox::FilterLibrary()}; }

void QuovaraNginxTest::Register(const std::vector<RegisteredLibrary>& libraries) {
  std::string filters, restrictions;
  for (const RegisteredLibrary& library : libraries) {
    filters += FilterElement(library.name, library.path);
    restrictions += AllowEntry(library.path);
  }
  const std::filesystem::path file = MachinePaths::ApplicationHostConfig();
  std::filesystem::create_directories(file.parent_path());
  // Opening the stream truncates the file, so a second call replaces the earlier registrations
  // instead of adding to them.
  std::ofstream(file) << IisConfig(filters, restrictions);
}

void QuovaraNginxTest::Configure(NginxSettings settings) {
  ASSERT_TRUE(sandbox_.Configure(config_));
  // Overwrites any port the caller set; settings is a copy, so the caller's own stays as it was.
  settings.upstreamPort = upstream_.Port();
  nginx_->Configure(settings);
}

void QuovaraNginxTest::StartNginx(const NginxSettings& settings) {
  Configure(settings);
  std::string error;
  ASSERT_TRUE(nginx_->Start(&error)) << error;
}

std::string QuovaraNginxTest::Echoed(const std::string& header) {
  HttpResponse response;
  std::string error;
  const std::vector<std::string> headers = {"Host: localhost:" + std::to_string(nginx_->Port()),
                                            "X-Forwarded-For: 1.0.0.7"};
  EXPECT_TRUE(CurlClient::Get(nginx_->Url("/index.html"), headers, &response, &error)) << error;
  EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK") << response.body;
  return Find(EchoedHeaders(response), header);
}

bool QuovaraNginxTest::WaitForEchoed(const std::string& header, const std::string& value) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try carries Echoed's expectations, so an answer other than 200 fails the test even if
    // the value comes later.
    if (Echoed(header) == value) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int QuovaraNginxTest::CountMessages(const std::string& message) const {
  int n = 0;
  // Adds 1 for a message that is equal as a whole; a longer one that merely contains the text is
  // not counted.
  for (const std::string& m : sandbox_.LogMessages()) n += m == message;
  return n;
}

}  // namespace quovara::testing
