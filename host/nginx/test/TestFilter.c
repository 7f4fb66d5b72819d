/*
 * TestFilter: a small ISAPI filter that the nginx module's end-to-end tests load.
 *
 * One source, built several times with different names and priorities
 * (TEST_FILTER_NAME, TEST_FILTER_ORDER); TEST_FILTER_PROBE adds the probe that makes the
 * calls of ProbeCases.h and reports what the host answered, TEST_FILTER_REFUSE makes
 * GetFilterVersion return FALSE, TEST_FILTER_NO_EXPORTS hides both entry points (a library
 * that is no filter).
 *
 * Every filter appends its name to the request header X-Isapi-Order, so the upstream
 * sees the order in which the filters ran. A request header
 * "X-Test-Action: NAME=ACTION" (or the path /test-action/NAME=ACTION) makes filter NAME
 * respond (302 with its own headers),
 * finish (end without a response), fail (SF_STATUS_REQ_ERROR) or stop the chain
 * (handled). Loading and unloading append "NAME started PID" and "NAME stopped PID"
 * to $QUOVARA_ROOT/test-filters.log, one write per line.
 *
 * Called by the host on its request threads; keeps no state between requests.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/httpfilt.h"
#ifdef TEST_FILTER_PROBE
#include "host/nginx/test/ProbeCases.h"
#endif

#ifndef TEST_FILTER_NAME
#define TEST_FILTER_NAME "test"
#endif
#ifndef TEST_FILTER_ORDER
#define TEST_FILTER_ORDER SF_NOTIFY_ORDER_LOW
#endif
#ifdef TEST_FILTER_NO_EXPORTS
#define TEST_FILTER_ENTRY __attribute__((visibility("hidden")))
#else
#define TEST_FILTER_ENTRY
#endif

static void WriteLifeLine(const char* what) {
  const char* root = getenv("QUOVARA_ROOT");
  char path[4096];
  char line[256];
  if (root == NULL) return;
  snprintf(path, sizeof(path), "%s/test-filters.log", root);
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return;
  int n = snprintf(line, sizeof(line), "%s %s %ld\n", TEST_FILTER_NAME, what, (long)getpid());
  if (write(fd, line, (size_t)n) != n) { /* nothing to report to */
  }
  close(fd);
}

__attribute__((constructor)) static void Started(void) { WriteLifeLine("started"); }
__attribute__((destructor)) static void Stopped(void) { WriteLifeLine("stopped"); }

TEST_FILTER_ENTRY BOOL WINAPI GetFilterVersion(HTTP_FILTER_VERSION* version) {
  version->dwFilterVersion = HTTP_FILTER_REVISION;
  snprintf(version->lpszFilterDesc, SF_MAX_FILTER_DESC_LEN, "Test filter %s", TEST_FILTER_NAME);
  version->dwFlags = SF_NOTIFY_PREPROC_HEADERS | SF_NOTIFY_SECURE_PORT | SF_NOTIFY_NONSECURE_PORT |
                     TEST_FILTER_ORDER;
#ifdef TEST_FILTER_REFUSE
  return FALSE;
#else
  return TRUE;
#endif
}

/* Reads a header or variable into buf; "" when it cannot. */
static void Read(BOOL(WINAPI* get)(HTTP_FILTER_CONTEXT*, LPSTR, LPVOID, LPDWORD),
                 HTTP_FILTER_CONTEXT* pfc, const char* name, char* buf, DWORD size) {
  if (!get(pfc, (LPSTR)name, buf, &size)) buf[0] = '\0';
}

static void AppendOrder(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers) {
  char order[512];
  char value[600];
  Read(headers->GetHeader, pfc, "X-Isapi-Order:", order, sizeof(order));
  snprintf(value, sizeof(value), "%s%s%s", order, order[0] ? "," : "", TEST_FILTER_NAME);
  headers->SetHeader(pfc, "X-Isapi-Order:", value);
}

#ifdef TEST_FILTER_PROBE
static const char* ErrorName(int error) {
  switch (error) {
    case ENOENT:
      return "ENOENT";
    case EINVAL:
      return "EINVAL";
    case ENOMEM:
      return "ENOMEM";
    case ENOTSUP:
      return "ENOTSUP";
    default:
      return "other";
  }
}

/* Makes one call of the table and reports the host's answer as ProbeCases.h writes it. */
static void ProbeCase(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers,
                      const quovara_probe_case* c) {
  char buf[2048];
  char answer[2100];
  DWORD size = c->size != 0 ? c->size : sizeof(buf);
  BOOL ok = FALSE;
  errno = 0;
  buf[0] = '\0';
  switch (c->call) {
    case QUOVARA_PROBE_GET_HEADER:
      ok = headers->GetHeader(pfc, (LPSTR)c->name, buf, &size);
      break;
    case QUOVARA_PROBE_GET_VARIABLE:
      ok = pfc->GetServerVariable(pfc, (LPSTR)c->name, buf, &size);
      break;
    case QUOVARA_PROBE_SET_HEADER:
      ok = headers->SetHeader(pfc, (LPSTR)c->name, (LPSTR)c->value);
      snprintf(buf, sizeof(buf), "ok");
      break;
    case QUOVARA_PROBE_ADD_HEADER:
      ok = headers->AddHeader(pfc, (LPSTR)c->name, (LPSTR)c->value);
      snprintf(buf, sizeof(buf), "ok");
      break;
  }
  if (ok) {
    snprintf(answer, sizeof(answer), "%s", buf[0] ? buf : "(empty)");
  } else if (errno == ERANGE) {
    snprintf(answer, sizeof(answer), "(ERANGE %lu)", (unsigned long)size);
  } else {
    snprintf(answer, sizeof(answer), "(%s)", ErrorName(errno));
  }
  headers->SetHeader(pfc, (LPSTR)c->report, answer);
}

/* Hands what the host answered to the upstream as X-Isapi-* headers. */
static void Probe(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers) {
  for (size_t i = 0; i < sizeof(quovara_probe_cases) / sizeof(quovara_probe_cases[0]); ++i) {
    ProbeCase(pfc, headers, &quovara_probe_cases[i]);
  }
}
#endif

#ifdef TEST_FILTER_PROBE
/* Removes the headers that "X-Test-Remove: NAME,NAME,..." names, in that order, then
 * adds as many headers X-Added-1: 1 ... X-Added-N: N as "X-Test-Add: N" asked for. */
static void RemoveAndAdd(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers) {
  char names[2048];
  char count[16];
  char name[256];
  char value[16];
  Read(headers->GetHeader, pfc, "X-Test-Remove:", names, sizeof(names));
  Read(headers->GetHeader, pfc, "X-Test-Add:", count, sizeof(count));
  for (char* next = names; *next != '\0';) {
    size_t len = strcspn(next, ",");
    snprintf(name, sizeof(name), "%.*s:", (int)len, next);
    headers->SetHeader(pfc, name, "");
    next += len + (next[len] == ',');
  }
  for (int i = 1; i <= atoi(count); ++i) {
    snprintf(name, sizeof(name), "X-Added-%d:", i);
    snprintf(value, sizeof(value), "%d", i);
    headers->AddHeader(pfc, name, value);
  }
}
#endif

/* The ACTION that the X-Test-Action header, or a path /test-action/NAME=ACTION, names
 * for this filter, or "". */
static void Action(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers, char* action,
                   size_t size) {
  static const char kPath[] = "/test-action/";
  char value[256];
  const char* prefix = TEST_FILTER_NAME "=";
  action[0] = '\0';
  Read(pfc->GetServerVariable, pfc, "SCRIPT_NAME", value, sizeof(value));
  if (strncmp(value, kPath, sizeof(kPath) - 1) == 0) {
    memmove(value, value + sizeof(kPath) - 1, strlen(value + sizeof(kPath) - 1) + 1);
  } else {
    Read(headers->GetHeader, pfc, "X-Test-Action:", value, sizeof(value));
  }
  if (strncmp(value, prefix, strlen(prefix)) == 0) {
    snprintf(action, size, "%s", value + strlen(prefix));
  }
}

TEST_FILTER_ENTRY DWORD WINAPI HttpFilterProc(HTTP_FILTER_CONTEXT* pfc, DWORD type,
                                              VOID* notification) {
  HTTP_FILTER_PREPROC_HEADERS* headers = notification;
  char action[256];
  if (type != SF_NOTIFY_PREPROC_HEADERS) return SF_STATUS_REQ_NEXT_NOTIFICATION;

  AppendOrder(pfc, headers);
#ifdef TEST_FILTER_PROBE
  Probe(pfc, headers);
  RemoveAndAdd(pfc, headers);
#endif
  Action(pfc, headers, action, sizeof(action));
  if (strcmp(action, "respond") == 0) {
    pfc->ServerSupportFunction(pfc, SF_REQ_SEND_RESPONSE_HEADER, "302 Redirect",
                               (ULONG_PTR) "Location: /elsewhere?from=filter\r\n"
                                           "X-Isapi-Extra: yes\r\n\r\n",
                               0);
    return SF_STATUS_REQ_FINISHED_KEEP_CONN;
  }
  if (strcmp(action, "respond-bad") == 0) {
    BOOL ok = pfc->ServerSupportFunction(pfc, SF_REQ_SEND_RESPONSE_HEADER, "Redirect",
                                         (ULONG_PTR) "Location: /x\r\n\r\n", 0);
    headers->SetHeader(pfc, "X-Isapi-Bad-Status-Refused:", ok ? "no" : "yes");
    return SF_STATUS_REQ_NEXT_NOTIFICATION;
  }
  if (strcmp(action, "finish") == 0) return SF_STATUS_REQ_FINISHED;
  if (strcmp(action, "error") == 0) return SF_STATUS_REQ_ERROR;
  if (strcmp(action, "handled") == 0) return SF_STATUS_REQ_HANDLED_NOTIFICATION;
  return SF_STATUS_REQ_NEXT_NOTIFICATION;
}
