// RequestContext: one request as the in-process host hands it to an ISAPI filter, the
// filter context and preprocessed-headers record that carry the host's callbacks, and
// the record of what the filter did (headers set, response sent, status returned).
//
// Owned by whoever runs the request (FilterHost::Run, or a test driving the callbacks
// directly). One object serves one request on one thread at a time; different objects
// are independent, so any number of requests may run at once on different threads.
//
// The callbacks follow IIS's buffer rules: a value that does not fit the caller's size
// fails with the size needed (terminator included) stored in the size argument, and
// nothing is written to the buffer. Failures also set errno: ERANGE for a buffer that is
// too small, ENOENT for a variable or header that does not exist, EINVAL for a missing
// argument.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filter/httpfilt.h"

namespace quovara {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What a client sent, and the server variables the host reports for it. An absent
// value (std::nullopt) makes the corresponding read fail; an empty one reads as "".
struct FilterRequest {
  std::string method = "GET";
  std::string url = "/";  // the request URL with its query, as "url" reports it
  HeaderList headers;     // request headers in order, names without the ":"
  std::optional<std::string> remoteAddr;
  std::optional<std::string> serverName;
  std::optional<std::string> scriptName;
  std::optional<std::string> queryString;
};

// A response the filter sent with SF_REQ_SEND_RESPONSE_HEADER.
struct FilterResponse {
  std::string status;   // status text, such as "302 Redirect"
  std::string headers;  // the header block as given
};

// What the filter did to one request.
struct FilterOutcome {
  DWORD status = 0;                        // what HttpFilterProc returned
  HeaderList headersSet;                   // SetHeader calls in order, names as given
  HeaderList headersAdded;                 // AddHeader calls in order
  std::optional<FilterResponse> response;  // the last response sent, if any
  std::string responseHeaders;             // AddResponseHeaders texts, joined
  std::string written;                     // WriteClient bytes, joined
};

class RequestContext {
 public:
  explicit RequestContext(FilterRequest request);
  ~RequestContext();
  RequestContext(const RequestContext&) = delete;
  RequestContext& operator=(const RequestContext&) = delete;

  // The filter context to pass to HttpFilterProc; its callbacks act on this object.
  HTTP_FILTER_CONTEXT* Context() { return &context_; }
  // The record to pass with SF_NOTIFY_PREPROC_HEADERS.
  HTTP_FILTER_PREPROC_HEADERS* PreprocHeaders() { return &preproc_; }
  // What the filter has done so far.
  FilterOutcome& Outcome() { return outcome_; }
  // The request as the filter now sees it (SetHeader changes its headers).
  const FilterRequest& Request() const { return request_; }

 private:
  static RequestContext* From(HTTP_FILTER_CONTEXT* pfc);
  static BOOL CopyOut(const std::string& value, LPVOID buffer, LPDWORD size);

  static BOOL WINAPI GetServerVariable(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPVOID buffer,
                                       LPDWORD size);
  static BOOL WINAPI AddResponseHeaders(HTTP_FILTER_CONTEXT* pfc, LPSTR headers,
                                        DWORD reserved);
  static BOOL WINAPI WriteClient(HTTP_FILTER_CONTEXT* pfc, LPVOID buffer, LPDWORD bytes,
                                 DWORD reserved);
  static VOID* WINAPI AllocMem(HTTP_FILTER_CONTEXT* pfc, DWORD size, DWORD reserved);
  static BOOL WINAPI ServerSupportFunction(HTTP_FILTER_CONTEXT* pfc, enum SF_REQ_TYPE request,
                                           PVOID data, ULONG_PTR ul1, ULONG_PTR ul2);
  static BOOL WINAPI GetHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPVOID buffer,
                               LPDWORD size);
  static BOOL WINAPI SetHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPSTR value);
  static BOOL WINAPI AddHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPSTR value);

  std::optional<std::string> ServerVariable(const std::string& name) const;
  std::optional<std::string> Header(const std::string& name) const;
  void ReplaceHeader(const std::string& name, const std::string& value);

  FilterRequest request_;
  FilterOutcome outcome_;
  std::vector<void*> allocations_;
  HTTP_FILTER_CONTEXT context_{};
  HTTP_FILTER_PREPROC_HEADERS preproc_{};
};

// The name of a filter status, such as "SF_STATUS_REQ_HANDLED_NOTIFICATION"; a value
// that is no status gives its number as "0x%08X".
std::string FilterStatusName(DWORD status);

}  // namespace quovara
