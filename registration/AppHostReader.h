/* AppHostReader: the one reader of IIS 7's applicationHost.config on this platform, for
 * the web server host that loads the registered filters (the nginx module, written in C)
 * and for the editor's question whether the web server would load a filter.
 *
 * The file is parsed as XML (expat). Only the global section counts: the root
 * <configuration>, its <system.webServer>, and in that the two lists
 *   <isapiFilters> with <filter name=... path=.../>, <remove name=.../> and <clear/>;
 *   <security><isapiCgiRestriction notListedIsapisAllowed=...> with
 *     <add path=... allowed=.../>, <remove path=.../> and <clear/>.
 * Copies of these inside <location> (site settings), in comments or deeper down are not
 * read. quovara_apphost_read reports the lists' elements one by one, with their bytes in
 * the text, so that an edit can touch exactly the bytes of one element;
 * quovara_apphost_list_filters applies them as IIS does and reports the filters that
 * stay registered, each with whether the restriction list lets its library run.
 *
 * Plain C with no state: the caller owns the text, the callbacks' context and the result;
 * any thread may call. The strings handed to a callback live until it returns.
 */
#ifndef QUOVARA_REGISTRATION_APPHOSTREADER_H
#define QUOVARA_REGISTRATION_APPHOSTREADER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  QUOVARA_APPHOST_OK = 0,
  QUOVARA_APPHOST_MALFORMED, /* not well-formed XML: result.line and result.reason */
  QUOVARA_APPHOST_NO_MEMORY,
  QUOVARA_APPHOST_STOPPED /* a callback returned non-zero */
} quovara_apphost_code;

/* Why a read failed; code QUOVARA_APPHOST_OK and an empty reason after a success. */
typedef struct {
  quovara_apphost_code code;
  unsigned long line; /* 1-based line of the XML error, else 0 */
  char reason[128];   /* expat's description of the XML error ("mismatched tag") */
} quovara_apphost_result;

typedef enum {
  QUOVARA_APPHOST_FILTERS,            /* <isapiFilters>: the list opens */
  QUOVARA_APPHOST_FILTERS_END,        /* </isapiFilters>: the list closes */
  QUOVARA_APPHOST_FILTER,             /* <filter name path> */
  QUOVARA_APPHOST_FILTER_REMOVE,      /* <remove name> */
  QUOVARA_APPHOST_FILTER_CLEAR,       /* <clear> */
  QUOVARA_APPHOST_RESTRICTIONS,       /* <isapiCgiRestriction notListedIsapisAllowed> */
  QUOVARA_APPHOST_RESTRICTIONS_END,   /* </isapiCgiRestriction> */
  QUOVARA_APPHOST_RESTRICTION,        /* <add path allowed> */
  QUOVARA_APPHOST_RESTRICTION_REMOVE, /* <remove path> */
  QUOVARA_APPHOST_RESTRICTION_CLEAR   /* <clear> */
} quovara_apphost_kind;

/* One element of the two lists. */
typedef struct {
  quovara_apphost_kind kind;
  const char* name;        /* FILTER, FILTER_REMOVE: the name attribute, NULL when absent */
  const char* path;        /* FILTER, RESTRICTION, RESTRICTION_REMOVE: the path, NULL when absent */
  const char* description; /* RESTRICTION: the description attribute, NULL when absent */
  /* RESTRICTION: allowed="true"; RESTRICTIONS: notListedIsapisAllowed="true" (the value
   * without case); else 0. */
  int allowed;
  /* The element's bytes [start, end) in the text: for a list's opening its start tag,
   * for its closing its end tag (empty, at the end of the start tag, for <isapiFilters/>),
   * for an entry the whole element, from "<" through its end tag or "/>". */
  size_t start;
  size_t end;
  unsigned long line; /* the line of start */
} quovara_apphost_element;

/* Called once per element of the two lists, in file order. */
typedef int (*quovara_apphost_element_fn)(const quovara_apphost_element* element, void* ctx);

/* Called once per registered filter, in file order: name and path ("" when the attribute
 * is missing) and whether the restriction list allows its path. */
typedef int (*quovara_apphost_filter_fn)(const char* name, const char* path, int allowed,
                                         void* ctx);

/* Parses text[0..len) and calls fn for each element; returns the result's code (result
 * may be NULL). A malformed text stops the walk where expat finds the fault. */
quovara_apphost_code quovara_apphost_read(const char* text, size_t len,
                                          quovara_apphost_element_fn fn, void* ctx,
                                          quovara_apphost_result* result);

/* The filters that stay in the global isapiFilters list: each <filter> in file order,
 * less those a later <remove> of its name (without ASCII case; the first such filter)
 * or <clear> took out. Allowed: the first restriction entry whose path equals the
 * filter's (byte for byte, after <remove> and <clear> of the restriction list) says so
 * with allowed="true"; a path with no entry takes notListedIsapisAllowed of the last
 * <isapiCgiRestriction>, false when there is none. Nothing is reported unless the whole
 * text is well-formed; returns the result's code. */
quovara_apphost_code quovara_apphost_list_filters(const char* text, size_t len,
                                                  quovara_apphost_filter_fn fn, void* ctx,
                                                  quovara_apphost_result* result);

#ifdef __cplusplus
}
#endif

#endif
