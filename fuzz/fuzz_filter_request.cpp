// Fuzz target: QuovaraFilter.so's request pipeline through the in-process host, loaded
// once with the sample database, every country redirected and the step-by-step trace on.
// Whatever the request, the filter answers without a sanitizer finding, every header it
// sets is a short value without a control character, and a redirect it answers with is
// one header block with no line break from outside.
//
// Input: lines of the client address, URL, script name, query string and host, then one
// "Name: value" request header per line. A line of the single byte 0x01 leaves its value
// unset.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "filter/testing/FilterSandbox.h"
#include "fuzz/FuzzInput.h"
#include "host/FilterHost.h"

namespace quovara::fuzz {
namespace {

testing::FilterSandbox* sandbox = nullptr;
FilterHost* host = nullptr;

std::optional<std::string> Field(ByteReader& in) {
  const std::string_view line = in.Until('\n');
  if (line == "\x01") return std::nullopt;
  return std::string(line);
}

bool HasControl(std::string_view text) {
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
  }
  return false;
}

void Check(ByteReader& in) {
  FilterRequest request;
  request.remoteAddr = Field(in);
  request.url = Field(in).value_or("/");
  request.scriptName = Field(in);
  request.queryString = Field(in);
  request.serverName = Field(in);
  while (!in.AtEnd()) {
    const std::string_view line = in.Until('\n');
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.push_back(
        {std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
  }
  const FilterOutcome outcome = host->Run(request);
  for (const auto& [name, value] : outcome.headersSet) {
    if (HasControl(value)) Fail("a header value holds a control character");
    if (value.size() >= 1024) Fail("a header value is too long");
  }
  if (outcome.response) {
    const std::string& block = outcome.response->headers;
    if (block.size() < 4 || block.find_first_of("\r\n") != block.size() - 4)
      Fail("a response header block holds a line break from outside");
  }
}

}  // namespace
}  // namespace quovara::fuzz

namespace quovara::fuzz {
namespace {

// At exit: the filter unloaded, the sandbox's folder removed.
void CleanUp() {
  delete host;
  host = nullptr;
  delete sandbox;
  sandbox = nullptr;
}

}  // namespace
}  // namespace quovara::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace quovara;
  using namespace quovara::fuzz;
  sandbox = new testing::FilterSandbox();
  testing::FilterConfig config;
  config.ipdb = sandbox->WriteSampleDatabase();
  // The log goes nowhere: the trace of every request is written, and never grows.
  config.logging = sandbox->LogFolder();
  std::filesystem::create_symlink("/dev/null", sandbox->LogFile());
  config.logInfo = "true";
  config.redirection = "1";
  config.country = {{"us@*", "http://us.example/"},
                    {"gb@example.com/index.html", "http://gb.example/"},
                    {"de@*/*", "http://de.example/"}};
  config.domain = {{"example.com", "example.com"}, {"all", ""}};
  config.mimeType = {{"page", ".html"}, {"asp", ".asp"}, {"any", ""}};
  if (!sandbox->Configure(config)) Fail("cannot configure the sandbox");
  host = new FilterHost();
  std::string error;
  if (!host->Load(testing::FilterSandbox::FilterLibrary(), &error)) Fail(error.c_str());
  if (!host->GetFilterVersion().ok) Fail("GetFilterVersion failed");
  std::atexit(CleanUp);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quovara::fuzz::ByteReader in(data, size);
  quovara::fuzz::Check(in);
  return 0;
}
