// FilterHost: loading a filter library with dlopen and driving it (see FilterHost.h).
#include "host/FilterHost.h"

#include <dlfcn.h>

#include <cstring>

namespace quovara {

FilterHost::~FilterHost() { Unload(); }

bool FilterHost::Load(const std::string& path, std::string* error) {
  if (handle_ != nullptr) {
    if (error) *error = "a filter is already loaded";
    return false;
  }
  // RTLD_LOCAL keeps the filter's own symbols out of the host's namespace, as a DLL's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error) *error = dlerror();
    return false;
  }
  auto version = reinterpret_cast<PFN_GETFILTERVERSION>(dlsym(handle, "GetFilterVersion"));
  auto proc = reinterpret_cast<PFN_HTTPFILTERPROC>(dlsym(handle, "HttpFilterProc"));
  if (version == nullptr || proc == nullptr) {
    if (error) *error = path + ": not an ISAPI filter (GetFilterVersion or HttpFilterProc missing)";
    dlclose(handle);
    return false;
  }
  handle_ = handle;
  path_ = path;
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
  result.description.assign(record.lpszFilterDesc,
                            strnlen(record.lpszFilterDesc, sizeof record.lpszFilterDesc));
  return result;
}

FilterOutcome FilterHost::Run(const FilterRequest& request) const {
  RequestContext context(request);
  if (httpFilterProc_ == nullptr) {
    context.Outcome().status = SF_STATUS_REQ_NEXT_NOTIFICATION;
    return std::move(context.Outcome());
  }
  context.Outcome().status =
      httpFilterProc_(context.Context(), SF_NOTIFY_PREPROC_HEADERS, context.PreprocHeaders());
  return std::move(context.Outcome());
}

bool FilterHost::Unload() {
  if (handle_ == nullptr) return false;
  dlclose(handle_);
  handle_ = nullptr;
  getFilterVersion_ = nullptr;
  httpFilterProc_ = nullptr;
  // The library is gone when asking for it without loading finds nothing.
  void* still = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still == nullptr) return true;
  dlclose(still);
  return false;
}

}  // namespace quovara
