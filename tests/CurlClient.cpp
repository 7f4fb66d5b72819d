// CurlClient: runs curl -i with a marker after each response and splits its output.
#include "tests/CurlClient.h"

#include <nlohmann/json.hpp>

#include "platform/AsciiText.h"
#include "tests/ChildProcess.h"

namespace quovara::testing {
namespace {

// Get puts this before the count of new connections and "]]" and a line break after it, so a reply
// with body "ok" ends as "ok\n[[quovara-connects:1]]\n". The leading line break belongs to the
// marker, not to the body. A body must not contain this text, since Get cuts the output there.
const char kMarker[] = "\n[[quovara-connects:";

// Takes the text of one response without its marker. The first blank line ends the head; what
// follows is the body, kept byte for byte.
bool ParseResponse(const std::string& text, HttpResponse* r) {
  size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string head = text.substr(0, end);
  r->body = text.substr(end + 4);
  size_t pos = 0;
  bool first = true;
  while (pos <= head.size()) {
    size_t eol = head.find("\r\n", pos);
    std::string line = head.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    if (first) {
      r->statusLine = line;
      first = false;
    } else if (size_t colon = line.find(':'); colon != std::string::npos) {
      size_t v = line.find_first_not_of(' ', colon + 1);
      r->headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
    }
    // The cut above took away the last header's line end, so the loop leaves here.
    if (eol == std::string::npos) break;
    pos = eol + 2;
  }
  return true;
}

}  // namespace

std::string Find(const std::vector<std::pair<std::string, std::string>>& pairs,
                 const std::string& name) {
  for (const auto& [n, v] : pairs) {
    if (ascii::EqualNoCase(n, name)) return v;
  }
  // An absent name and an empty value look alike here; Count tells them apart.
  return "";
}

int Count(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
  int count = 0;
  for (const auto& pair : pairs) count += ascii::EqualNoCase(pair.first, name);
  return count;
}

std::string HttpResponse::Header(const std::string& name) const { return Find(headers, name); }

// The qualifier is needed: inside the class, plain Count finds this member and hides the free
// function.
int HttpResponse::Count(const std::string& name) const { return testing::Count(headers, name); }

int CurlClient::Run(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv = {"/usr/bin/curl", "--silent", "--show-error", "--noproxy", "*",
                                   "--max-time",    "20"};
  // The caller's arguments come last, so that a repeated option such as --max-time replaces the
  // default.
  argv.insert(argv.end(), args.begin(), args.end());
  return ChildProcess::Run(argv, {}, output);
}

bool CurlClient::Get(const std::vector<std::string>& urls, const std::vector<std::string>& headers,
                     std::vector<HttpResponse>* responses, std::string* error,
                     const std::vector<std::string>& options) {
  std::vector<std::string> args = options;
  args.insert(args.end(),
              {"--include", "--write-out", std::string(kMarker) + "%{num_connects}]]\n"});
  for (const std::string& h : headers) args.insert(args.end(), {"--header", h});
  args.insert(args.end(), urls.begin(), urls.end());
  std::string output;
  int code = Run(args, &output);
  if (code != 0) {
    *error = "curl exited with " + std::to_string(code) + ": " + output;
    return false;
  }
  // When curl fails, the caller's list keeps its old content; a failure further down leaves it
  // cleared or partly filled.
  responses->clear();
  size_t pos = 0;
  while (true) {
    size_t mark = output.find(kMarker, pos);
    if (mark == std::string::npos) break;
    HttpResponse r;
    // With several URLs curl's exit code is that of the last one, so an earlier request that got
    // no reply shows up here, as text without a blank line.
    if (!ParseResponse(output.substr(pos, mark - pos), &r)) {
      *error = "unreadable response: " + output;
      return false;
    }
    // sizeof counts the terminating zero as well: 21 - 1 = 20 characters to skip.
    size_t numStart = mark + sizeof(kMarker) - 1;
    r.newConnections = std::stoi(output.substr(numStart));
    responses->push_back(std::move(r));
    pos = output.find('\n', numStart) + 1;
  }
  if (responses->size() != urls.size()) {
    *error = "expected " + std::to_string(urls.size()) + " responses: " + output;
    return false;
  }
  return true;
}

bool CurlClient::Get(const std::string& url, const std::vector<std::string>& headers,
                     HttpResponse* response, std::string* error) {
  std::vector<HttpResponse> responses;
  // Success means as many responses as URLs, here one, so front() exists.
  if (!Get(std::vector<std::string>{url}, headers, &responses, error)) return false;
  *response = std::move(responses.front());
  return true;
}

std::vector<std::pair<std::string, std::string>> EchoedHeaders(const HttpResponse& response) {
  std::vector<std::pair<std::string, std::string>> headers;
  // With exceptions off, a body that is not JSON gives a discarded value, which is no object and
  // so leads to an empty list.
  nlohmann::json echo = nlohmann::json::parse(response.body, nullptr, false);
  if (!echo.is_object() || !echo.contains("headers")) return headers;
  // The pairs are arrays, as in [["Host","a"],["Accept","b"]], which keeps order and repeated
  // names.
  for (const auto& pair : echo["headers"]) {
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

}  // namespace quovara::testing
