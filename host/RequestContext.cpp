// RequestContext: the host's side of one request (see RequestContext.h).
#include "host/RequestContext.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool IsPseudoHeader(std::string_view name) { return name.find(':') == std::string_view::npos; }

// True when `variable` is the server variable of `header`: "User-Agent" is
// "HTTP_USER_AGENT".
bool IsHttpVariableOf(std::string_view variable, std::string_view header) {
  if (variable.size() != header.size() + 5 || variable.substr(0, 5) != "HTTP_") return false;
  for (size_t i = 0; i < header.size(); ++i) {
    char c = header[i] == '-' ? '_' : header[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (variable[i + 5] != c) return false;
  }
  return true;
}

const std::string* Find(const HeaderList& headers, std::string_view key) {
  for (const auto& [header, value] : headers) {
    if (EqualNoCase(header, key)) return &value;
  }
  return nullptr;
}

// The value of the first call for `key` (names compared without their ":").
std::optional<std::string_view> FindFirst(const HeaderCalls& calls, std::string_view key) {
  for (const auto& [name, value] : calls) {
    if (EqualNoCase(HeaderKey(name), key)) return value;
  }
  return std::nullopt;
}

// The value of the last call for `key`: a later SetHeader of a name replaces an earlier one.
std::optional<std::string_view> FindLast(const HeaderCalls& calls, std::string_view key) {
  for (size_t i = calls.size(); i-- > 0;) {
    const auto [name, value] = calls[i];
    if (EqualNoCase(HeaderKey(name), key)) return value;
  }
  return std::nullopt;
}

}  // namespace

RequestContext::RequestContext(const FilterRequest& request) : request_(&request) { Attach(); }

RequestContext::RequestContext(FilterRequest&& request)
    : owned_(std::move(request)), request_(&*owned_) {
  Attach();
}

void RequestContext::Attach() {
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

BOOL RequestContext::CopyOut(std::string_view value, LPVOID buffer, LPDWORD size) {
  const size_t needed = value.size() + 1;
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<DWORD>(needed);
    errno = ERANGE;
    return FALSE;
  }
  std::memcpy(buffer, value.data(), value.size());
  static_cast<char*>(buffer)[value.size()] = '\0';
  *size = static_cast<DWORD>(needed);
  return TRUE;
}

void HeaderCalls::Add(std::string_view name, std::string_view value) {
  if (spans_.empty()) {
    // A geolocation filter sets about twenty headers; spare it the regrowth.
    spans_.reserve(24);
    text_.reserve(1024);
  }
  const auto at = static_cast<uint32_t>(text_.size());
  text_.append(name).append(value);
  spans_.push_back({at, static_cast<uint32_t>(name.size()),
                    static_cast<uint32_t>(at + name.size()), static_cast<uint32_t>(value.size())});
}

HeaderCalls::value_type HeaderCalls::operator[](size_t index) const {
  const Span& span = spans_[index];
  const std::string_view text(text_);
  return {text.substr(span.name, span.nameSize), text.substr(span.value, span.valueSize)};
}

HeaderList HeaderCalls::List() const {
  HeaderList list;
  list.reserve(size());
  for (const auto& [name, value] : *this) list.emplace_back(name, value);
  return list;
}

FilterRequest RequestContext::Request() const {
  FilterRequest request = *request_;
  request.url = Url();
  auto& headers = request.headers;
  for (const auto& [name, value] : outcome_.headersSet) {
    if (IsPseudoHeader(name)) continue;
    const std::string_view key = HeaderKey(name);
    auto found = headers.begin();
    while (found != headers.end() && !EqualNoCase(found->first, key)) ++found;
    if (found == headers.end()) {
      if (!value.empty()) headers.emplace_back(key, value);
    } else if (value.empty()) {
      headers.erase(found);  // an empty value removes the header
    } else {
      found->second = value;
    }
  }
  for (const auto& [name, value] : outcome_.headersAdded) headers.emplace_back(HeaderKey(name), value);
  return request;
}

std::optional<std::string_view> RequestContext::Header(std::string_view key) const {
  if (const auto set = FindLast(outcome_.headersSet, key)) {
    if (set->empty()) return std::nullopt;  // deleted
    return set;
  }
  if (const std::string* original = Find(request_->headers, key)) return *original;
  return FindFirst(outcome_.headersAdded, key);
}

std::optional<std::string_view> RequestContext::HttpVariable(std::string_view name) const {
  for (const auto& [header, value] : request_->headers) {
    if (IsHttpVariableOf(name, header)) return Header(header);
  }
  for (const HeaderCalls* calls : {&outcome_.headersSet, &outcome_.headersAdded}) {
    for (const auto& [header, value] : *calls) {
      if (IsHttpVariableOf(name, HeaderKey(header))) return Header(HeaderKey(header));
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> RequestContext::ServerVariable(std::string_view name) const {
  auto view = [](const std::optional<std::string>& value) -> std::optional<std::string_view> {
    if (!value) return std::nullopt;
    return std::string_view(*value);
  };
  if (name == "REMOTE_ADDR") return view(request_->remoteAddr);
  if (name == "SERVER_NAME") return view(request_->serverName);
  if (name == "SCRIPT_NAME") return view(request_->scriptName);
  if (name == "QUERY_STRING") return view(request_->queryString);
  if (name == "REQUEST_METHOD") return std::string_view(request_->method);
  if (name == "URL") return std::string_view(Url()).substr(0, Url().find('?'));
  return HttpVariable(name);
}

BOOL WINAPI RequestContext::GetServerVariable(HTTP_FILTER_CONTEXT* pfc, LPSTR name,
                                              LPVOID buffer, LPDWORD size) {
  RequestContext* self = From(pfc);
  if (self == nullptr || name == nullptr || size == nullptr) {
    errno = EINVAL;
    return FALSE;
  }
  const std::optional<std::string_view> value = self->ServerVariable(name);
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
  std::optional<std::string_view> value;
  if (IsPseudoHeader(name)) {
    if (EqualNoCase(name, "url")) value = self->Url();
    if (EqualNoCase(name, "method")) value = self->request_->method;
    if (EqualNoCase(name, "version")) value = "HTTP/1.1";
  } else {
    value = self->Header(HeaderKey(name));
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
  // Reads take the last call for a name (Header, Request).
  self->outcome_.headersSet.Add(name, value);
  if (IsPseudoHeader(name) && EqualNoCase(name, "url")) self->url_ = value;
  return TRUE;
}

BOOL WINAPI RequestContext::AddHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPSTR value) {
  RequestContext* self = From(pfc);
  if (self == nullptr || name == nullptr || value == nullptr || IsPseudoHeader(name)) {
    errno = EINVAL;
    return FALSE;
  }
  self->outcome_.headersAdded.Add(name, value);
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
