/*
 * ISAPI filter declarations: the structures, constants and function types through which
 * a web server host and a filter library talk, laid out in IIS's documented field order.
 *
 * A plain C header, usable from C (the nginx host module) and C++ (the filter, the
 * in-process host). On Windows it hands over to the SDK's own header; elsewhere it
 * declares the same names with fixed-width POSIX types. It holds no state; any thread
 * may use it.
 */
#ifndef QUOVARA_HTTPFILT_H
#define QUOVARA_HTTPFILT_H

#ifdef _WIN32

/* MinGW-w64's SDK header; it declares the exports but not their pointer types. */
#include <windows.h>
/* windows.h first: httpfilt.h uses its types. */
#include <httpfilt.h>

typedef BOOL(WINAPI* PFN_GETFILTERVERSION)(HTTP_FILTER_VERSION* pVer);
typedef DWORD(WINAPI* PFN_HTTPFILTERPROC)(HTTP_FILTER_CONTEXT* pfc, DWORD NotificationType,
                                          VOID* pvNotification);

#else /* POSIX */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Windows base types, as the filter interface uses them. */
typedef int BOOL;
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef uint32_t ULONG;
typedef uintptr_t ULONG_PTR;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Calling convention marker; the platform's default convention here. */
#ifndef WINAPI
#define WINAPI
#endif

/* Revision 6.0 of the filter interface: MAKELONG(0, 6). */
#define HTTP_FILTER_REVISION 0x00060000u

#define SF_MAX_USERNAME (256 + 1)
#define SF_MAX_PASSWORD (256 + 1)
#define SF_MAX_AUTH_TYPE (32 + 1)
/* The filter description: at most 256 characters plus the terminator. */
#define SF_MAX_FILTER_DESC_LEN (256 + 1)

/* Requests a filter can make through ServerSupportFunction. */
enum SF_REQ_TYPE {
  SF_REQ_SEND_RESPONSE_HEADER = 0, /* pData: status text; ul1: header block; ul2: 0 */
  SF_REQ_ADD_HEADERS_ON_DENIAL,
  SF_REQ_SET_NEXT_READ_SIZE,
  SF_REQ_SET_PROXY_INFO,
  SF_REQ_GET_CONNID,
  SF_REQ_SET_CERTIFICATE_INFO,
  SF_REQ_GET_PROPERTY,
  SF_REQ_NORMALIZE_URL,
  SF_REQ_DISABLE_NOTIFICATIONS
};

/* Statuses a filter returns from HttpFilterProc. */
enum SF_STATUS_TYPE {
  SF_STATUS_REQ_FINISHED = 0x8000000,
  SF_STATUS_REQ_FINISHED_KEEP_CONN,   /* 0x8000001: a response was sent, keep the connection */
  SF_STATUS_REQ_NEXT_NOTIFICATION,    /* 0x8000002: carry on, the next filter is called */
  SF_STATUS_REQ_HANDLED_NOTIFICATION, /* 0x8000003: carry on, no further filter is called */
  SF_STATUS_REQ_ERROR,
  SF_STATUS_REQ_READ_NEXT
};

/* Notification flags (dwFlags of HTTP_FILTER_VERSION, NotificationType of HttpFilterProc). */
#define SF_NOTIFY_SECURE_PORT 0x00000001u
#define SF_NOTIFY_NONSECURE_PORT 0x00000002u
#define SF_NOTIFY_READ_RAW_DATA 0x00008000u
#define SF_NOTIFY_PREPROC_HEADERS 0x00004000u
#define SF_NOTIFY_AUTHENTICATION 0x00002000u
#define SF_NOTIFY_URL_MAP 0x00001000u
#define SF_NOTIFY_ACCESS_DENIED 0x00000800u
#define SF_NOTIFY_SEND_RESPONSE 0x00000040u
#define SF_NOTIFY_SEND_RAW_DATA 0x00000400u
#define SF_NOTIFY_LOG 0x00000200u
#define SF_NOTIFY_END_OF_REQUEST 0x00000080u
#define SF_NOTIFY_END_OF_NET_SESSION 0x00000100u
#define SF_NOTIFY_AUTH_COMPLETE 0x04000000u

/* Priority of the filter among the host's filters. */
#define SF_NOTIFY_ORDER_HIGH 0x00080000u
#define SF_NOTIFY_ORDER_MEDIUM 0x00040000u
#define SF_NOTIFY_ORDER_LOW 0x00020000u
#define SF_NOTIFY_ORDER_DEFAULT SF_NOTIFY_ORDER_LOW
#define SF_NOTIFY_ORDER_MASK (SF_NOTIFY_ORDER_HIGH | SF_NOTIFY_ORDER_MEDIUM | SF_NOTIFY_ORDER_LOW)

/* The filter's registration, filled in by GetFilterVersion. */
typedef struct _HTTP_FILTER_VERSION {
  DWORD dwServerFilterVersion; /* set by the host; the filter does not read it */
  DWORD dwFilterVersion;       /* set by the filter */
  CHAR lpszFilterDesc[SF_MAX_FILTER_DESC_LEN];
  DWORD dwFlags; /* notifications wanted and priority */
} HTTP_FILTER_VERSION, *PHTTP_FILTER_VERSION;

/* The per-call context: the host's callbacks, each taking this context first. */
typedef struct _HTTP_FILTER_CONTEXT {
  DWORD cb;
  DWORD Revision;
  PVOID ServerContext; /* the host's own data for this request */
  DWORD ulReserved;
  BOOL fIsSecurePort;
  PVOID pFilterContext;

  /* Copies a server variable into lpvBuffer; on a too-small buffer fails and sets the
   * size needed. */
  BOOL(WINAPI* GetServerVariable)
  (struct _HTTP_FILTER_CONTEXT* pfc, LPSTR lpszVariableName, LPVOID lpvBuffer, LPDWORD lpdwSize);
  BOOL(WINAPI* AddResponseHeaders)
  (struct _HTTP_FILTER_CONTEXT* pfc, LPSTR lpszHeaders, DWORD dwReserved);
  BOOL(WINAPI* WriteClient)
  (struct _HTTP_FILTER_CONTEXT* pfc, LPVOID Buffer, LPDWORD lpdwBytes, DWORD dwReserved);
  VOID*(WINAPI* AllocMem)(struct _HTTP_FILTER_CONTEXT* pfc, DWORD cbSize, DWORD dwReserved);
  BOOL(WINAPI* ServerSupportFunction)
  (struct _HTTP_FILTER_CONTEXT* pfc, enum SF_REQ_TYPE sfReq, PVOID pData, ULONG_PTR ul1,
   ULONG_PTR ul2);
} HTTP_FILTER_CONTEXT, *PHTTP_FILTER_CONTEXT;

/* The record of SF_NOTIFY_PREPROC_HEADERS (also used for SF_NOTIFY_SEND_RESPONSE). */
typedef struct _HTTP_FILTER_PREPROC_HEADERS {
  /* Copies a header ("Host:", or the pseudo-headers "url", "method", "version") into
   * lpvBuffer; on a too-small buffer fails and sets the size needed. */
  BOOL(WINAPI* GetHeader)
  (struct _HTTP_FILTER_CONTEXT* pfc, LPSTR lpszName, LPVOID lpvBuffer, LPDWORD lpdwSize);
  /* Replaces a header (name ends in ":"); an empty value deletes it. */
  BOOL(WINAPI* SetHeader)(struct _HTTP_FILTER_CONTEXT* pfc, LPSTR lpszName, LPSTR lpszValue);
  /* Adds a header (name ends in ":"). */
  BOOL(WINAPI* AddHeader)(struct _HTTP_FILTER_CONTEXT* pfc, LPSTR lpszName, LPSTR lpszValue);
  DWORD HttpStatus;
  DWORD dwReserved;
} HTTP_FILTER_PREPROC_HEADERS, *PHTTP_FILTER_PREPROC_HEADERS;

typedef HTTP_FILTER_PREPROC_HEADERS HTTP_FILTER_SEND_RESPONSE;
typedef HTTP_FILTER_PREPROC_HEADERS* PHTTP_FILTER_SEND_RESPONSE;

/* The record of SF_NOTIFY_READ_RAW_DATA and SF_NOTIFY_SEND_RAW_DATA. */
typedef struct _HTTP_FILTER_RAW_DATA {
  PVOID pvInData;
  DWORD cbInData;
  DWORD cbInBuffer;
  DWORD dwReserved;
} HTTP_FILTER_RAW_DATA, *PHTTP_FILTER_RAW_DATA;

/* The record of SF_NOTIFY_AUTHENTICATION. */
typedef struct _HTTP_FILTER_AUTHENT {
  CHAR* pszUser;
  DWORD cbUserBuff;
  CHAR* pszPassword;
  DWORD cbPasswordBuff;
} HTTP_FILTER_AUTHENT, *PHTTP_FILTER_AUTHENT;

/* The record of SF_NOTIFY_URL_MAP. */
typedef struct _HTTP_FILTER_URL_MAP {
  const CHAR* pszURL;
  CHAR* pszPhysicalPath;
  DWORD cbPathBuff;
} HTTP_FILTER_URL_MAP, *PHTTP_FILTER_URL_MAP;

/* The record of SF_NOTIFY_ACCESS_DENIED. */
typedef struct _HTTP_FILTER_ACCESS_DENIED {
  const CHAR* pszURL;
  const CHAR* pszPhysicalPath;
  DWORD dwReason;
} HTTP_FILTER_ACCESS_DENIED, *PHTTP_FILTER_ACCESS_DENIED;

/* The record of SF_NOTIFY_LOG. */
typedef struct _HTTP_FILTER_LOG {
  const CHAR* pszClientHostName;
  const CHAR* pszClientUserName;
  const CHAR* pszServerName;
  const CHAR* pszOperation;
  const CHAR* pszTarget;
  const CHAR* pszParameters;
  DWORD dwHttpStatus;
  DWORD dwWin32Status;
  DWORD dwBytesSent;
  DWORD dwBytesRecvd;
  DWORD msTimeForProcessing;
} HTTP_FILTER_LOG, *PHTTP_FILTER_LOG;

/* The record of SF_NOTIFY_AUTH_COMPLETE. The user token is an opaque handle here. */
typedef struct _HTTP_FILTER_AUTH_COMPLETE_INFO {
  BOOL(WINAPI* GetHeader)
  (struct _HTTP_FILTER_CONTEXT* pfc, LPSTR lpszName, LPVOID lpvBuffer, LPDWORD lpdwSize);
  BOOL(WINAPI* SetHeader)(struct _HTTP_FILTER_CONTEXT* pfc, LPSTR lpszName, LPSTR lpszValue);
  BOOL(WINAPI* AddHeader)(struct _HTTP_FILTER_CONTEXT* pfc, LPSTR lpszName, LPSTR lpszValue);
  BOOL(WINAPI* GetUserToken)(struct _HTTP_FILTER_CONTEXT* pfc, PVOID* phToken);
  DWORD HttpStatus;
  BOOL fResetAuth;
  DWORD dwReserved;
} HTTP_FILTER_AUTH_COMPLETE_INFO, *PHTTP_FILTER_AUTH_COMPLETE_INFO;

/* The two exports of a filter library, and their types for lookup with dlsym. */
BOOL WINAPI GetFilterVersion(HTTP_FILTER_VERSION* pVer);
DWORD WINAPI HttpFilterProc(HTTP_FILTER_CONTEXT* pfc, DWORD NotificationType, VOID* pvNotification);

typedef BOOL(WINAPI* PFN_GETFILTERVERSION)(HTTP_FILTER_VERSION* pVer);
typedef DWORD(WINAPI* PFN_HTTPFILTERPROC)(HTTP_FILTER_CONTEXT* pfc, DWORD NotificationType,
                                          VOID* pvNotification);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _WIN32 */

#endif /* QUOVARA_HTTPFILT_H */
