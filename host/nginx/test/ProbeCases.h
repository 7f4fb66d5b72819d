/* ProbeCases: what the probe test filter (TestFilter.c built with TEST_FILTER_PROBE) asks
 * its host on every request, and what each ISAPI host answers for the probe request below.
 * The probe reports each answer in a request header of its own; the nginx module's
 * end-to-end test (tests/NginxModule_test.cpp) reads the reports where the upstream
 * receives them, the in-process host's (host/ProbeFilter_test.cpp) from the request the
 * filter leaves, so both hosts are held to the one table. Where the two cannot agree by
 * nature (the in-process host has no connection), a case gives the in-process answer too.
 *
 * Plain C, read by the filter (C) and the tests (C++); constant data only.
 */
#ifndef QUOVARA_HOST_NGINX_TEST_PROBECASES_H
#define QUOVARA_HOST_NGINX_TEST_PROBECASES_H

#ifdef __cplusplus
#define QUOVARA_PROBE_TABLE static constexpr
#else
#define QUOVARA_PROBE_TABLE static const
#endif

/* The probe request: what the client sends (to nginx over 127.0.0.1, realip trusting it
 * for X-Forwarded-For) ... */
#define QUOVARA_PROBE_URL "/shop//dir/page.asp?a=1&b=%20c"

QUOVARA_PROBE_TABLE const char* const quovara_probe_request_headers[] = {
    "Host: www.Example.com:8080",
    "X-Forwarded-For: 81.2.69.160",
    "User-Agent: probe-agent",
    "Content-Type: text/plain",
    "X-Repeat: a",
    "Referer: http://referrer.example/",
    "X-Replace-Me: first",
    "X-Remove-Me: gone",
    "X-Replace-Me: second",
    "X-Kept: kept",
    "x-repeat: b",
    "x-isapi-fixed-case: client",
};

/* ... and what nginx makes of it, which the in-process host is given. */
#define QUOVARA_PROBE_REMOTE_ADDR "81.2.69.160"
#define QUOVARA_PROBE_SERVER_NAME "www.example.com"
#define QUOVARA_PROBE_SCRIPT_NAME "/shop/dir/page.asp"
#define QUOVARA_PROBE_QUERY "a=1&b=%20c"

typedef enum {
  QUOVARA_PROBE_GET_HEADER,   /* GetHeader(name) */
  QUOVARA_PROBE_GET_VARIABLE, /* GetServerVariable(name) */
  QUOVARA_PROBE_SET_HEADER,   /* SetHeader(name, value) */
  QUOVARA_PROBE_ADD_HEADER    /* AddHeader(name, value) */
} quovara_probe_call;

/* An answer as the probe reports it: a value read ("(empty)" for ""), "ok" for a header
 * call that succeeded, "(ENOENT)", "(EINVAL)" and the like for a failure, "(ERANGE n)"
 * with the size needed for a buffer too small. QUOVARA_PROBE_ANY_PORT: a port number. */
#define QUOVARA_PROBE_ANY_PORT "(port)"

typedef struct {
  quovara_probe_call call;
  const char* name;
  const char* value;      /* what Set/AddHeader set */
  unsigned size;          /* the buffer a read offers; 0 for one of 2048 bytes */
  const char* report;     /* the header the answer is reported in, "X-Isapi-...:" */
  const char* answer;     /* the answer of both hosts, or of nginx where they differ */
  const char* in_process; /* the in-process host's where it differs, else NULL */
} quovara_probe_case;

/* In call order: reads of the request as sent, header calls, reads of the changes. */
/* clang-format off */
QUOVARA_PROBE_TABLE quovara_probe_case quovara_probe_cases[] = {
    {QUOVARA_PROBE_GET_HEADER, "url", 0, 0, "X-Isapi-Url:", QUOVARA_PROBE_URL, 0},
    {QUOVARA_PROBE_GET_HEADER, "Host:", 0, 0, "X-Isapi-Host:", "www.Example.com:8080", 0},
    {QUOVARA_PROBE_GET_HEADER, "host", 0, 0, "X-Isapi-Host-No-Colon:", "www.Example.com:8080",
     0},
    {QUOVARA_PROBE_GET_HEADER, "METHOD", 0, 0, "X-Isapi-Method-Header:", "GET", 0},
    {QUOVARA_PROBE_GET_HEADER, "version", 0, 0, "X-Isapi-Version:", "HTTP/1.1", 0},
    {QUOVARA_PROBE_GET_HEADER, "X-Repeat:", 0, 0, "X-Isapi-Repeat:", "a, b", 0},
    {QUOVARA_PROBE_GET_HEADER, "Referer:", 0, 0, "X-Isapi-Referer:", "http://referrer.example/",
     0},
    {QUOVARA_PROBE_GET_HEADER, ":", 0, 0, "X-Isapi-Colon:", "(ENOENT)", 0},
    {QUOVARA_PROBE_GET_HEADER, "X-Absent:", 0, 0, "X-Isapi-Absent:", "(ENOENT)", 0},
    /* too small a buffer: the size needed with its terminator */
    {QUOVARA_PROBE_GET_HEADER, "url", 0, 1, "X-Isapi-Url-Small-Buffer:", "(ERANGE 31)", 0},

    {QUOVARA_PROBE_GET_VARIABLE, "REMOTE_ADDR", 0, 0, "X-Isapi-Remote-Addr:",
     QUOVARA_PROBE_REMOTE_ADDR, 0},
    {QUOVARA_PROBE_GET_VARIABLE, "REMOTE_ADDR", 0, 11, "X-Isapi-Remote-Addr-Small-Buffer:",
     "(ERANGE 12)", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "REMOTE_HOST", 0, 0, "X-Isapi-Remote-Host:",
     QUOVARA_PROBE_REMOTE_ADDR, 0},
    /* the connection's ports and local address: the in-process host has no connection;
     * nginx's client port is realip's, 0 for an address from X-Forwarded-For */
    {QUOVARA_PROBE_GET_VARIABLE, "REMOTE_PORT", 0, 0, "X-Isapi-Remote-Port:", "0",
     "(ENOENT)"},
    {QUOVARA_PROBE_GET_VARIABLE, "SERVER_PORT", 0, 0, "X-Isapi-Server-Port:",
     QUOVARA_PROBE_ANY_PORT, "(ENOENT)"},
    {QUOVARA_PROBE_GET_VARIABLE, "LOCAL_ADDR", 0, 0, "X-Isapi-Local-Addr:", "127.0.0.1",
     "(ENOENT)"},
    {QUOVARA_PROBE_GET_VARIABLE, "SERVER_NAME", 0, 0, "X-Isapi-Server-Name:",
     QUOVARA_PROBE_SERVER_NAME, 0},
    {QUOVARA_PROBE_GET_VARIABLE, "SERVER_PROTOCOL", 0, 0, "X-Isapi-Server-Protocol:",
     "HTTP/1.1", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "REQUEST_METHOD", 0, 0, "X-Isapi-Method:", "GET", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "SCRIPT_NAME", 0, 0, "X-Isapi-Script-Name:",
     QUOVARA_PROBE_SCRIPT_NAME, 0},
    /* nginx decodes the path and merges its slashes; the in-process host takes the URL
     * before its query as it was given */
    {QUOVARA_PROBE_GET_VARIABLE, "URL", 0, 0, "X-Isapi-Url-Variable:",
     QUOVARA_PROBE_SCRIPT_NAME, "/shop//dir/page.asp"},
    {QUOVARA_PROBE_GET_VARIABLE, "QUERY_STRING", 0, 0, "X-Isapi-Query-String:",
     QUOVARA_PROBE_QUERY, 0},
    {QUOVARA_PROBE_GET_VARIABLE, "HTTPS", 0, 0, "X-Isapi-Https:", "off", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "SERVER_PORT_SECURE", 0, 0, "X-Isapi-Server-Port-Secure:",
     "0", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "CONTENT_LENGTH", 0, 0, "X-Isapi-Content-Length:",
     "(ENOENT)", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "CONTENT_TYPE", 0, 0, "X-Isapi-Content-Type:", "text/plain",
     0},
    {QUOVARA_PROBE_GET_VARIABLE, "HTTP_USER_AGENT", 0, 0, "X-Isapi-User-Agent:",
     "probe-agent", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "HTTP_user_agent", 0, 0, "X-Isapi-User-Agent-Lower:",
     "probe-agent", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "HTTP_X_REPEAT", 0, 0, "X-Isapi-Repeat-Variable:", "a, b", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "HTTP_", 0, 0, "X-Isapi-Http-Prefix:", "(ENOENT)", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "http_user_agent", 0, 0, "X-Isapi-Http-Lower:", "(ENOENT)",
     0},
    {QUOVARA_PROBE_GET_VARIABLE, "NO_SUCH_VARIABLE", 0, 0, "X-Isapi-Unknown-Variable:",
     "(ENOENT)", 0},

    {QUOVARA_PROBE_SET_HEADER, "X-Replace-Me:", "replaced", 0, "X-Isapi-Set-Replace:", "ok",
     0},
    {QUOVARA_PROBE_SET_HEADER, "X-Remove-Me:", "", 0, "X-Isapi-Set-Remove:", "ok", 0},
    {QUOVARA_PROBE_SET_HEADER, "Referer:", "", 0, "X-Isapi-Set-Referer:", "ok", 0},
    {QUOVARA_PROBE_SET_HEADER, "Accept-Language:", "xx", 0, "X-Isapi-Set-Language:", "ok", 0},
    {QUOVARA_PROBE_SET_HEADER, "x-repeat:", "c", 0, "X-Isapi-Set-Repeat:", "ok", 0},
    /* a name that a SetHeader has just added is there for the next one, in any case */
    {QUOVARA_PROBE_SET_HEADER, "X-Isapi-Set-Twice:", "1", 0, "X-Isapi-Set-Once:", "ok", 0},
    {QUOVARA_PROBE_SET_HEADER, "x-isapi-set-twice:", "2", 0, "X-Isapi-Set-Again:", "ok", 0},
    /* two headers of one value, then one of them changed: the other keeps it */
    {QUOVARA_PROBE_SET_HEADER, "X-Isapi-Same-A:", "same", 0, "X-Isapi-Set-Same-A:", "ok", 0},
    {QUOVARA_PROBE_SET_HEADER, "X-Isapi-Same-B:", "same", 0, "X-Isapi-Set-Same-B:", "ok", 0},
    {QUOVARA_PROBE_SET_HEADER, "X-Isapi-Same-B:", "other", 0, "X-Isapi-Set-Other-B:", "ok", 0},
    {QUOVARA_PROBE_SET_HEADER, "X-Isapi-Same-C:", "same\r\n", 0, "X-Isapi-Set-Same-Break:",
     "(EINVAL)", 0},
    /* constant names and values, as a filter gives most: the client's header of the name
     * in another case is replaced, not joined; one name set twice keeps the second */
    {QUOVARA_PROBE_SET_HEADER, "X-Isapi-Fixed-Case:", "filter", 0, "X-Isapi-Set-Fixed-Case:",
     "ok", 0},
    {QUOVARA_PROBE_SET_HEADER, "X-Isapi-Fixed-Twice:", "1", 0, "X-Isapi-Set-Fixed-Once:", "ok",
     0},
    {QUOVARA_PROBE_SET_HEADER, "X-Isapi-Fixed-Twice:", "2", 0, "X-Isapi-Set-Fixed-Again:", "ok",
     0},
    {QUOVARA_PROBE_ADD_HEADER, "X-Isapi-Added:", "1", 0, "X-Isapi-Add:", "ok", 0},
    {QUOVARA_PROBE_ADD_HEADER, "X-Isapi-Twice:", "1", 0, "X-Isapi-Add-Once:", "ok", 0},
    {QUOVARA_PROBE_ADD_HEADER, "X-Isapi-Twice:", "2", 0, "X-Isapi-Add-Twice:", "ok", 0},
    /* a line break would smuggle a header into the upstream request */
    {QUOVARA_PROBE_SET_HEADER, "X-Injected:", "a\r\nX-Evil: 1", 0,
     "X-Isapi-Line-Break-Refused:", "(EINVAL)", 0},
    {QUOVARA_PROBE_ADD_HEADER, "X-Injected:", "a\nX-Evil: 1", 0, "X-Isapi-Add-Line-Break:",
     "(EINVAL)", 0},
    {QUOVARA_PROBE_SET_HEADER, "X-Evil:\r\nX-Injected:", "1", 0, "X-Isapi-Name-Line-Break:",
     "(EINVAL)", 0},
    {QUOVARA_PROBE_SET_HEADER, "Bad Name:", "1", 0, "X-Isapi-Bad-Name:", "(EINVAL)", 0},
    {QUOVARA_PROBE_ADD_HEADER, "X-(Paren):", "1", 0, "X-Isapi-Bad-Add-Name:", "(EINVAL)", 0},
    {QUOVARA_PROBE_SET_HEADER, "X-No-Colon", "1", 0, "X-Isapi-No-Colon:", "(EINVAL)", 0},
    {QUOVARA_PROBE_SET_HEADER, "url", "/elsewhere", 0, "X-Isapi-Set-Url:", "(EINVAL)", 0},
    {QUOVARA_PROBE_ADD_HEADER, ":", "1", 0, "X-Isapi-Add-Colon:", "(EINVAL)", 0},

    {QUOVARA_PROBE_GET_HEADER, "url", 0, 0, "X-Isapi-Url-After:", QUOVARA_PROBE_URL, 0},
    {QUOVARA_PROBE_GET_HEADER, "X-Replace-Me:", 0, 0, "X-Isapi-Replaced:", "replaced", 0},
    {QUOVARA_PROBE_GET_HEADER, "X-Repeat:", 0, 0, "X-Isapi-Repeat-After:", "c", 0},
    {QUOVARA_PROBE_GET_HEADER, "Referer:", 0, 0, "X-Isapi-Referer-After:", "(ENOENT)", 0},
    {QUOVARA_PROBE_GET_VARIABLE, "HTTP_ACCEPT_LANGUAGE", 0, 0, "X-Isapi-Language:", "xx", 0},
    {QUOVARA_PROBE_GET_HEADER, "X-Isapi-Twice:", 0, 0, "X-Isapi-Twice-Read:", "1, 2", 0},
    {QUOVARA_PROBE_GET_HEADER, "X-Isapi-Set-Twice:", 0, 0, "X-Isapi-Set-Twice-Read:", "2", 0},
    {QUOVARA_PROBE_GET_HEADER, "X-Isapi-Same-A:", 0, 0, "X-Isapi-Same-A-Read:", "same", 0},
    {QUOVARA_PROBE_GET_HEADER, "X-Isapi-Same-B:", 0, 0, "X-Isapi-Same-B-Read:", "other", 0},
    {QUOVARA_PROBE_GET_HEADER, "X-Isapi-Url:", 0, 0, "X-Isapi-Report-Read:", QUOVARA_PROBE_URL,
     0},
};
/* clang-format on */

/* The request headers the application then receives: every value of the name, joined
 * with ", ", or NULL for none. */
typedef struct {
  const char* name;
  const char* values;
} quovara_probe_result;

/* clang-format off */
QUOVARA_PROBE_TABLE quovara_probe_result quovara_probe_results[] = {
    {"User-Agent", "probe-agent"},
    {"X-Replace-Me", "replaced"},
    {"X-Remove-Me", 0},
    {"Referer", 0},
    {"Accept-Language", "xx"},
    {"X-Repeat", "c"},
    {"X-Kept", "kept"},
    {"X-Isapi-Added", "1"},
    {"X-Isapi-Twice", "1, 2"},
    {"X-Isapi-Fixed-Case", "filter"},
    {"X-Isapi-Fixed-Twice", "2"},
    {"X-Injected", 0},
    {"X-Evil", 0},
    {"Bad Name", 0},
    {"X-No-Colon", 0},
    {"X-Isapi-Url", QUOVARA_PROBE_URL},
};
/* clang-format on */

#ifdef __cplusplus
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AsciiText.h"

namespace quovara::probe {

// The header a case reports in, without its ":".
inline std::string ReportName(const quovara_probe_case& c) {
  std::string name = c.report;
  name.pop_back();
  return name;
}

// True when a reported answer is the one expected (QUOVARA_PROBE_ANY_PORT: a port).
inline bool Matches(std::string_view expected, const std::optional<std::string>& answer) {
  if (!answer) return false;
  if (expected != QUOVARA_PROBE_ANY_PORT) return *answer == expected;
  if (answer->empty() || answer->size() > 5) return false;
  for (char c : *answer) {
    if (c < '0' || c > '9') return false;
  }
  return std::stoi(*answer) > 0 && std::stoi(*answer) < 65536;
}

// Every value of the headers named `name` (without case) joined with ", "; none when
// there is no such header.
inline std::optional<std::string> Values(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  std::optional<std::string> values;
  for (const auto& [n, v] : headers) {
    if (ascii::EqualNoCase(n, name)) values = values ? *values + ", " + v : v;
  }
  return values;
}

}  // namespace quovara::probe
#endif

#endif
