// RequestContext: the host's side of one request (see RequestContext.h).
#include "host/RequestContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quovara {

namespace {

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

// "Host:" and "host" name the same header; pseudo-headers ("url") have no colon.
std::string_view HeaderKey(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return name;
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
  // A geolocation filter sets about twenty headers; spare it the regrowth.
  outcome_.headersSet.reserve(24);
  request_.headers.reserve(request_.headers.size() + 24);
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
  const std::string_view key = HeaderKey(name);
  for (const auto& [header, value] : request_.headers) {
    if (EqualNoCase(header, key)) return value;
  }
  return std::nullopt;
}

void RequestContext::ReplaceHeader(const std::string& name, const std::string& value) {
  const std::string_view key = HeaderKey(name);
  auto& headers = request_.headers;
  auto found = std::find_if(headers.begin(), headers.end(),
                            [&](const auto& h) { return EqualNoCase(h.first, key); });
  if (found == headers.end()) {
    if (!value.empty()) headers.emplace_back(key, value);
    return;
  }
  // IIS replaces the first occurrence in place; an empty value removes the header.
  if (value.empty()) {
    headers.erase(found);
  } else {
    found->second = value;
  }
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
    if (EqualNoCase(name, "url")) value = self->request_.url;
    if (EqualNoCase(name, "method")) value = self->request_.method;
    if (EqualNoCase(name, "version")) value = std::string("HTTP/1.1");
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
    if (EqualNoCase(name, "url")) self->request_.url = value;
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
  self->request_.headers.emplace_back(HeaderKey(name), value);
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
