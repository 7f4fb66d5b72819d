// DLL: the Quovara filter object, the single HttpFilter of the QuovaraFilter library.
//
// Created when the host loads the library and destroyed when it unloads it (Exports.cpp).
// Construction reads the configuration path from the registry stand-in, loads the
// configuration, opens the log and the geolocation database, and reports each of these
// that fails on standard error (the web server's error log) besides the filter's own log;
// destruction logs the stop and closes both. In between the host registers the filter
// (GetFilterVersion) and hands it every request (OnPreprocHeaders), which sets the
// "X-Country-" request headers for the domains and pages served, removes a client's own
// from every request and redirects by country. What start-up read and the problems it
// met stay known for the host's report (Report: the files, so that a host may load the
// filter again when one changes; the problems, so that a configuration test may fail).
//
// Threads: construction, destruction and GetFilterVersion run before the first and after
// the last request. OnPreprocHeaders runs on any number of host threads at once; it reads
// the members only (but for the spare record, which one request at a time takes and gives
// back by atomic exchange), makes its database lookups one at a time under lookupLock, and
// writes each log line whole with one write on the shared, unbuffered stream (whole among
// threads, and among processes appending to the same file).
//
// One class over four sources, one concern each: DLL.cpp (construction, start-up and
// shut-down, registration), DLLPipeline.cpp (the request notification's steps: the
// domain and page filters, the lookup, the headers), DLLRedirect.cpp (country redirection
// with FindRedirectRule) and DLLLog.cpp (the log's lines). DLLRequest.h holds the values
// of one request, which the pipeline and the redirection share.
#pragma once

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/IniConfig.h"
#include "filter/HttpFilter.h"
#include "platform/FilterReport.h"

namespace quovara {

struct GeoDatabase;
struct GeoRecord;

class DLL : public HttpFilter {
 public:
  DLL();
  ~DLL() override;

  // Registers the filter: notifications, priority by `Priority`, description string 101;
  // switches the detailed log on when `LogInfo` is "true". Always TRUE.
  BOOL GetFilterVersion(HTTP_FILTER_VERSION* version) override;

  // The request pipeline: domain filter, lookup, headers, redirection. On every path out
  // the request carries the filter's own "X-Country-" headers or none: a client's, in any
  // spelling an application reads as the same ('_' for '-'), are removed.
  DWORD OnPreprocHeaders(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers) override;

  // True when the host contains an entry of the `Domain` list, letters without case.
  bool IsAllowDomain(std::string_view host) const;
  // True when the page's extension is in the `MIMEType` list, or the page is "/" or empty;
  // for every page when the list has an entry "*".
  bool IsAllowMIMEType(std::string_view page) const;
  // Looks the address up under lookupLock (an IPv4-mapped ::ffff:a.b.c.d as a.b.c.d in an
  // IPv4 file, geodb/ClientAddress.h), an IPv6 client's in the IPDB6 database when one is
  // open, every other in the IPDB one; true with *record set when a record came back.
  // The record is the caller's, to be released with FreeRecord or given back.
  bool ProcessIP(GeoRecord** record, std::string_view address);
  // Keeps a record of ProcessIP as the spare that the next lookup fills again.
  void ReturnRecord(GeoRecord* record);
  // Index of the first `Country` rule that matches, or -1. The country gb, of a rule or of
  // the visitor, is compared as uk.
  int FindRedirectRule(std::string_view countryCode, std::string_view host, std::string_view page);

  // Calls entry back once for each file start-up read or tried to read (the registry's,
  // the configuration, the database) and once for each start-up problem, each the
  // sentence also written on standard error (platform/FilterReport.h).
  void Report(PFN_FILTERREPORTENTRY entry, void* context) const;

  // Writes one ordinary log line "[timestamp] message" when the log is open.
  void WriteLog(std::string message);
  // Writes one detailed log line when the detailed log is switched on.
  void WriteDebugLog(std::string message);

 protected:
  // The members in declaration order; protected so that tests can reach the
  // configuration of a filter object they construct themselves.
  std::unique_ptr<IniConfig> config;
  bool ready = false;
  bool logOpen = false;
  std::FILE* logFile = nullptr;
  std::string logPath;
  std::string dbPath;
  GeoDatabase* database = nullptr;
  std::string db6Path;
  GeoDatabase* database6 = nullptr;  // IPDB6, open only when it holds IPv6 ranges
  bool upperCaseValues = true;       // UpperCaseValues other than "0"
  bool everyPage = false;            // a MIMEType entry "*"
  bool detailLog = false;
  std::mutex lookupLock;
  std::atomic<GeoRecord*> spareRecord{nullptr};
  std::vector<std::string> startupFiles;
  std::vector<std::string> startupProblems;
  // Loaded by a host only to see whether it starts: the log gets no start and stop lines.
  bool probe = false;

 private:
  struct Request;

  // Gives a request's record back to the filter when the request is done with it.
  struct RecordReturn {
    DLL* filter;
    void operator()(GeoRecord* record) const { filter->ReturnRecord(record); }
  };

  // Reports one start-up problem on standard error, which a web server keeps in its own
  // error log, and keeps it for Report.
  void ReportProblem(const std::string& problem, const char* consequence);
  // Reports on standard error why the configuration could not be read (no registry
  // value, no readable file); true when it was read.
  bool ConfigurationRead();
  // Each opens its part and reports on standard error a failure to open it, and, when
  // `report`, an empty value in the configuration.
  void OpenLog(bool report);
  void OpenGeoDatabase(bool report);
  // Opens IPDB6 when it is set, keeping it only when it holds IPv6 ranges.
  void OpenIPv6Database();
  void LowerCaseLists();
  // True when detailed lines are written (LogInfo on, log open).
  bool Tracing() const { return detailLog && logOpen; }
  // Builds and writes a detailed line only when it would be written; the check is
  // inline, so that a request without tracing builds none of the parts.
  void Trace(std::initializer_list<std::string_view> parts) {
    if (Tracing()) WriteTrace(parts);
  }
  void WriteTrace(std::initializer_list<std::string_view> parts);
  DWORD EndRequest(DWORD status);
  // The steps of OnPreprocHeaders; *ownSet tells whether the 20 headers were set.
  DWORD Pipeline(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers, bool* ownSet);
  // Sets the 20 headers; false when none was set.
  bool SetLocationHeaders(Request& request, const GeoRecord& record);
  bool Redirect(Request& request, const GeoRecord& record);
  std::string LocationBlock(const Request& request, const std::string& targetUrl) const;
};

}  // namespace quovara
