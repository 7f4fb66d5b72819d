/* HeaderRules: header names and values as both ISAPI hosts check them (see HeaderRules.h). */
#include "host/HeaderRules.h"

#include <string.h>

#include "platform/AsciiText.h"

/* The token bytes of RFC 9110: letters, digits and !#$%&'*+-.^_`|~; bytes from 0x80 up
 * are none. */
const unsigned char quovara_token_lower[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,    /* 00 */
    0,   0,   0,   0,   0,   0,   0,   0,    /* 08 */
    0,   0,   0,   0,   0,   0,   0,   0,    /* 10 */
    0,   0,   0,   0,   0,   0,   0,   0,    /* 18 */
    0,   '!', 0,   '#', '$', '%', '&', '\'', /* 20 */
    0,   0,   '*', '+', 0,   '-', '.', 0,    /* 28 */
    '0', '1', '2', '3', '4', '5', '6', '7',  /* 30 */
    '8', '9', 0,   0,   0,   0,   0,   0,    /* 38 */
    0,   'a', 'b', 'c', 'd', 'e', 'f', 'g',  /* 40 */
    'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',  /* 48 */
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w',  /* 50 */
    'x', 'y', 'z', 0,   0,   0,   '^', '_',  /* 58 */
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g',  /* 60 */
    'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',  /* 68 */
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w',  /* 70 */
    'x', 'y', 'z', 0,   '|', 0,   '~', 0,    /* 78 */
};

quovara_header_kind quovara_header_kind_of(const char* name) {
  /* the first byte picks the one pseudo-header a name can be: most are headers */
  switch (name[0] | 0x20) {
    case 'u':
      return quovara_ascii_equal_nocase(name, strlen(name), "url", 3) ? QUOVARA_HEADER_URL
                                                                      : QUOVARA_HEADER_FIELD;
    case 'm':
      return quovara_ascii_equal_nocase(name, strlen(name), "method", 6) ? QUOVARA_HEADER_METHOD
                                                                         : QUOVARA_HEADER_FIELD;
    case 'v':
      return quovara_ascii_equal_nocase(name, strlen(name), "version", 7) ? QUOVARA_HEADER_VERSION
                                                                          : QUOVARA_HEADER_FIELD;
    default:
      return QUOVARA_HEADER_FIELD;
  }
}

size_t quovara_header_lookup_length(const char* name, size_t len) {
  return len > 0 && name[len - 1] == ':' ? len - 1 : len;
}

int quovara_is_token(const char* name, size_t len) {
  /* no early exit: names are short and nearly always good, and the loop stays tight */
  int bad = len == 0;
  for (size_t i = 0; i < len; ++i) bad |= quovara_token_lower[(unsigned char)name[i]] == 0;
  return !bad;
}

size_t quovara_settable_name_length(const char* name) {
  const size_t len = strlen(name);
  return len >= 2 && name[len - 1] == ':' && quovara_is_token(name, len - 1) ? len - 1 : 0;
}

size_t quovara_value_length(const char* value) {
  /* the length up to the first line break or the terminator (a vectorised scan) */
  const size_t len = strcspn(value, "\r\n");
  return value[len] == '\0' ? len : (size_t)-1;
}

const char* quovara_http_variable_header(const char* name, size_t* len) {
  if (strncmp(name, "HTTP_", 5) != 0 || name[5] == '\0') return NULL;
  *len = strlen(name + 5);
  return name + 5;
}
