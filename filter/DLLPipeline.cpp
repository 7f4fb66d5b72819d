// DLL: the request notification's steps, from the host's values to the 20 headers, with
// the domain and page extension filters and the lookup (see DLL.h). A request that
// passes them all may be redirected (DLLRedirect.cpp).
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "filter/ClientHeaders.h"
#include "filter/DLL.h"
#include "filter/DLLRequest.h"
#include "filter/FilterText.h"
#include "filter/HeaderFields.h"
#include "geodb/ClientAddress.h"
#include "geodb/GeoDatabase.h"
#include "platform/AsciiText.h"

namespace quovara {

namespace {

// The room of one header value, its terminator included.
constexpr size_t kHeaderValueSize = 1024;

// The detailed line that ends a request's trace. Like every trace line of this file it is
// a fixed text (see Pipeline).
constexpr const char* kRequestEnd = "--------------------------------------Request End\r\n";

// The reader's text for a field that a file lacks, upper-cased as a header carries it.
// Most files lack most fields, so most header values are this text.
constexpr std::string_view kUnavailableHeaderValue =
    "THIS PARAMETER IS UNAVAILABLE FOR SELECTED DATA FILE. PLEASE UPGRADE THE DATA FILE.";

constexpr bool IsUpperCaseOf(std::string_view upper, std::string_view text) {
  if (upper.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (upper[i] != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)) return false;
  }
  return true;
}
static_assert(IsUpperCaseOf(kUnavailableHeaderValue, UNAVAILABLE_TEXT));

// The header value of a text that is not the reader's unavailable text: written into
// `buffer` as "%.*s" writes it (up to the first zero byte, cut to fit the buffer), in
// upper case when `upper`, else as stored. A value holding a line break or another
// control character (DEL too, the tab excepted) is dropped to empty: no HTTP field value
// may carry one, whatever the database file holds.
const char* FormatTextValue(std::string_view value, bool upper, char (&buffer)[kHeaderValueSize]) {
  value = value.substr(0, kHeaderValueSize - 1);
  const void* zero = value.empty() ? nullptr : std::memchr(value.data(), '\0', value.size());
  if (zero != nullptr) value = value.substr(0, static_cast<const char*>(zero) - value.data());
  bool control;
  if (upper) {
    control = text::CopyUpper(value, buffer);
  } else {
    control = text::HasControl(value);
    if (!value.empty()) std::memcpy(buffer, value.data(), value.size());
  }
  buffer[control ? 0 : value.size()] = '\0';
  return buffer;
}

// The header value of `value`: the constant text for the reader's unavailable text (in
// upper case when `upper`, else the reader's own), else FormatTextValue's. A record's
// unavailable fields view the reader's text itself, so its address tells them apart
// before its bytes do (the test stays inline, as most of a request's fields are
// unavailable). The constant text is handed over as it is: a host may keep a constant
// text it has seen rather than copy it on every request.
inline const char* FormatHeaderValue(std::string_view value, bool upper,
                                     char (&buffer)[kHeaderValueSize]) {
  const bool unavailable =
      (value.data() == UNAVAILABLE_TEXT.data() && value.size() == UNAVAILABLE_TEXT.size()) ||
      value == UNAVAILABLE_TEXT;
  // Both zero-terminated, as literals.
  if (unavailable) return upper ? kUnavailableHeaderValue.data() : UNAVAILABLE_TEXT.data();
  return FormatTextValue(value, upper, buffer);
}

// The header value of a number, exactly what "%.2f" prints for it and FormatHeaderValue
// makes of that ("INF" too, "inf" when not `upper`), without the cost of printf: the
// constant "0.00" for 0 (a file without the field gives 0; -0 prints its sign), else
// written into `buffer`.
const char* FormatHeaderNumber(float x, bool upper, char (&buffer)[kHeaderValueSize]) {
  if (x == 0 && !std::signbit(x)) return "0.00";
  char number[64];
  const auto printed = std::to_chars(number, number + sizeof number, static_cast<double>(x),
                                     std::chars_format::fixed, 2);
  return FormatHeaderValue(std::string_view(number, printed.ptr - number), upper, buffer);
}

}  // namespace

DWORD DLL::EndRequest(DWORD status) {
  Trace({kRequestEnd});
  return status;
}

DWORD DLL::OnPreprocHeaders(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers) {
  // Whatever path the request takes, a client's own X-Country- headers never leave here.
  const ClientHeaders client(pfc, headers);
  bool ownSet = false;
  try {
    const DWORD status = Pipeline(pfc, headers, &ownSet);
    client.Remove(ownSet);
    return status;
  } catch (...) {
    client.Remove(ownSet);
    throw;
  }
}

// The trace lines below ("L 98 ----------------------------------> Recieved Request!" and
// the rest) are fixed texts, byte for byte: the line numbers and names in them ("L 38",
// "L 142 SCRIPT_NAME", "httpText->GetServerVariable", "pThisPage is ;"), the spelling
// "Recieved" and the spacing are what administrators and their tools search the log for.
// They name no line or variable of this code and must not be corrected or renumbered.
DWORD DLL::Pipeline(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers, bool* ownSet) {
  Trace({"L 98 ----------------------------------> Recieved Request!"});
  Trace({"L 99 OnPreprocHeaders Executed!"});
  if (!ready) return EndRequest(SF_STATUS_REQ_NEXT_NOTIFICATION);

  Request request;
  request.pfc = pfc;
  request.headers = headers;
  ReadHeader(pfc, headers, "url", &request.url);
  ReadHeader(pfc, headers, "Host:", &request.host);
  Trace({"L 110 Host: ", request.host.View()});

  // The address is read once: the lookup below takes the same value.
  const bool addressRead = ReadServerVariable(pfc, "REMOTE_ADDR", &request.address);
  Trace({"REMOTE_ADDR: ", request.address.View()});
  if (Tracing()) {  // the server's name only goes to the trace
    HostText<kServerNameSize> serverName;
    ReadServerVariable(pfc, "SERVER_NAME", &serverName);
    Trace({"SERVER_NAME: ", serverName.View()});
  }

  ReadServerVariable(pfc, "SCRIPT_NAME", &request.scriptName);
  request.page = request.scriptName.View();
  if (request.page.empty()) {
    std::string_view fromUrl = text::TrimLeft(request.url.View(), '/');
    fromUrl = fromUrl.substr(0, fromUrl.find('?'));
    request.page = fromUrl.substr(0, kPageSize - 1);
    Trace({"L 38 url Trim to UrlTemp : ", request.page});
  }
  Trace({"L 142 SCRIPT_NAME: ", request.scriptName.View()});

  request.urlText = text::Trim(request.url.View(), '/');
  std::memcpy(request.domainName.text, request.host.text, request.host.length);
  request.domainName.length = request.host.length;
  text::MakeLower(request.domainName.text, request.domainName.length);
  Trace({"L 158 DomainName is :", request.domainName.View()});
  if (!IsAllowDomain(request.domainName.View())) {
    return EndRequest(SF_STATUS_REQ_NEXT_NOTIFICATION);
  }
  Trace({"L 162 IsAllowDomain OK"});

  if (!addressRead) {
    Trace({"httpText->GetServerVariable(\"REMOTE_ADDR\") Error\r\n"});
    return EndRequest(SF_STATUS_REQ_NEXT_NOTIFICATION);
  }
  GeoRecord* found = nullptr;
  if (!ProcessIP(&found, request.address.View())) {
    Trace({"if(ProcessIP(&record , szAddress))  Error!"});
    return EndRequest(SF_STATUS_REQ_NEXT_NOTIFICATION);
  }
  // Given back on every path out, an exception's included.
  const std::unique_ptr<GeoRecord, RecordReturn> record(found, RecordReturn{this});

  request.countryShort = record->countryShort;
  if (request.countryShort == "-" || request.countryShort == "??") request.countryShort = "--";

  Trace({"L 182 countryShort is : ", request.countryShort});

  const bool allowed = IsAllowMIMEType(request.page);
  if (config->isServerVar == "1" && allowed) *ownSet = SetLocationHeaders(request, *record);
  Trace({"L 317 pThisPage is ; ", request.page});
  Trace({allowed ? "L 320 IsAllowMIMEType OK!" : "L 324 IsAllowMIMEType Not OK!"});

  if (config->redirection == "1" && allowed && Redirect(request, *record)) {
    return SF_STATUS_REQ_FINISHED_KEEP_CONN;
  }
  return SF_STATUS_REQ_HANDLED_NOTIFICATION;
}

bool DLL::SetLocationHeaders(Request& request, const GeoRecord& record) {
  if (request.countryShort.size() > kHeaderValueSize) {
    Trace({"L 307 countryShort.GetLength False!"});
    return false;
  }
  if (request.headers->SetHeader == nullptr) return false;
  for (const HeaderField& field : kHeaderFields) {
    char buffer[kHeaderValueSize];
    const char* value;
    if (field.kind == HeaderKind::Number) {
      value = FormatHeaderNumber(record.*field.number, upperCaseValues, buffer);
    } else {
      value = FormatHeaderValue(
          field.kind == HeaderKind::CountryShort ? request.countryShort : record.*field.text,
          upperCaseValues, buffer);
    }
    request.headers->SetHeader(request.pfc, const_cast<char*>(field.name),
                               const_cast<char*>(value));
  }
  return true;
}

bool DLL::IsAllowDomain(std::string_view host) const {
  for (const std::string& domain : config->domainValues) {
    // The request's host and the list are both in lower case: the same bytes are found
    // at once, and only a host that lacks them is searched without case.
    if (host.find(domain) != std::string_view::npos || text::ContainsNoCase(host, domain)) {
      return true;
    }
  }
  return false;
}

bool DLL::IsAllowMIMEType(std::string_view page) const {
  if (everyPage) return true;
  const size_t dot = page.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? page : page.substr(dot);
  for (const std::string& allowed : config->mimeTypeValues) {
    if (extension == allowed || ascii::EqualNoCase(extension, allowed)) return true;
  }
  return page == "/" || page.empty();
}

bool DLL::ProcessIP(GeoRecord** record, std::string_view address) {
  *record = nullptr;
  if (database == nullptr) return false;
  GeoDatabase* db = database6 != nullptr && IsIPv6Client(address) ? database6 : database;
  address = LookupAddress(*db, address);
  // The spare record of the last request, else a new one: a request allocates nothing.
  GeoRecord* kept = spareRecord.exchange(nullptr);
  if (kept == nullptr) kept = GeoRecord::Create(GEO_RECORD_TEXTS);
  bool found;
  {
    std::lock_guard<std::mutex> hold(lookupLock);
    found = QueryInto(db, address, QUERY_ALL, kept);
  }
  if (!found) {
    ReturnRecord(kept);
    return false;
  }
  *record = kept;
  return true;
}

void DLL::ReturnRecord(GeoRecord* record) {
  GeoRecord* other = spareRecord.exchange(record);
  if (other != nullptr) FreeRecord(other);
}

}  // namespace quovara
