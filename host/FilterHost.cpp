// FilterHost: loading a filter library and driving it, as IIS does (see FilterHost.h).
#include "host/FilterHost.h"

#include <cstring>

#include "platform/FilterReport.h"

namespace quovara {

// Drives one filter library through a fixed cycle: Load stores its two entry points,
// GetFilterVersion registers the filter, Run passes each request through its own RequestContext,
// and Unload forgets the entry points and closes the library, as destruction also does. With
// nothing loaded, GetFilterVersion and Report return empty results and Run answers that the
// request may go on.
FilterHost::~FilterHost() { Unload(); }

bool FilterHost::Load(const std::string& path, std::string* error) {
  if (library_.IsOpen()) {
    if (error) *error = "a filter is already loaded";
    return false;
  }
  if (!library_.Open(path, error)) return false;
  auto version = reinterpret_cast<PFN_GETFILTERVERSION>(library_.Find("GetFilterVersion"));
  auto proc = reinterpret_cast<PFN_HTTPFILTERPROC>(library_.Find("HttpFilterProc"));
  if (version == nullptr || proc == nullptr) {
    if (error) *error = path + ": not an ISAPI filter (GetFilterVersion or HttpFilterProc missing)";
    library_.Close();
    return false;
  }
  // Stored only once both exports are found, so a failed Load leaves the host empty and another
  // can be tried.
  getFilterVersion_ = version;
  httpFilterProc_ = proc;
  return true;
}

FilterVersion FilterHost::GetFilterVersion() {
  FilterVersion result;
  if (getFilterVersion_ == nullptr) return result;
  HTTP_FILTER_VERSION record{};
  record.dwServerFilterVersion = HTTP_FILTER_REVISION;
  result.ok = getFilterVersion_(&record) != FALSE;
  result.filterVersion = record.dwFilterVersion;
  result.flags = record.dwFlags;
  // The filter fills this array itself and may leave out the terminator, so the scan stops at the
  // array's size.
  result.description.assign(record.lpszFilterDesc,
                            strnlen(record.lpszFilterDesc, sizeof record.lpszFilterDesc));
  return result;
}

namespace {

void WINAPI AddReportEntry(void* context, DWORD kind, const char* text) {
  auto* report = static_cast<StartupReport*>(context);
  if (kind == FILTER_REPORT_FILE) report->files.emplace_back(text);
  if (kind == FILTER_REPORT_PROBLEM) report->problems.emplace_back(text);
}

}  // namespace

StartupReport FilterHost::Report() const {
  StartupReport report;
  if (!library_.IsOpen()) return report;
  auto get = reinterpret_cast<PFN_GETFILTERREPORT>(library_.Find(FILTER_REPORT_EXPORT));
  if (get != nullptr) get(AddReportEntry, &report);
  return report;
}

FilterOutcome FilterHost::Run(const FilterRequest& request) const {
  RequestContext context(request);
  if (httpFilterProc_ == nullptr) {
    context.Outcome().status = SF_STATUS_REQ_NEXT_NOTIFICATION;
    // Outcome() returns a reference, so without the move the record would be copied out of a
    // context about to be destroyed.
    return std::move(context.Outcome());
  }
  context.Outcome().status =
      httpFilterProc_(context.Context(), SF_NOTIFY_PREPROC_HEADERS, context.PreprocHeaders());
  return std::move(context.Outcome());
}

bool FilterHost::Unload() {
  // Both point into the library, so they are cleared before it closes; a later Run then finds null
  // and calls nothing.
  getFilterVersion_ = nullptr;
  httpFilterProc_ = nullptr;
  return library_.Close();
}

}  // namespace quovara
