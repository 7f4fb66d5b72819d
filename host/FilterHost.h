// FilterHost: the in-process ISAPI host. Loads one filter library by path, registers it
// through GetFilterVersion and runs requests through its HttpFilterProc, recording what
// the filter did to each.
//
// Owned by its caller (a test, the quovara tool, a benchmark). Load, GetFilterVersion and
// Unload run on one thread while no request runs; Run may then be called from any number
// of threads at once, each request having its own RequestContext.
#pragma once

#include <string>
#include <vector>

#include "host/RequestContext.h"
#include "platform/SharedLibrary.h"
#include "platform/httpfilt.h"

namespace quovara {

// What GetFilterVersion answered.
struct FilterVersion {
  bool ok = false;          // the export's result
  DWORD filterVersion = 0;  // dwFilterVersion
  DWORD flags = 0;          // dwFlags: notifications and priority
  std::string description;  // lpszFilterDesc, read within its buffer
};

// What the filter's start-up report gave (platform/FilterReport.h); empty for a library
// without one.
struct StartupReport {
  std::vector<std::string> files;
  std::vector<std::string> problems;
};

class FilterHost {
 public:
  FilterHost() = default;
  ~FilterHost();
  FilterHost(const FilterHost&) = delete;
  FilterHost& operator=(const FilterHost&) = delete;

  // Loads the library and finds its two exports; false with a reason in *error.
  bool Load(const std::string& path, std::string* error);
  // Calls GetFilterVersion once, as a web server does right after loading.
  FilterVersion GetFilterVersion();
  // Asks the library for its start-up report, as a host does after GetFilterVersion.
  StartupReport Report() const;
  // Runs one request through SF_NOTIFY_PREPROC_HEADERS. Thread-safe.
  FilterOutcome Run(const FilterRequest& request) const;
  // Unloads the library; true when it has left the process (its destructors ran).
  bool Unload();
  // True between a successful Load and Unload.
  bool Loaded() const { return library_.IsOpen(); }
  // The two exports as found, for calls the host itself never makes (tests).
  PFN_GETFILTERVERSION GetFilterVersionExport() const { return getFilterVersion_; }
  PFN_HTTPFILTERPROC HttpFilterProcExport() const { return httpFilterProc_; }

 private:
  SharedLibrary library_;
  PFN_GETFILTERVERSION getFilterVersion_ = nullptr;
  PFN_HTTPFILTERPROC httpFilterProc_ = nullptr;
};

}  // namespace quovara
