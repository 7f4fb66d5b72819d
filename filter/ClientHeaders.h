// ClientHeaders: the spellings of the 20 "X-Country-" header names that a client sent,
// read before the filter changes anything, so that they can be removed on whatever path
// the request leaves the filter by: an application must see the filter's own values or
// none. A spelling is a name of the table with '-' or '_' at each separator, letters in
// any case: an application that reads headers as CGI variables (HTTP_X_COUNTRY_SHORT)
// sees all of them as one header, while the host keeps them apart.
//
// One object per request, on the request's thread; it lives on the stack of the request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/HeaderFields.h"
#include "platform/httpfilt.h"

namespace quovara {

// Spelling `mix` of field `field`'s name: '_' at the separators whose bits `mix` holds
// (bit 0 the first). A name with two separators has 4 spellings, one with three 8, 108
// in all.
struct Spelling {
  uint8_t field;
  uint8_t mix;
};

// Writes spelling `spelling` ("X-Country_Short:") into `name`.
void SpellingText(Spelling spelling, char (&name)[kHeaderNameSize]);

// The spelling that a request header name (without ":") is, letters in any case; false
// for a name that spells none of the 20.
bool SpellingOf(std::string_view name, Spelling* spelling);

// One read of ALL_RAW (every request header as "Name: value\r\n") finds the spellings a
// client sent; a host that does not give it, or a list too long to hold, leaves them
// unknown, and then each of the 108 spellings is asked for by name.
class ClientHeaders {
 public:
  // Reads the request's header names through the host.
  ClientHeaders(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers);

  // Removes them all, or (ownSet) all but the filter's own names, which it has just set.
  // Allocates nothing, so it can run while an exception unwinds.
  void Remove(bool ownSet) const;

 private:
  static constexpr DWORD kRawSize = 4096;
  static constexpr size_t kMaxFound = 32;

  bool Read(char* buffer, DWORD* size) const;
  // Notes the spellings among the list's names; false when there are too many to note.
  bool Find(std::string_view raw);

  HTTP_FILTER_CONTEXT* pfc_;
  HTTP_FILTER_PREPROC_HEADERS* headers_;
  bool known_ = false;
  size_t count_ = 0;
  Spelling found_[kMaxFound];
};

}  // namespace quovara
