// HttpFilter: registration of the single filter object, dispatch and default handlers.
#include "filter/HttpFilter.h"

#include <atomic>
#include <stdexcept>

namespace quovara {

namespace {

// The library's single filter object; set and cleared by its constructor and destructor.
std::atomic<HttpFilter*> registered{nullptr};

// Casts the untyped notification pointer to the record type the caller names. The cast itself
// checks nothing, so each case label in HttpFilterProc must be paired with the right record. A
// null pointer throws here, which keeps it from reaching a handler that takes a record.
template <typename Record>
Record* Require(void* notification) {
  if (notification == nullptr) throw std::invalid_argument("notification record missing");
  return static_cast<Record*>(notification);
}

}  // namespace

// The pointer is published while a derived filter is still under construction, so no notification
// may arrive before the whole object is built. A second object would simply replace the first.
HttpFilter::HttpFilter() { registered.store(this); }

HttpFilter::~HttpFilter() {
  // A copy is needed because compare_exchange_strong overwrites its expected value when the
  // comparison fails.
  HttpFilter* self = this;
  // Clears the pointer only while it still names this object; if another filter has registered
  // since, that registration stays.
  registered.compare_exchange_strong(self, nullptr);
}

HttpFilter* HttpFilter::Instance() { return registered.load(); }

DWORD HttpFilter::HttpFilterProc(HTTP_FILTER_CONTEXT* pfc, DWORD notificationType,
                                 void* notification) {
  if (pfc == nullptr) throw std::invalid_argument("filter context missing");
  switch (notificationType) {
    case SF_NOTIFY_READ_RAW_DATA:
      return OnReadRawData(pfc, Require<HTTP_FILTER_RAW_DATA>(notification));
    case SF_NOTIFY_PREPROC_HEADERS:
      return OnPreprocHeaders(pfc, Require<HTTP_FILTER_PREPROC_HEADERS>(notification));
    case SF_NOTIFY_AUTHENTICATION:
      return OnAuthentication(pfc, Require<HTTP_FILTER_AUTHENT>(notification));
    case SF_NOTIFY_URL_MAP:
      return OnUrlMap(pfc, Require<HTTP_FILTER_URL_MAP>(notification));
    case SF_NOTIFY_SEND_RAW_DATA:
      return OnSendRawData(pfc, Require<HTTP_FILTER_RAW_DATA>(notification));
    case SF_NOTIFY_LOG:
      return OnLog(pfc, Require<HTTP_FILTER_LOG>(notification));
    case SF_NOTIFY_END_OF_NET_SESSION:
      // These notifications are dispatched without Require, so a null record is accepted and the
      // handler gets the context alone.
      return OnEndOfNetSession(pfc);
    case SF_NOTIFY_END_OF_REQUEST:
      return OnEndOfRequest(pfc);
    case SF_NOTIFY_AUTH_COMPLETE:
      return OnAuthComplete(pfc, Require<HTTP_FILTER_AUTH_COMPLETE_INFO>(notification));
    case SF_NOTIFY_SEND_RESPONSE:
      return OnSendResponse(pfc, Require<HTTP_FILTER_SEND_RESPONSE>(notification));
    case SF_NOTIFY_ACCESS_DENIED:
      return OnAccessDenied(pfc, Require<HTTP_FILTER_ACCESS_DENIED>(notification));
    default:
      // An unknown type is passed on without looking at its record, so null does not throw here.
      return SF_STATUS_REQ_NEXT_NOTIFICATION;
  }
}

BOOL HttpFilter::GetFilterVersion(HTTP_FILTER_VERSION* version) {
  if (version == nullptr) throw std::invalid_argument("filter version record missing");
  // Only the order is set. A derived filter must add the notifications it wants, or none are
  // requested.
  version->dwFlags = SF_NOTIFY_ORDER_DEFAULT;
  version->dwFilterVersion = HTTP_FILTER_REVISION;
  // The terminator alone makes the description empty; the rest of the array is left untouched.
  version->lpszFilterDesc[0] = '\0';
  return TRUE;
}

DWORD HttpFilter::OnReadRawData(HTTP_FILTER_CONTEXT*, HTTP_FILTER_RAW_DATA*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
DWORD HttpFilter::OnPreprocHeaders(HTTP_FILTER_CONTEXT*, HTTP_FILTER_PREPROC_HEADERS*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
DWORD HttpFilter::OnAuthentication(HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTHENT*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
DWORD HttpFilter::OnUrlMap(HTTP_FILTER_CONTEXT*, HTTP_FILTER_URL_MAP*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
DWORD HttpFilter::OnSendRawData(HTTP_FILTER_CONTEXT*, HTTP_FILTER_RAW_DATA*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
DWORD HttpFilter::OnLog(HTTP_FILTER_CONTEXT*, HTTP_FILTER_LOG*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
DWORD HttpFilter::OnEndOfNetSession(HTTP_FILTER_CONTEXT*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
DWORD HttpFilter::OnEndOfRequest(HTTP_FILTER_CONTEXT*) { return SF_STATUS_REQ_NEXT_NOTIFICATION; }
DWORD HttpFilter::OnAuthComplete(HTTP_FILTER_CONTEXT*, HTTP_FILTER_AUTH_COMPLETE_INFO*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
DWORD HttpFilter::OnSendResponse(HTTP_FILTER_CONTEXT*, HTTP_FILTER_SEND_RESPONSE*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
DWORD HttpFilter::OnAccessDenied(HTTP_FILTER_CONTEXT*, HTTP_FILTER_ACCESS_DENIED*) {
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}

}  // namespace quovara
