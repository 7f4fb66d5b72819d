// RequestContext: one request as the in-process host hands it to an ISAPI filter, the
// filter context and preprocessed-headers record that carry the host's callbacks, and
// the record of what the filter did (headers set, response sent, status returned).
//
// Owned by whoever runs the request (FilterHost::Run, or a test driving the callbacks
// directly). One object serves one request on one thread at a time; different objects
// are independent, so any number of requests may run at once on different threads.
//
// The callbacks answer as the nginx host's do (host/HeaderRules.h holds the rules both
// apply): SetHeader("Name:", value) replaces the first request header of that name and
// removes its repeats, an empty value removes them all, AddHeader appends; GetHeader
// joins repeats with ", ". Names must be HTTP tokens followed by ":" and values may not
// hold a line break. Reads follow IIS's buffer rules: a value that does not fit the
// caller's size fails with the size needed (terminator included) stored in the size
// argument, and nothing is written to the buffer. Failures also set errno: ERANGE for a
// buffer that is too small, ENOENT for a variable or header that does not exist, EINVAL
// for a missing argument, a refused name or a value with a line break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/httpfilt.h"

namespace quovara {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What a client sent, and the server variables the host reports for it. An absent
// value (std::nullopt) makes the corresponding read fail; an empty one reads as "".
struct FilterRequest {
  std::string method = "GET";
  std::string url = "/";             // the request URL with its query, as "url" reports it
  std::string version = "HTTP/1.1";  // the request line's, as "version" reports it
  HeaderList headers;                // request headers in order, names without the ":"
  std::optional<std::string> remoteAddr;
  std::optional<std::string> serverName;
  std::optional<std::string> scriptName;
  std::optional<std::string> queryString;
};

// The accepted header calls (SetHeader or AddHeader) of one request in call order, each a
// name as given and a value, kept in one block of text so that recording them costs no more than
// a copy. Entries are views into the object, valid until it changes or goes.
class HeaderCalls {
 public:
  using value_type = std::pair<std::string_view, std::string_view>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = HeaderCalls::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    const_iterator(const HeaderCalls* calls, size_t index) : calls_(calls), index_(index) {}
    value_type operator*() const { return (*calls_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    const HeaderCalls* calls_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = const_iterator;

  // Appends one call; returns its index.
  size_t Add(std::string_view name, std::string_view value);
  size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  // Call `index` (below size()).
  value_type operator[](size_t index) const;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, spans_.size()}; }
  // The calls as a list of copies.
  HeaderList List() const;

  friend bool operator==(const HeaderCalls& calls, const HeaderList& list) {
    return calls.List() == list;
  }

 private:
  struct Span {
    uint32_t name, nameSize, value, valueSize;
  };
  std::string text_;
  std::vector<Span> spans_;
};

// A response the filter sent with SF_REQ_SEND_RESPONSE_HEADER.
struct FilterResponse {
  std::string status;   // status text, such as "302 Redirect"
  std::string headers;  // the header block as given
};

// What the filter did to one request.
struct FilterOutcome {
  DWORD status = 0;                        // what HttpFilterProc returned
  HeaderCalls headersSet;                  // accepted SetHeader calls, names as given
  HeaderCalls headersAdded;                // accepted AddHeader calls
  std::optional<FilterResponse> response;  // the last response sent, if any
  std::string responseHeaders;             // AddResponseHeaders texts, joined
  std::string written;                     // WriteClient bytes, joined
};

class RequestContext {
 public:
  // Runs `request`, which must outlive this object; it is never changed (the filter's
  // changes are kept here).
  explicit RequestContext(const FilterRequest& request);
  // Runs a request of its own.
  explicit RequestContext(FilterRequest&& request);
  ~RequestContext();
  RequestContext(const RequestContext&) = delete;
  RequestContext& operator=(const RequestContext&) = delete;

  // The filter context to pass to HttpFilterProc; its callbacks act on this object.
  HTTP_FILTER_CONTEXT* Context() { return &context_; }
  // The record to pass with SF_NOTIFY_PREPROC_HEADERS.
  HTTP_FILTER_PREPROC_HEADERS* PreprocHeaders() { return &preproc_; }
  // What the filter has done so far.
  FilterOutcome& Outcome() { return outcome_; }
  // The request as the filter now sees it, with the headers it set or added.
  FilterRequest Request() const;

 private:
  static RequestContext* From(HTTP_FILTER_CONTEXT* pfc);
  static BOOL CopyOut(std::string_view value, LPVOID buffer, LPDWORD size);
  void Attach();

  static BOOL WINAPI GetServerVariable(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPVOID buffer,
                                       LPDWORD size);
  static BOOL WINAPI AddResponseHeaders(HTTP_FILTER_CONTEXT* pfc, LPSTR headers, DWORD reserved);
  static BOOL WINAPI WriteClient(HTTP_FILTER_CONTEXT* pfc, LPVOID buffer, LPDWORD bytes,
                                 DWORD reserved);
  static VOID* WINAPI AllocMem(HTTP_FILTER_CONTEXT* pfc, DWORD size, DWORD reserved);
  static BOOL WINAPI ServerSupportFunction(HTTP_FILTER_CONTEXT* pfc, enum SF_REQ_TYPE request,
                                           PVOID data, ULONG_PTR ul1, ULONG_PTR ul2);
  static BOOL WINAPI GetHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPVOID buffer, LPDWORD size);
  static BOOL WINAPI SetHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPSTR value);
  static BOOL WINAPI AddHeader(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPSTR value);

  // One request header as the filter now sees it: where its name and its value are kept,
  // the request's own list or one of the recorded calls (a name there ends in ":").
  enum class Store : uint8_t { kRequest, kSet, kAdded };
  struct Entry {
    Store nameFrom;
    Store valueFrom;
    uint32_t name;
    uint32_t value;
    uint32_t hash;  // of the name in lower case: most names are told apart by it alone
  };

  // Lists the request headers in headers_, once the filter first changes them.
  void Materialize();
  Entry MakeEntry(Store from, size_t index, uint32_t hash) const;
  std::string_view EntryName(const Entry& entry) const;  // without a ":"
  std::string_view EntryValue(const Entry& entry) const;
  // True when SetHeader or AddHeader may not take the name or value (HeaderRules.h);
  // else the name's length without its ":" and its hash are stored.
  static bool Refused(const char* name, const char* value, size_t* nameLength, uint32_t* hash);
  // Gives the first header named `key` the value of SetHeader call `call` and removes
  // its repeats, or (remove) removes them all; a header not there is added.
  void Replace(std::string_view key, uint32_t hash, size_t call, bool remove);
  // The server variable as the nginx host reports it; none for an unknown name and for
  // those of a connection (REMOTE_PORT, SERVER_PORT, LOCAL_ADDR), which this host lacks.
  std::optional<std::string_view> ServerVariable(const char* name);
  // The value of the headers named `key` (without ":"), repeats joined with ", "; none
  // when there is no such header.
  std::optional<std::string_view> Header(std::string_view key);
  // Copies ALL_RAW, every request header as the filter now sees it, "Name: value\r\n"
  // each, as CopyOut does a value.
  BOOL CopyAllRaw(LPVOID buffer, LPDWORD size) const;
  // Calls each(value) for every header named `key`, in order.
  template <typename Each>
  void ForEachNamed(std::string_view key, Each each) const;

  std::optional<FilterRequest> owned_;
  const FilterRequest* request_;
  bool changed_ = false;        // whether headers_, not the request's, lists the headers
  uint64_t hashBits_ = 0;       // bit hash % 64 of every name in headers_, and of more
  std::vector<Entry> headers_;  // the request headers in order, with the filter's changes
  std::string joined_;          // the last repeats joined by Header
  FilterOutcome outcome_;
  std::vector<void*> allocations_;
  HTTP_FILTER_CONTEXT context_{};
  HTTP_FILTER_PREPROC_HEADERS preproc_{};
};

// The name of a filter status, such as "SF_STATUS_REQ_HANDLED_NOTIFICATION"; a value
// that is no status gives its number as "0x%08X".
std::string FilterStatusName(DWORD status);

}  // namespace quovara
