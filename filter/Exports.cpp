// The exports of the QuovaraFilter library and the life of its single filter object: the
// two ISAPI entry points and, in the Linux library only, GetFilterReport, the start-up
// report of platform/FilterReport.h (the Windows DLLs export exactly the two).
//
// The object is created when the host loads the library and destroyed when the host
// unloads it. The exports forward to it and never let an exception out: any failure
// underneath gives the neutral answer (FALSE, or "next notification").
//
// This file's initialiser runs before those of the code linked into the library, so that
// code must not rely on objects that need dynamic initialisation (it has none); the
// finaliser runs before the library's static objects are destroyed.
#include "filter/DLL.h"
#include "platform/FilterReport.h"
#include "platform/httpfilt.h"

#ifdef _WIN32
// A DLL exports what its module-definition file (QuovaraFilter.def) names.
#define QUOVARA_EXPORT
#else
#define QUOVARA_EXPORT __attribute__((visibility("default")))
#endif

namespace {

__attribute__((constructor)) void LoadFilter() {
  try {
    new quovara::DLL();  // registers itself as the library's filter object
  } catch (...) {
    // Without a filter object the exports answer neutrally.
  }
}

__attribute__((destructor)) void UnloadFilter() { delete quovara::HttpFilter::Instance(); }

}  // namespace

extern "C" QUOVARA_EXPORT BOOL WINAPI GetFilterVersion(HTTP_FILTER_VERSION* pVer) {
  quovara::HttpFilter* filter = quovara::HttpFilter::Instance();
  if (filter == nullptr) return FALSE;
  try {
    return filter->GetFilterVersion(pVer);
  } catch (...) {
    return FALSE;
  }
}

extern "C" QUOVARA_EXPORT DWORD WINAPI HttpFilterProc(HTTP_FILTER_CONTEXT* pfc,
                                                      DWORD NotificationType,
                                                      VOID* pvNotification) {
  quovara::HttpFilter* filter = quovara::HttpFilter::Instance();
  if (filter == nullptr) return SF_STATUS_REQ_NEXT_NOTIFICATION;
  try {
    return filter->HttpFilterProc(pfc, NotificationType, pvNotification);
  } catch (...) {
    return SF_STATUS_REQ_NEXT_NOTIFICATION;
  }
}

#ifndef _WIN32
extern "C" QUOVARA_EXPORT void WINAPI GetFilterReport(PFN_FILTERREPORTENTRY entry, void* context) {
  // The library's one filter object is its DLL (LoadFilter).
  auto* filter = static_cast<quovara::DLL*>(quovara::HttpFilter::Instance());
  if (filter == nullptr || entry == nullptr) return;
  try {
    filter->Report(entry, context);
  } catch (...) {
    // Nothing the report meets leaves the export.
  }
}
#endif
