// RequestContext: the host's side of one request (see RequestContext.h).
#include "host/RequestContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quovara {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// "Host:" and "host" name the same header; pseudo-headers ("url") have no colon.
std::string HeaderKey(const std::string& name) {
  std::string key = name;
  if (!key.empty() && key.back() == ':') key.pop_back();
  return Lower(key);
}

bool IsPseudoHeader(const char* name) {
  return std::strchr(name, ':') == nullptr;
}

// "User-Agent" becomes the server variable "HTTP_USER_AGENT".
std::string HttpVariableName(const std::string& header) {
  std::string name = "HTTP_";
  for (char c : header) {
    char u = c == '-' ? '_' : c;
    name += static_cast<char>(u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u);
  }
  return name;
}

}  // namespace

RequestContext::RequestContext(FilterRequest request) : request_(std::move(request)) {
  context_.cb = sizeof(context_);
  context_.Revision = HTTP_FILTER_REVISION;
  context_.ServerContext = this;
  context_.GetServerVariable = &RequestContext::GetServerVariable;
  context_.AddResponseHeaders = &RequestContext::AddResponseHeaders;
  context_.WriteClient = &RequestContext::WriteClient;
  context_.AllocMem = &RequestContext::AllocMem;
  context_.ServerSupportFunction = &RequestContext::ServerSupportFunction;
  preproc_.GetHeader = &RequestContext::GetHeader;
  preproc_.SetHeader = &RequestContext::SetHeader;
  preproc_.AddHeader = &RequestContext::AddHeader;
}

RequestContext::~RequestContext() {
  for (void* block : allocations_) std::free(block);
}

RequestContext* RequestContext::From(HTTP_FILTER_CONTEXT* pfc) {
  return pfc == nullptr ? nullptr : static_cast<RequestContext*>(pfc->ServerContext);
}

BOOL RequestContext::CopyOut(const std::string& value, LPVOID buffer, LPDWORD size) {
  const size_t needed = value.size() + 1;
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<DWORD>(needed);
    errno = ERANGE;
    return FALSE;
  }
  std::memcpy(buffer, value.c_str(), needed);
  *size = static_cast<DWORD>(needed);
  return TRUE;
}

std::optional<std::string> RequestContext::ServerVariable(const std::string& name) const {
  if (name == "REMOTE_ADDR") return request_.remoteAddr;
  if (name == "SERVER_NAME") return request_.serverName;
  if (name == "SCRIPT_NAME") return request_.scriptName;
  if (name == "QUERY_STRING") return request_.queryString;
  if (name == "REQUEST_METHOD") return request_.method;
  if (name == "URL") return request_.url.substr(0, request_.url.find('?'));
  for (const auto& [header, value] : request_.headers) {
    if (HttpVariableName(header) == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string> RequestContext::Header(const std::string& name) const {
  const std::string key = HeaderKey(name);
  for (const auto& [header, value] : request_.headers) {
    if (Lower(header) == key) return value;
  }
  return std::nullopt;
}

void RequestContext::ReplaceHeader(const std::string& name, const std::string& value) {
  const std::string key = HeaderKey(name);
  auto& headers = request_.headers;
  headers.erase(std::remove_if(headers.begin(), headers.end(),
                               [&](const auto& h) { return Lower(h.first) == key; }),
                headers.end());
  if (!value.empty()) headers.emplace_back(name.substr(0, name.find(':')), value);
}

BOOL WINAPI RequestContext::GetServerVariable(HTTP_FILTER_CONTEXT* pfc, LPSTR name,
                                              LPVOID buffer, LPDWORD size) {
  RequestContext* self = From(pfc);
  if (self == nullptr || name == nullptr || size == nullptr) {
    errno = EINVAL;
    return FALSE;
  }
  std::optional<std::string> value = self->ServerVariable(name);
  if (!value) {
    errno = ENOENT;
    return FALSE;
  }
  return CopyOut(*value, buffer, size);
}

BOOL WINAPI RequestContext::AddResponseHeaders(HTTP_FILTER_CONTEXT* pfc, LPSTR headers,
                                               DWORD /*reserved*/) {
  RequestContext* self = From(pfc);
  if (self == nullptr || headers == nullptr) {
    errno = EINVAL;
    return FALSE;
  }
  self->outcome_.responseHeaders += headers;
  return TRUE;
}

BOOL WINAPI RequestContext::WriteClient(HTTP_FILTER_CONTEXT* pfc, LPVOID buffer, LPDWORD bytes,
                                        DWORD /*reserved*/) {
  RequestContext* self = From(pfc);
  if (self == nullptr || bytes == nullptr || (buffer == nullptr && *bytes != 0)) {
    errno = EINVAL;
    return FALSE;
  }
  self->outcome_.written.append(static_cast<const char*>(buffer), *bytes);
  return TRUE;
}

VOID* WINAPI RequestContext::AllocMem(HTTP_FILTER_CONTEXT* pfc, DWORD size, DWORD /*reserved*/) {
  RequestContext* self = From(pfc);
  if (self == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  void* block = std::calloc(1, size == 0 ? 1 : size);
  if (block != nullptr) self->allocations_.push_back(block);
  return block;
}

BOOL WINAPI RequestContext::ServerSupportFunction(HTTP_FILTER_CONTEXT* pfc,
                                                  enum SF_REQ_TYPE request, PVOID data,
                                                  ULONG_PTR ul1, ULONG_PTR /*ul2*/) {
  RequestContext* self = From(pfc);
  if (self == nullptr || request != SF_REQ_SEND_RESPONSE_HEADER) {
    errno = EINVAL;
    return FALSE;
  }
  FilterResponse response;
  // IIS sends "200 OK" when no status text is given.
  response.status = data != nullptr ? static_cast<const char*>(data) : "200 OK";
  if (ul1 != 0) response.headers = reinterpret_cast<const char*>(ul1);
  self->outcome_.response = std::move(response);
  return TRUE;
}

BOOL WINAPI RequestContext::GetHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPVOID buffer,
                                      LPDWORD size) {
  RequestContext* self = From(pfc);
  if (self == nullptr || name == nullptr || size == nullptr) {
    errno = EINVAL;
    return FALSE;
  }
  std::optional<std::string> value;
  if (IsPseudoHeader(name)) {
    const std::string key = Lower(name);
    if (key == "url") value = self->request_.url;
    if (key == "method") value = self->request_.method;
    if (key == "version") value = std::string("HTTP/1.1");
  } else {
    value = self->Header(name);
  }
  if (!value) {
    errno = ENOENT;
    return FALSE;
  }
  return CopyOut(*value, buffer, size);
}

BOOL WINAPI RequestContext::SetHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPSTR value) {
  RequestContext* self = From(pfc);
  if (self == nullptr || name == nullptr || value == nullptr) {
    errno = EINVAL;
    return FALSE;
  }
  self->outcome_.headersSet.emplace_back(name, value);
  if (IsPseudoHeader(name)) {
    if (Lower(name) == "url") self->request_.url = value;
  } else {
    self->ReplaceHeader(name, value);
  }
  return TRUE;
}

BOOL WINAPI RequestContext::AddHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPSTR value) {
  RequestContext* self = From(pfc);
  if (self == nullptr || name == nullptr || value == nullptr || IsPseudoHeader(name)) {
    errno = EINVAL;
    return FALSE;
  }
  self->outcome_.headersAdded.emplace_back(name, value);
  std::string plain = name;
  plain.pop_back();
  self->request_.headers.emplace_back(plain.substr(0, plain.find(':')), value);
  return TRUE;
}

std::string FilterStatusName(DWORD status) {
  switch (status) {
    case SF_STATUS_REQ_FINISHED: return "SF_STATUS_REQ_FINISHED";
    case SF_STATUS_REQ_FINISHED_KEEP_CONN: return "SF_STATUS_REQ_FINISHED_KEEP_CONN";
    case SF_STATUS_REQ_NEXT_NOTIFICATION: return "SF_STATUS_REQ_NEXT_NOTIFICATION";
    case SF_STATUS_REQ_HANDLED_NOTIFICATION: return "SF_STATUS_REQ_HANDLED_NOTIFICATION";
    case SF_STATUS_REQ_ERROR: return "SF_STATUS_REQ_ERROR";
    case SF_STATUS_REQ_READ_NEXT: return "SF_STATUS_REQ_READ_NEXT";
    default: break;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

}  // namespace quovara
