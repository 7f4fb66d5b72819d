// CurlClient: HTTP requests of the end-to-end tests, made by the real curl program.
//
// Requests to several URLs in one call go over one connection when the server keeps
// it open; each response records how many new connections curl had to open for it.
// Stateless; any thread may call.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quovara::testing {

struct HttpResponse {
  std::string statusLine;  // "HTTP/1.1 302 Redirect", without the line end
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int newConnections = -1;  // 0: the request reused the previous one's connection

  // The value of the first header of that name (without case), or "" when absent.
  std::string Header(const std::string& name) const;
  // How many headers of that name the response holds.
  int Count(const std::string& name) const;
};

class CurlClient {
 public:
  // GETs each URL in turn with the extra request headers ("Name: value") given, and
  // curl's options given in front ("--http2-prior-knowledge"); false with the curl
  // output in *error when curl fails.
  static bool Get(const std::vector<std::string>& urls, const std::vector<std::string>& headers,
                  std::vector<HttpResponse>* responses, std::string* error,
                  const std::vector<std::string>& options = {});
  // One URL.
  static bool Get(const std::string& url, const std::vector<std::string>& headers,
                  HttpResponse* response, std::string* error);
  // Runs curl with these arguments; returns its exit code and output.
  static int Run(const std::vector<std::string>& args, std::string* output);
};

// The upstream's echo of one request: its request headers in order, as JSON pairs.
std::vector<std::pair<std::string, std::string>> EchoedHeaders(const HttpResponse& response);

// The value of the first pair of that name (without case), or "" when absent.
std::string Find(const std::vector<std::pair<std::string, std::string>>& pairs,
                 const std::string& name);
// How many pairs have that name (without case).
int Count(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name);

}  // namespace quovara::testing
