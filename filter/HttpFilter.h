// HttpFilter: the filter base behind the two exports of an ISAPI filter library.
//
// The library holds exactly one filter object. Constructing it registers it as the object
// the exports forward to; destroying it unregisters it. HttpFilterProc dispatches each
// notification to its handler; every handler but the ones a filter overrides does nothing
// and answers SF_STATUS_REQ_NEXT_NOTIFICATION. Errors inside (a missing context or record,
// out of memory) are raised as exceptions, which the exports catch (Exports.cpp).
//
// Construction and destruction run while the host loads and unloads the library, before
// the first and after the last call; the other calls may come from any number of host
// threads at once.
#pragma once

#include "platform/httpfilt.h"

namespace quovara {

class HttpFilter {
 public:
  HttpFilter();
  virtual ~HttpFilter();
  HttpFilter(const HttpFilter&) = delete;
  HttpFilter& operator=(const HttpFilter&) = delete;

  // The registered filter object, or none before construction and after destruction.
  static HttpFilter* Instance();

  // Dispatches one notification by type; throws std::invalid_argument without a context.
  virtual DWORD HttpFilterProc(HTTP_FILTER_CONTEXT* pfc, DWORD notificationType,
                               void* notification);
  // Base registration: low order, revision 6.0, empty description; throws without a record.
  virtual BOOL GetFilterVersion(HTTP_FILTER_VERSION* version);

  // One handler per notification, in this order; each defaults to "next notification".
  virtual DWORD OnReadRawData(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_RAW_DATA* rawData);
  virtual DWORD OnPreprocHeaders(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers);
  virtual DWORD OnAuthentication(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_AUTHENT* authent);
  virtual DWORD OnUrlMap(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_URL_MAP* urlMap);
  virtual DWORD OnSendRawData(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_RAW_DATA* rawData);
  virtual DWORD OnLog(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_LOG* log);
  virtual DWORD OnEndOfNetSession(HTTP_FILTER_CONTEXT* pfc);
  virtual DWORD OnEndOfRequest(HTTP_FILTER_CONTEXT* pfc);
  virtual DWORD OnAuthComplete(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_AUTH_COMPLETE_INFO* info);
  virtual DWORD OnSendResponse(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_SEND_RESPONSE* response);
  virtual DWORD OnAccessDenied(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_ACCESS_DENIED* denied);
};

}  // namespace quovara
