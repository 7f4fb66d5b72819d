// DLL: start-up, shut-down, registration, the request pipeline, country redirection and
// the log of the Quovara filter (see DLL.h).
#include "filter/DLL.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "config/QuovaraKey.h"
#include "config/StartupProblem.h"
#include "filter/ClientHeaders.h"
#include "filter/FilterStrings.h"
#include "filter/FilterText.h"
#include "filter/HeaderFields.h"
#include "geodb/ClientAddress.h"
#include "geodb/GeoDatabase.h"
#include "geodb/HeaderCheck.h"
#include "platform/AsciiText.h"
#include "platform/LogStream.h"

namespace quovara {

namespace {

// The log file's name in the `Logging` folder.
constexpr const char* kLogFileName = "quovara.log";

// Buffer sizes, terminators included, for the values read from the host.
constexpr DWORD kUrlSize = 1024;
constexpr DWORD kHostSize = 1024;
constexpr DWORD kAddressSize = 80;
constexpr DWORD kServerNameSize = 512;
constexpr DWORD kPageSize = 512;
constexpr DWORD kQuerySize = 8192;
constexpr size_t kHeaderValueSize = 1024;
constexpr size_t kMaxTargetUrl = 1024;

// Notifications asked for at every priority: both ports, end of session, the headers.
constexpr DWORD kNotifications = SF_NOTIFY_SECURE_PORT | SF_NOTIFY_NONSECURE_PORT |
                                 SF_NOTIFY_END_OF_NET_SESSION | SF_NOTIFY_PREPROC_HEADERS;

constexpr const char* kRequestEnd = "--------------------------------------Request End\r\n";

// One value read from the host, in a buffer of the size the filter gives it.
template <DWORD Size>
struct HostText {
  char text[Size];
  size_t length = 0;
  std::string_view View() const { return {text, length}; }
};

// Reads one host value through its buffer, as the host callbacks require. A value the
// host cannot give (absent, longer than the buffer) reads as empty and the result is
// false; nothing is read past what the host wrote or past the buffer.
template <DWORD Size, typename Reader>
bool ReadThrough(Reader read, HostText<Size>* value) {
  value->text[0] = '\0';
  value->length = 0;
  DWORD size = Size;
  if (!read(value->text, &size)) return false;
  value->length = strnlen(value->text, std::min<DWORD>(size, Size));
  return true;
}

template <DWORD Size>
bool ReadServerVariable(HTTP_FILTER_CONTEXT* pfc, const char* name, HostText<Size>* value) {
  if (pfc->GetServerVariable == nullptr) {
    value->length = 0;
    return false;
  }
  return ReadThrough<Size>(
      [&](char* buffer, DWORD* size) {
        return pfc->GetServerVariable(pfc, const_cast<char*>(name), buffer, size) != FALSE;
      },
      value);
}

template <DWORD Size>
bool ReadHeader(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers, const char* name,
                HostText<Size>* value) {
  if (headers->GetHeader == nullptr) {
    value->length = 0;
    return false;
  }
  return ReadThrough<Size>(
      [&](char* buffer, DWORD* size) {
        return headers->GetHeader(pfc, const_cast<char*>(name), buffer, size) != FALSE;
      },
      value);
}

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
// upper case. A value holding a line break or another control character (DEL too, the
// tab excepted) is dropped to empty: no HTTP field value may carry one, whatever the
// database file holds.
const char* FormatTextValue(std::string_view value, char (&buffer)[kHeaderValueSize]) {
  value = value.substr(0, kHeaderValueSize - 1);
  const void* zero = value.empty() ? nullptr : std::memchr(value.data(), '\0', value.size());
  if (zero != nullptr) value = value.substr(0, static_cast<const char*>(zero) - value.data());
  const bool control = text::CopyUpper(value, buffer);
  buffer[control ? 0 : value.size()] = '\0';
  return buffer;
}

// The header value of `value`: the constant upper-case text for the reader's unavailable
// text, else FormatTextValue's. A record's unavailable fields view the reader's text
// itself, so its address tells them apart before its bytes do (the test stays inline,
// as most of a request's fields are unavailable). The constant text is handed over as
// it is: a host may keep a constant text it has seen rather than copy it on every
// request.
inline const char* FormatHeaderValue(std::string_view value, char (&buffer)[kHeaderValueSize]) {
  const bool unavailable =
      (value.data() == UNAVAILABLE_TEXT.data() && value.size() == UNAVAILABLE_TEXT.size()) ||
      value == UNAVAILABLE_TEXT;
  if (unavailable) return kUnavailableHeaderValue.data();  // zero-terminated, as a literal
  return FormatTextValue(value, buffer);
}

// The header value of a number, exactly what "%.2f" prints for it and FormatHeaderValue
// makes of that ("INF" too), without the cost of printf: the constant "0.00" for 0 (a
// file without the field gives 0; -0 prints its sign), else written into `buffer`.
const char* FormatHeaderNumber(float x, char (&buffer)[kHeaderValueSize]) {
  if (x == 0 && !std::signbit(x)) return "0.00";
  char number[64];
  const auto printed = std::to_chars(number, number + sizeof number, static_cast<double>(x),
                                     std::chars_format::fixed, 2);
  return FormatHeaderValue(std::string_view(number, printed.ptr - number), buffer);
}

// The "*"s of a redirect rule, found a vectorised scan at a time (most rules have none).
size_t CountStars(std::string_view rule) {
  size_t stars = 0;
  const char* end = rule.data() + rule.size();
  for (const char* p = rule.data(); p != end; ++p, ++stars) {
    p = static_cast<const char*>(std::memchr(p, '*', static_cast<size_t>(end - p)));
    if (p == nullptr) break;
  }
  return stars;
}

// What a start-up problem leaves the filter doing.
constexpr const char* kPassive = StartupProblem::kPassive;
constexpr const char* kNoLog = StartupProblem::kNoLog;
constexpr const char* kPassiveNoLog = StartupProblem::kPassiveNoLog;

// Reports one start-up problem on standard error, which a web server keeps in its own
// error log (nginx's workers write theirs there): the filter's log may be the very
// thing that failed. One whole line in one write, as several workers start at once.
void ReportStartupProblem(const std::string& problem, const char* consequence) {
  const std::string line = "quovara filter: " + problem + " (" + consequence + ")\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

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

DLL::DLL() {
  try {
    config = std::make_unique<IniConfig>(QuovaraKey::ConfigPath());
  } catch (...) {
    config.reset();
  }
  try {
    if (config) {
      const bool configured = ConfigurationRead();
      OpenLog(configured);
      OpenGeoDatabase(configured);
    }
    WriteLog("# Quovara ISAPI Filter (Version 6.0) started.");
  } catch (...) {
    // Out of memory at start-up: the filter stays loaded and passes every request on.
    ready = false;
  }
  detailLog = false;
}

DLL::~DLL() {
  if (logOpen) {
    try {
      WriteLog("# Quovara ISAPI Filter stopped.\n");
    } catch (...) {
    }
    std::fclose(logFile);
    logFile = nullptr;
    logOpen = false;
  }
  if (database != nullptr) CloseDatabase(database);
  database = nullptr;
  if (GeoRecord* spare = spareRecord.exchange(nullptr)) FreeRecord(spare);
  config.reset();
}

bool DLL::ConfigurationRead() const {
  const std::string& path = config->iniPath;
  if (path.empty()) {
    ReportStartupProblem(StartupProblem::WhyNoConfigPath(), kPassiveNoLog);
    return false;
  }
  // IniConfig reads a file it cannot read as empty; say why it could not.
  const std::string why = StartupProblem::WhyUnreadable(path);
  if (!why.empty()) {
    ReportStartupProblem(why, kPassiveNoLog);
    return false;
  }
  return true;
}

void DLL::OpenLog(bool report) {
  if (config->logging.empty()) {
    if (report) {
      ReportStartupProblem("the configuration file " + StartupProblem::Quoted(config->iniPath) +
                               " names no log folder (" + IniConfig::kLogging + " is empty)",
                           kNoLog);
    }
    return;
  }
  config->logging += kPathSeparator;
  config->logging += kLogFileName;
  logPath = config->logging;
  logFile = OpenLogStream(logPath);
  logOpen = logFile != nullptr;
  if (!logOpen) {
    ReportStartupProblem(
        "cannot open the log file " + StartupProblem::Quoted(logPath) + ": " + std::strerror(errno),
        kNoLog);
  }
  // Unbuffered, so that each line reaches the file in one write: several processes (the
  // workers of a web server) append to the same log, and a buffer written out in blocks
  // would cut their lines into each other.
  if (logOpen) std::setvbuf(logFile, nullptr, _IONBF, 0);
}

void DLL::OpenGeoDatabase(bool report) {
  if (config->ipdb.empty()) {
    WriteLog("# Not able to allocate Quovara database.");
    if (report) {
      ReportStartupProblem("the configuration file " + StartupProblem::Quoted(config->iniPath) +
                               " names no database (" + IniConfig::kIPDB + " is empty)",
                           kPassive);
    }
    return;
  }
  dbPath = config->ipdb;
  database = OpenDatabase(dbPath.c_str());
  if (database == nullptr) {
    const int error = errno;
    WriteLog("# Failed to open Quovara database.");
    ReportStartupProblem(
        "cannot open the database " + StartupProblem::Quoted(dbPath) + ": " + std::strerror(error),
        kPassive);
    return;
  }
  // The reader opens a file of any content; one that cannot be a database still serves
  // its lookups, which find nothing or nonsense.
  std::string why;
  if (!HeaderFits(*database, &why)) {
    ReportStartupProblem(
        "the database " + StartupProblem::Quoted(dbPath) + " is not a database file: " + why,
        "its lookups find nothing or nonsense");
  }
  WriteLog("# Quovara database loaded.");
  ready = true;
  LowerCaseLists();
}

void DLL::LowerCaseLists() {
  for (std::string& rule : config->countryKeys) text::MakeLower(rule);
  for (std::string& extension : config->mimeTypeValues) text::MakeLower(extension);
  for (std::string& domain : config->domainValues) text::MakeLower(domain);
}

BOOL DLL::GetFilterVersion(HTTP_FILTER_VERSION* version) {
  HttpFilter::GetFilterVersion(version);
  version->dwFlags &= ~SF_NOTIFY_ORDER_MASK;
  const std::string priority = config ? config->priority : std::string();
  DWORD order = SF_NOTIFY_ORDER_LOW;
  if (priority == "Medium") order = SF_NOTIFY_ORDER_MEDIUM;
  if (priority == "High") order = SF_NOTIFY_ORDER_HIGH;
  version->dwFlags |= order | kNotifications;

  char description[SF_MAX_FILTER_DESC_LEN];
  LoadFilterString(IDS_FILTER, description, sizeof description);
  std::memcpy(version->lpszFilterDesc, description, sizeof description);

  if (config && config->logInfo == "true") detailLog = true;
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// The log.

void DLL::WriteLog(std::string message) {
  if (!logOpen) return;
  const LocalTime now = LocalTimeNow();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  // "[%s] %s\n" built whole (the message up to a zero byte, as %s reads it) and handed
  // to the stream in one write: its lock keeps the line whole among threads, and the
  // file's append mode among processes.
  const size_t length = strnlen(message.c_str(), message.size());
  std::string line;
  line.reserve(length + std::strlen(stamp) + 4);
  line.append("[").append(stamp).append("] ").append(message, 0, length).append("\n");
  std::fwrite(line.data(), 1, line.size(), logFile);
}

void DLL::WriteDebugLog(std::string message) {
  if (detailLog) WriteLog(std::move(message));
}

void DLL::WriteTrace(std::initializer_list<std::string_view> parts) {
  std::string message;
  bool fixed = true;
  for (std::string_view part : parts) {
    // The first part is the message's own text; the values after it come from the
    // request or the database and must not break the line.
    message += fixed ? std::string(part) : text::EscapeLineBreaks(part);
    fixed = false;
  }
  WriteDebugLog(std::move(message));
}

DWORD DLL::EndRequest(DWORD status) {
  Trace({kRequestEnd});
  return status;
}

// ---------------------------------------------------------------------------------------
// The request pipeline.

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
      value = FormatHeaderNumber(record.*field.number, buffer);
    } else {
      value = FormatHeaderValue(
          field.kind == HeaderKind::CountryShort ? request.countryShort : record.*field.text,
          buffer);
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
  address = LookupAddress(*database, address);
  // The spare record of the last request, else a new one: a request allocates nothing.
  GeoRecord* kept = spareRecord.exchange(nullptr);
  if (kept == nullptr) kept = GeoRecord::Create(GEO_RECORD_TEXTS);
  bool found;
  {
    std::lock_guard<std::mutex> hold(lookupLock);
    found = QueryInto(database, address, QUERY_ALL, kept);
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

// ---------------------------------------------------------------------------------------
// Country redirection.

bool DLL::Redirect(Request& request, const GeoRecord& record) {
  const std::string page(text::TrimLeft(request.page, '/'));
  const int index = FindRedirectRule(request.countryShort, request.domainName.View(), page);
  Trace({"domainName IS:\r\n", request.domainName.View()});
  if (index < 0 || static_cast<size_t>(index) >= config->countryValues.size()) {
    Trace({"targetUrl IS : ", page});
    Trace({"countryCodeIndex Index is not valid !"});
    return false;
  }
  const std::string& targetUrl = config->countryValues[index];
  Trace({"targetUrl is :", targetUrl});
  // A target that could break the header block counts as no target at all.
  if (targetUrl.empty() || text::HasLineBreak(targetUrl)) return false;
  if (targetUrl.size() > kMaxTargetUrl) {
    Trace({"Redirection failed. The length of URL is too long."});
    return false;
  }

  const std::string block = LocationBlock(request, targetUrl);
  if (request.pfc->ServerSupportFunction != nullptr) {
    request.pfc->ServerSupportFunction(request.pfc, SF_REQ_SEND_RESPONSE_HEADER,
                                       const_cast<char*>("302 Redirect"),
                                       reinterpret_cast<ULONG_PTR>(block.c_str()), 0);
  }
  WriteLog("Starting redirection...");
  WriteLog("Website    : " + text::EscapeLineBreaks(request.domainName.View()));
  WriteLog("IP Address : " + text::EscapeLineBreaks(request.address.View()) + " (" +
           text::EscapeLineBreaks(record.countryLong) + ")");
  WriteLog("Redirect page \"" + text::EscapeLineBreaks(text::Trim(page, '/')) + "\" to page \"" +
           targetUrl + "\".");
  WriteLog("Redirection completed.");
  return true;
}

std::string DLL::LocationBlock(const Request& request, const std::string& targetUrl) const {
  std::string block = "Location: ";
  block.append(targetUrl.c_str(), strnlen(targetUrl.c_str(), targetUrl.size()));
  if (request.urlText.find('?') != std::string_view::npos) {
    HostText<kQuerySize> query;
    ReadServerVariable(request.pfc, "QUERY_STRING", &query);
    block += '?';
    // The query string comes from the client: one with a line break is dropped.
    if (!text::HasLineBreak(query.View())) block += query.View();
  }
  block += "\r\n\r\n";
  return block;
}

int DLL::FindRedirectRule(std::string_view countryCode, std::string_view host,
                          std::string_view page) {
  const size_t dot = page.find('.');
  const std::string_view pageBase =
      dot == std::string_view::npos ? std::string_view() : page.substr(0, dot);
  page = text::TrimLeft(page, '/');
  const size_t keySize = countryCode.size() + host.size() + page.size() + 2;
  // Replacing "gb@" by "uk@" and lower-casing keep a text's length, so a rule whose "*"s
  // expanded give another length than the key cannot match: where no rule has the key's
  // length either way, and the trace is off, the key is not even built.
  const auto fits = [&](const std::string& rule, size_t stars, std::string_view star) {
    return rule.size() - stars + stars * star.size() == keySize;
  };
  bool anyFits = Tracing();
  for (size_t i = 0; i < config->countryKeys.size() && !anyFits; ++i) {
    const std::string& rule = config->countryKeys[i];
    const size_t stars = CountStars(rule);
    anyFits = fits(rule, stars, page) || fits(rule, stars, pageBase);
  }
  if (!anyFits) return -1;

  // "code@host/page", lower case; on the stack where it fits (a request's parts do).
  char onStack[2048];
  std::string large;
  char* keyText = onStack;
  if (keySize > sizeof onStack) {
    large.resize(keySize);
    keyText = large.data();
  }
  char* end = keyText;
  for (std::string_view part :
       {countryCode, std::string_view("@"), host, std::string_view("/"), page}) {
    if (!part.empty()) std::memcpy(end, part.data(), part.size());
    end += part.size();
  }
  text::MakeLower(keyText, keySize);
  // The rules' "gb@" is compared as "uk@", and the importers store the United Kingdom as
  // GB: a visitor's gb is uk too, so that a rule of either spelling matches both codes.
  if (countryCode.size() == 2 && keyText[0] == 'g' && keyText[1] == 'b') {
    keyText[0] = 'u';
    keyText[1] = 'k';
  }
  const std::string_view key(keyText, keySize);
  Trace({"L 679 country:", countryCode, "  Domain:", host, "  Page :", page});
  Trace({"L 681 Location is : ", key});

  for (size_t i = 0; i < config->countryKeys.size(); ++i) {
    const std::string& rule = config->countryKeys[i];
    const size_t stars = CountStars(rule);
    if (fits(rule, stars, page)) {
      std::string first = text::ReplaceAll(text::ReplaceAll(rule, "*", page), "gb@", "uk@");
      text::MakeLower(first);
      if (first == key) return static_cast<int>(i);
    }
    if (fits(rule, stars, pageBase)) {
      std::string second = text::ReplaceAll(text::ReplaceAll(rule, "*", pageBase), "gb@", "uk@");
      text::MakeLower(second);
      if (second == key) return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace quovara
