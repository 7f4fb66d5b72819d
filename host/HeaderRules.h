/* HeaderRules: the rules an ISAPI host applies to the header names and values a filter
 * gives it, shared by the in-process host (host/RequestContext) and the nginx module
 * (host/nginx, written in C), so that both accept, refuse and find the same things.
 *
 * ISAPI header names end in ":" ("Host:"); GetHeader also takes a name without it, and
 * three pseudo-headers ("url", "method", "version", in any case). SetHeader and AddHeader
 * take only "Name:" with an HTTP token as the name, and values without a line break, so
 * that nothing can be smuggled into the request a server passes on. The server variable
 * HTTP_<NAME> is the header <NAME> with '_' read as '-', found without case.
 *
 * Plain C with no state; any thread may call.
 */
#ifndef QUOVARA_HOST_HEADERRULES_H
#define QUOVARA_HOST_HEADERRULES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each byte of an HTTP token in lower case; 0 for a byte that is no token byte. One
 * look-up checks and lowers a byte of a header name. */
extern const unsigned char quovara_token_lower[256];

/* What a GetHeader name stands for. */
typedef enum {
  QUOVARA_HEADER_FIELD = 0, /* a request header: "Host:" or "Host" */
  QUOVARA_HEADER_URL,       /* "url": the request URL with its query, as sent */
  QUOVARA_HEADER_METHOD,    /* "method": the request line's method */
  QUOVARA_HEADER_VERSION    /* "version": the request line's version, "HTTP/1.1" */
} quovara_header_kind;

/* Which kind of name GetHeader was given. */
quovara_header_kind quovara_header_kind_of(const char* name);

/* The length of the request header name that a GetHeader name of len bytes (not a
 * pseudo-header) looks up: the name without a trailing ":". 0 names no header. */
size_t quovara_header_lookup_length(const char* name, size_t len);

/* True when the len bytes are an HTTP token, at least one byte: a header name. */
int quovara_is_token(const char* name, size_t len);

/* The length of the token before the ":" of a SetHeader or AddHeader name ("Name:"); 0
 * when it is none (no final colon, nothing before it, a byte that is no token byte). */
size_t quovara_settable_name_length(const char* name);

/* The length of a value SetHeader or AddHeader may set (a NUL-terminated text), or
 * (size_t) -1 when it holds a CR or LF. */
size_t quovara_value_length(const char* value);

/* The header name that the server variable `name` reads ("USER_AGENT" of
 * "HTTP_USER_AGENT"), its length in *len, each byte to be read through
 * quovara_variable_header_char; NULL when `name` is no HTTP_<NAME> variable. */
const char* quovara_http_variable_header(const char* name, size_t* len);

/* A byte of an HTTP_ variable's header part as a byte of the header name. */
static inline char quovara_variable_header_char(char c) { return c == '_' ? '-' : c; }

#ifdef __cplusplus
}
#endif

#endif
