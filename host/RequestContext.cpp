// RequestContext: the host's side of one request (see RequestContext.h).
#include "host/RequestContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/HeaderRules.h"
#include "platform/AsciiText.h"

namespace quovara {

namespace {

using ascii::EqualNoCase;

// A hash of a name without case, of its length and three of its bytes: the names a
// filter sets share their start ("X-Country-") and differ in length or end.
uint32_t KeyHash(std::string_view key) {
  const size_t n = key.size();
  // An empty name has no last byte to read.
  if (n == 0) return 0;
  auto at = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(ascii::ToLower(key[i])));
  };
  // Equal hashes do not prove equal names: "cat" and "bat" agree in length, last, middle and last
  // but one byte, so callers compare the names as well. A one-byte name uses its only byte three
  // times.
  return static_cast<uint32_t>(n) * 0x9E3779B1u ^ at(n - 1) * 0x85EBCA77u ^
         at(n / 2) * 0xC2B2AE3Du ^ at(n > 1 ? n - 2 : 0) * 0x27D4EB2Fu;
}

// The bit of hashBits_ for a hash.
uint64_t HashBit(uint32_t hash) { return uint64_t{1} << ((hash * 0x9E3779B1u) >> 26); }

// The name of a recorded call without its ":".
std::string_view CallKey(std::string_view name) {
  // Recorded names keep the ":" the filter gave, while request names and lookup keys have none; it
  // is cut here so that the two compare equal.
  return name.substr(0, quovara_header_lookup_length(name.data(), name.size()));
}

}  // namespace

// Keeps only a pointer to the caller's request.
RequestContext::RequestContext(const FilterRequest& request) : request_(&request) { Attach(); }

// owned_ is declared before request_, so it already holds the moved request when its address is
// taken. Swapping the two members would break this.
RequestContext::RequestContext(FilterRequest&& request)
    : owned_(std::move(request)), request_(&*owned_) {
  Attach();
}

// Fills in the two records a filter receives. They carry this object's address, so the object must
// stay where it is while a filter uses them, which is why copying is deleted. Fields not set here
// keep the zero of their member initialisers.
void RequestContext::Attach() {
#ifdef _WIN32
  context_.cbSize = sizeof(context_);  // the SDK's name for the field
#else
  context_.cb = sizeof(context_);
#endif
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
  // Blocks from AllocMem live exactly as long as the context, so a filter must neither free them
  // nor use them after the request.
  for (void* block : allocations_) std::free(block);
}

// The callbacks are static functions with a C signature; this takes them back to the object Attach
// stored in ServerContext.
RequestContext* RequestContext::From(HTTP_FILTER_CONTEXT* pfc) {
  return pfc == nullptr ? nullptr : static_cast<RequestContext*>(pfc->ServerContext);
}

BOOL RequestContext::CopyOut(std::string_view value, LPVOID buffer, LPDWORD size) {
  const size_t needed = value.size() + 1;
  // A null buffer is a way to ask for the size: "US" reports 3, its two bytes and the terminator.
  // The size is reported on success as well.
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

size_t HeaderCalls::Add(std::string_view name, std::string_view value) {
  if (spans_.empty()) {
    // A geolocation filter sets about twenty headers; spare it the regrowth.
    spans_.reserve(24);
    text_.reserve(1024);
  }
  // Positions are offsets, not pointers, so they survive regrowth of the text and a move of the
  // whole outcome. A first call ("X-A:", "US") gives the span {0, 4, 4, 2}, and the next call
  // starts at 6.
  const auto at = static_cast<uint32_t>(text_.size());
  text_.append(name).append(value);
  spans_.push_back({at, static_cast<uint32_t>(name.size()), static_cast<uint32_t>(at + name.size()),
                    static_cast<uint32_t>(value.size())});
  return spans_.size() - 1;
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

// Until the first change, reads go straight to the request's list, and a filter that only reads
// pays nothing for the entries. From here on headers_ is the list that counts, and it refers to
// the request's strings without copying them.
void RequestContext::Materialize() {
  if (changed_) return;
  changed_ = true;
  // A geolocation filter sets about twenty headers; spare the list the regrowth.
  headers_.reserve(request_->headers.size() + 24);
  for (size_t i = 0; i < request_->headers.size(); ++i) {
    const Entry entry = MakeEntry(Store::kRequest, i, KeyHash(request_->headers[i].first));
    // HashBit picks one of 64 bits from the top six bits of a 32-bit product. Each name in
    // headers_ must have its bit set, or lookups would miss it.
    hashBits_ |= HashBit(entry.hash);
    headers_.push_back(entry);
  }
}

// A new entry takes name and value from the same place; only Replace later points the value
// elsewhere. Entries hold indexes, so they stay valid when the recorded calls grow.
RequestContext::Entry RequestContext::MakeEntry(Store from, size_t index, uint32_t hash) const {
  const auto at = static_cast<uint32_t>(index);
  return {from, from, at, at, hash};
}

std::string_view RequestContext::EntryName(const Entry& entry) const {
  switch (entry.nameFrom) {
    case Store::kRequest:
      return request_->headers[entry.name].first;
    case Store::kSet:
      return CallKey(outcome_.headersSet[entry.name].first);
    case Store::kAdded:
      break;
  }
  return CallKey(outcome_.headersAdded[entry.name].first);
}

// Chosen by valueFrom, not nameFrom: a replaced header has the client's name and a SetHeader
// value.
std::string_view RequestContext::EntryValue(const Entry& entry) const {
  switch (entry.valueFrom) {
    case Store::kRequest:
      return request_->headers[entry.value].second;
    case Store::kSet:
      return outcome_.headersSet[entry.value].second;
    case Store::kAdded:
      break;
  }
  return outcome_.headersAdded[entry.value].second;
}

FilterRequest RequestContext::Request() const {
  FilterRequest request = *request_;
  // With no change made, the copy already has the right headers.
  if (!changed_) return request;
  request.headers.clear();
  request.headers.reserve(headers_.size());
  for (const Entry& entry : headers_) {
    request.headers.emplace_back(EntryName(entry), EntryValue(entry));
  }
  return request;
}

template <typename Each>
void RequestContext::ForEachNamed(std::string_view key, Each each) const {
  // The request's own list has no hashes, so its names are compared directly.
  if (!changed_) {
    for (const auto& [name, value] : request_->headers) {
      if (EqualNoCase(name, key)) each(std::string_view(value));
    }
    return;
  }
  const uint32_t hash = KeyHash(key);
  // A clear bit proves that the name is absent. A set bit proves nothing, as names share bits and
  // removing a header does not clear its bit.
  if ((hashBits_ & HashBit(hash)) == 0) return;
  for (const Entry& entry : headers_) {
    // The cheap hash test comes first, and the name comparison then rules out names that merely
    // share the hash.
    if (entry.hash == hash && EqualNoCase(EntryName(entry), key)) each(EntryValue(entry));
  }
}

// A single value is returned as a view of where it is stored, without a copy. Repeats are built in
// joined_, so such a view lasts only until the next call that joins.
std::optional<std::string_view> RequestContext::Header(std::string_view key) {
  std::optional<std::string_view> first;
  size_t count = 0;
  ForEachNamed(key, [&](std::string_view value) {
    if (count++ == 0) {
      first = value;
      return;
    }
    // count is 2 at the second value, when the first one starts the text afresh; later values are
    // only appended. "a", "b" and "c" give "a, b, c".
    if (count == 2) joined_.assign(*first);
    joined_.append(", ").append(value);
  });
  if (count > 1) return std::string_view(joined_);
  return first;
}

BOOL RequestContext::CopyAllRaw(LPVOID buffer, LPDWORD size) const {
  // Written straight into the caller's buffer: a filter may read it on every request.
  auto each = [this](auto add) {
    if (!changed_) {
      for (const auto& [name, value] : request_->headers) add(name, value);
    } else {
      for (const Entry& entry : headers_) add(EntryName(entry), EntryValue(entry));
    }
  };
  // Starts at 1 for the terminator, so a request without headers still needs one byte and reads as
  // "".
  size_t needed = 1;
  each([&](std::string_view name, std::string_view value) {
    // The 4 are ": " and the line end. One header "Host" with the value "a" takes 4 + 1 + 4 = 9
    // bytes, 10 in all.
    needed += name.size() + value.size() + 4;
  });
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<DWORD>(needed);
    errno = ERANGE;
    return FALSE;
  }
  char* out = static_cast<char*>(buffer);
  // The second pass walks the same entries as the first, so it writes exactly the bytes counted
  // above. A change to the format here must be made in the count too.
  each([&](std::string_view name, std::string_view value) {
    out = std::copy(name.begin(), name.end(), out);
    *out++ = ':';
    *out++ = ' ';
    out = std::copy(value.begin(), value.end(), out);
    *out++ = '\r';
    *out++ = '\n';
  });
  *out = '\0';
  *size = static_cast<DWORD>(needed);
  return TRUE;
}

std::optional<std::string_view> RequestContext::ServerVariable(const char* name) {
  // Keeps an absent value apart from an empty one: the first makes the read fail, the second gives
  // "".
  auto view = [](const std::optional<std::string>& value) -> std::optional<std::string_view> {
    if (!value) return std::nullopt;
    return std::string_view(*value);
  };
  const std::string_view n(name);
  // The client's address stands for its name too, as in nginx (no reverse look-up).
  if (n == "REMOTE_ADDR" || n == "REMOTE_HOST") return view(request_->remoteAddr);
  if (n == "SERVER_NAME") return view(request_->serverName);
  if (n == "SCRIPT_NAME") return view(request_->scriptName);
  if (n == "QUERY_STRING") return view(request_->queryString);
  if (n == "REQUEST_METHOD") return std::string_view(request_->method);
  if (n == "SERVER_PROTOCOL") return std::string_view(request_->version);
  // Without a '?', find gives npos and the whole URL is returned; "/a?b=1" gives "/a".
  if (n == "URL") return std::string_view(request_->url).substr(0, request_->url.find('?'));
  // No request here comes over a secure port (fIsSecurePort is FALSE).
  if (n == "HTTPS") return std::string_view("off");
  if (n == "SERVER_PORT_SECURE") return std::string_view("0");
  // Read through Header, so a value the filter has set or removed is what it sees here.
  if (n == "CONTENT_LENGTH") return Header("Content-Length");
  if (n == "CONTENT_TYPE") return Header("Content-Type");
  size_t length = 0;
  const char* header = quovara_http_variable_header(name, &length);
  if (header == nullptr) return std::nullopt;  // REMOTE_PORT, LOCAL_ADDR: no connection here
  // HTTP_USER_AGENT becomes "USER-AGENT" and matches "User-Agent", as the comparison ignores case.
  // A header with an underscore in its own name is not found this way. The result does not point
  // into key, so key may go at return.
  std::string key(header, length);
  for (char& c : key) c = quovara_variable_header_char(c);
  return Header(key);
}

BOOL WINAPI RequestContext::GetServerVariable(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPVOID buffer,
                                              LPDWORD size) {
  RequestContext* self = From(pfc);
  if (self == nullptr || name == nullptr || size == nullptr) {
    errno = EINVAL;
    return FALSE;
  }
  // Handled apart from the other variables because it is written into the caller's buffer directly
  // instead of being returned as a view.
  if (std::strcmp(name, "ALL_RAW") == 0) return self->CopyAllRaw(buffer, size);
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
  // Texts are joined with nothing between them, so any line ends are the ones the filter supplied.
  self->outcome_.responseHeaders += headers;
  return TRUE;
}

BOOL WINAPI RequestContext::WriteClient(HTTP_FILTER_CONTEXT* pfc, LPVOID buffer, LPDWORD bytes,
                                        DWORD /*reserved*/) {
  RequestContext* self = From(pfc);
  // A null buffer is accepted only with a count of zero.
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
  // The block is zeroed. A size of 0 still asks for one byte, so that null means failure and not
  // an empty block.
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
  // Built afresh and stored whole, so a second response replaces both the status and the headers
  // of the first.
  FilterResponse response;
  // IIS sends "200 OK" when no status text is given.
  response.status = data != nullptr ? static_cast<const char*>(data) : "200 OK";
  // ul1 carries a pointer to the header text as an integer; 0 leaves the headers empty.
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
  // The pseudo-headers come from the request line and ignore SetHeader: setting "url:" creates an
  // ordinary header, which "url:" reads and "url" does not.
  switch (quovara_header_kind_of(name)) {
    case QUOVARA_HEADER_URL:
      value = self->request_->url;
      break;
    case QUOVARA_HEADER_METHOD:
      value = self->request_->method;
      break;
    case QUOVARA_HEADER_VERSION:
      value = self->request_->version;
      break;
    case QUOVARA_HEADER_FIELD: {
      const size_t length = quovara_header_lookup_length(name, std::strlen(name));
      // An empty name or a lone ":" leaves value unset and ends in ENOENT like a header that is
      // missing.
      if (length != 0) value = self->Header(std::string_view(name, length));
      break;
    }
  }
  if (!value) {
    errno = ENOENT;
    return FALSE;
  }
  return CopyOut(*value, buffer, size);
}

// The length and hash are stored only when the answer is false, so callers must not use them after
// a refusal.
bool RequestContext::Refused(const char* name, const char* value, size_t* nameLength,
                             uint32_t* hash) {
  if (name == nullptr || value == nullptr) return true;
  *nameLength = quovara_settable_name_length(name);
  if (*nameLength == 0 || quovara_value_length(value) == static_cast<size_t>(-1)) return true;
  *hash = KeyHash(std::string_view(name, *nameLength));
  return false;
}

void RequestContext::Replace(std::string_view key, uint32_t hash, size_t call, bool remove) {
  Materialize();
  const uint64_t bit = HashBit(hash);
  // The name cannot be in the list, so the walk is skipped: a removal has nothing to do and a new
  // header goes to the end.
  if ((hashBits_ & bit) == 0) {  // a name not there, as most a filter sets
    if (!remove) {
      hashBits_ |= bit;
      headers_.push_back(MakeEntry(Store::kSet, call, hash));
    }
    return;
  }
  bool replaced = false;
  auto kept = headers_.begin();
  // Compacts the list in place, with kept marking where the next surviving entry goes. With A, X:
  // 1, B, X: 2, setting "x:" to 9 leaves A, X: 9, B.
  for (auto entry = headers_.begin(); entry != headers_.end(); ++entry) {
    if (entry->hash == hash && EqualNoCase(EntryName(*entry), key)) {
      // Drops the entry by not advancing kept; repeats after the first match go this way, and on
      // removal every match does.
      if (remove || replaced) continue;
      entry->valueFrom = Store::kSet;  // keeps its place and the name as the client gave it
      entry->value = static_cast<uint32_t>(call);
      replaced = true;
    }
    // Entries are copied only once a gap has opened in front of them.
    if (kept != entry) *kept = *entry;
    ++kept;
  }
  headers_.erase(kept, headers_.end());
  // Reached without a match when another name had set the same bit; the header is then new after
  // all.
  if (!replaced && !remove) headers_.push_back(MakeEntry(Store::kSet, call, hash));
}

BOOL WINAPI RequestContext::SetHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPSTR value) {
  RequestContext* self = From(pfc);
  size_t length = 0;
  uint32_t hash = 0;
  if (self == nullptr || Refused(name, value, &length, &hash)) {
    errno = EINVAL;
    return FALSE;
  }
  // Recorded before Replace, which needs the call's index for the entry. A removal is recorded as
  // well, with its empty value.
  const size_t call = self->outcome_.headersSet.Add(name, value);
  self->Replace(std::string_view(name, length), hash, call, value[0] == '\0');
  return TRUE;
}

// Unlike SetHeader, an empty value here adds a header with an empty value and removes nothing.
BOOL WINAPI RequestContext::AddHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPSTR value) {
  RequestContext* self = From(pfc);
  size_t length = 0;
  uint32_t hash = 0;
  if (self == nullptr || Refused(name, value, &length, &hash)) {
    errno = EINVAL;
    return FALSE;
  }
  // Must come before the entry is added: it puts the request's own headers in the list first, so
  // that the new one follows them.
  self->Materialize();
  const size_t call = self->outcome_.headersAdded.Add(name, value);
  self->hashBits_ |= HashBit(hash);
  self->headers_.push_back(self->MakeEntry(Store::kAdded, call, hash));
  return TRUE;
}

std::string FilterStatusName(DWORD status) {
  switch (status) {
    case SF_STATUS_REQ_FINISHED:
      return "SF_STATUS_REQ_FINISHED";
    case SF_STATUS_REQ_FINISHED_KEEP_CONN:
      return "SF_STATUS_REQ_FINISHED_KEEP_CONN";
    case SF_STATUS_REQ_NEXT_NOTIFICATION:
      return "SF_STATUS_REQ_NEXT_NOTIFICATION";
    case SF_STATUS_REQ_HANDLED_NOTIFICATION:
      return "SF_STATUS_REQ_HANDLED_NOTIFICATION";
    case SF_STATUS_REQ_ERROR:
      return "SF_STATUS_REQ_ERROR";
    case SF_STATUS_REQ_READ_NEXT:
      return "SF_STATUS_REQ_READ_NEXT";
    default:
      break;
  }
  // Sixteen bytes are enough for "0x", eight digits and the terminator; 42 gives "0x0000002A".
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

}  // namespace quovara
