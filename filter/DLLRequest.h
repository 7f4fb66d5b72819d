// DLL::Request: the values of one request as the filter object reads them from the host,
// each a copy in a buffer of the size the filter gives it; and the reads themselves.
// Internal to the filter object: the pipeline (DLLPipeline.cpp) fills a Request, and the
// redirection (DLLRedirect.cpp) reads it and the query string.
//
// A Request belongs to the one call of OnPreprocHeaders that made it, on its thread.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "filter/DLL.h"
#include "platform/httpfilt.h"

namespace quovara {

// Buffer sizes, terminators included, for the values read from the host.
inline constexpr DWORD kUrlSize = 1024;
inline constexpr DWORD kHostSize = 1024;
inline constexpr DWORD kAddressSize = 80;
inline constexpr DWORD kServerNameSize = 512;
inline constexpr DWORD kPageSize = 512;
inline constexpr DWORD kQuerySize = 8192;

// One value read from the host, in a buffer of the size the filter gives it.
template <DWORD Size>
struct HostText {
  char text[Size];
  size_t length = 0;
  std::string_view View() const { return {text, length}; }
};

// The host's callback that copies a server variable or a header into a buffer.
using HostValueReader = BOOL(WINAPI*)(HTTP_FILTER_CONTEXT* pfc, LPSTR name, LPVOID buffer,
                                      LPDWORD size);

// Reads one host value through its buffer, as the host callbacks require. A value the
// host cannot give (no callback, absent, longer than the buffer) reads as empty and the
// result is false; nothing is read past what the host wrote or past the buffer.
template <DWORD Size>
bool ReadHostValue(HostValueReader read, HTTP_FILTER_CONTEXT* pfc, const char* name,
                   HostText<Size>* value) {
  value->text[0] = '\0';
  value->length = 0;
  if (read == nullptr) return false;
  DWORD size = Size;
  if (read(pfc, const_cast<char*>(name), value->text, &size) == FALSE) return false;
  value->length = strnlen(value->text, std::min<DWORD>(size, Size));
  return true;
}

template <DWORD Size>
bool ReadServerVariable(HTTP_FILTER_CONTEXT* pfc, const char* name, HostText<Size>* value) {
  return ReadHostValue(pfc->GetServerVariable, pfc, name, value);
}

template <DWORD Size>
bool ReadHeader(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers, const char* name,
                HostText<Size>* value) {
  return ReadHostValue(headers->GetHeader, pfc, name, value);
}

// The values of one request, each a copy of its own in a buffer of its size.
struct DLL::Request {
  HTTP_FILTER_CONTEXT* pfc;
  HTTP_FILTER_PREPROC_HEADERS* headers;
  HostText<kUrlSize> url;
  HostText<kHostSize> host;
  HostText<kAddressSize> address;  // the client address of the first read
  HostText<kPageSize> scriptName;
  std::string_view page;           // pThisPage: the script name, or taken from the URL
  std::string_view urlText;        // the URL without leading and trailing "/"
  HostText<kHostSize> domainName;  // the host in lower case
  std::string_view countryShort;   // the record's, or "--"
};

}  // namespace quovara
