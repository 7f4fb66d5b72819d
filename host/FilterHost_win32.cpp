// FilterHost on Windows: loading a filter DLL with LoadLibraryA and driving it, as IIS
// does (see FilterHost.h).
#include <windows.h>

#include <cstring>

#include "host/FilterHost.h"

namespace quovara {

// Holds one filter DLL at a time and calls its two exports inside this process. Load stores the
// module and both function pointers together, once both exports are found, so a failed Load leaves
// the object as it was. GetFilterVersion and Run go through those pointers and fall back to a
// default answer when nothing is loaded. Unload clears them, and the destructor runs it so that
// the module reference is given back.
FilterHost::~FilterHost() { Unload(); }

bool FilterHost::Load(const std::string& path, std::string* error) {
  if (handle_ != nullptr) {
    if (error) *error = "a filter is already loaded";
    return false;
  }
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    if (error) *error = path + ": LoadLibraryA failed, error " + std::to_string(GetLastError());
    return false;
  }
  // Through void*: GetProcAddress gives every export one function type.
  auto version = reinterpret_cast<PFN_GETFILTERVERSION>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetFilterVersion")));
  auto proc = reinterpret_cast<PFN_HTTPFILTERPROC>(
      reinterpret_cast<void*>(GetProcAddress(module, "HttpFilterProc")));
  if (version == nullptr || proc == nullptr) {
    if (error) *error = path + ": not an ISAPI filter (GetFilterVersion or HttpFilterProc missing)";
    // Gives back the reference LoadLibraryA took, since handle_ is not set yet and Unload would
    // not do it.
    FreeLibrary(module);
    return false;
  }
  handle_ = module;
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
  // The length is bounded by the array, so a description that fills it without a terminator is not
  // read past its end.
  result.description.assign(record.lpszFilterDesc,
                            strnlen(record.lpszFilterDesc, sizeof record.lpszFilterDesc));
  return result;
}

FilterOutcome FilterHost::Run(const FilterRequest& request) const {
  RequestContext context(request);
  if (httpFilterProc_ == nullptr) {
    // With no filter the request simply passes on, as if a filter had declined it.
    context.Outcome().status = SF_STATUS_REQ_NEXT_NOTIFICATION;
    return std::move(context.Outcome());
  }
  context.Outcome().status =
      httpFilterProc_(context.Context(), SF_NOTIFY_PREPROC_HEADERS, context.PreprocHeaders());
  return std::move(context.Outcome());
}

bool FilterHost::Unload() {
  if (handle_ == nullptr) return false;
  // Drops only the reference Load took; if another is held in the process, the module stays and
  // the result is false.
  FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  getFilterVersion_ = nullptr;
  httpFilterProc_ = nullptr;
  // The DLL is gone when the process no longer has a module of that path.
  return GetModuleHandleA(path_.c_str()) == nullptr;
}

}  // namespace quovara
