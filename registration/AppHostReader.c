/* AppHostReader: walks applicationHost.config with expat and applies its two lists. */
#include "registration/AppHostReader.h"

#include <expat.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/AsciiText.h"

/* Deeper elements are never in the lists; the walk only counts them. */
#define MAX_DEPTH 64

/* Where an element stands in the element path. */
enum {
  KIND_OTHER = 0,
  KIND_CONFIGURATION,
  KIND_WEBSERVER,
  KIND_FILTERS,
  KIND_SECURITY,
  KIND_RESTRICTION
};

typedef struct {
  XML_Parser parser;
  quovara_apphost_element_fn fn;
  void* ctx;
  size_t depth;
  unsigned char kinds[MAX_DEPTH];
  /* The list entry being read: reported at its end, when its bytes are known. */
  int pending;
  size_t pendingDepth;
  quovara_apphost_element entry;
  char* strings; /* the entry's name, path and description */
  int stopped;
  int nomem;
} Walk;

static const XML_Char* Attribute(const XML_Char** atts, const char* name) {
  for (; atts[0] != NULL; atts += 2)
    if (strcmp(atts[0], name) == 0) return atts[1];
  return NULL;
}

static int IsTrue(const XML_Char* value) {
  return value != NULL && quovara_ascii_equal_nocase(value, strlen(value), "true", 4);
}

static size_t ByteIndex(const Walk* w) { return (size_t)XML_GetCurrentByteIndex(w->parser); }

static size_t ByteEnd(const Walk* w) {
  return ByteIndex(w) + (size_t)XML_GetCurrentByteCount(w->parser);
}

/* Hands an element to the caller; stops the parser when asked to. */
static void Report(Walk* w, const quovara_apphost_element* element) {
  /* expat may call a handler or two after it was asked to stop. */
  if (w->stopped || w->nomem) return;
  if (w->fn(element, w->ctx) != 0) {
    w->stopped = 1;
    XML_StopParser(w->parser, XML_FALSE);
  }
}

static void NoMemory(Walk* w) {
  w->nomem = 1;
  XML_StopParser(w->parser, XML_FALSE);
}

/* Starts the entry `kind` of a list; it is reported at its end. */
static void BeginEntry(Walk* w, quovara_apphost_kind kind, const XML_Char* name,
                       const XML_Char* path, const XML_Char* description, int allowed) {
  size_t nameLen = name != NULL ? strlen(name) + 1 : 0;
  size_t pathLen = path != NULL ? strlen(path) + 1 : 0;
  size_t descriptionLen = description != NULL ? strlen(description) + 1 : 0;
  if (w->stopped || w->nomem) return;
  w->strings = malloc(nameLen + pathLen + descriptionLen + 1);
  if (w->strings == NULL) {
    NoMemory(w);
    return;
  }
  memset(&w->entry, 0, sizeof w->entry);
  w->entry.kind = kind;
  if (name != NULL) w->entry.name = memcpy(w->strings, name, nameLen);
  if (path != NULL) w->entry.path = memcpy(w->strings + nameLen, path, pathLen);
  if (description != NULL)
    w->entry.description = memcpy(w->strings + nameLen + pathLen, description, descriptionLen);
  w->entry.allowed = allowed;
  w->entry.start = ByteIndex(w);
  w->entry.line = (unsigned long)XML_GetCurrentLineNumber(w->parser);
  w->pending = 1;
  w->pendingDepth = w->depth;
}

/* <filter>, <remove>, <clear> in isapiFilters. */
static void FiltersEntry(Walk* w, const XML_Char* el, const XML_Char** atts) {
  if (strcmp(el, "filter") == 0)
    BeginEntry(w, QUOVARA_APPHOST_FILTER, Attribute(atts, "name"), Attribute(atts, "path"), NULL,
               0);
  else if (strcmp(el, "remove") == 0)
    BeginEntry(w, QUOVARA_APPHOST_FILTER_REMOVE, Attribute(atts, "name"), NULL, NULL, 0);
  else if (strcmp(el, "clear") == 0)
    BeginEntry(w, QUOVARA_APPHOST_FILTER_CLEAR, NULL, NULL, NULL, 0);
}

/* <add>, <remove>, <clear> in isapiCgiRestriction. */
static void RestrictionEntry(Walk* w, const XML_Char* el, const XML_Char** atts) {
  if (strcmp(el, "add") == 0)
    BeginEntry(w, QUOVARA_APPHOST_RESTRICTION, NULL, Attribute(atts, "path"),
               Attribute(atts, "description"), IsTrue(Attribute(atts, "allowed")));
  else if (strcmp(el, "remove") == 0)
    BeginEntry(w, QUOVARA_APPHOST_RESTRICTION_REMOVE, NULL, Attribute(atts, "path"), NULL, 0);
  else if (strcmp(el, "clear") == 0)
    BeginEntry(w, QUOVARA_APPHOST_RESTRICTION_CLEAR, NULL, NULL, NULL, 0);
}

/* A list opens or closes here: its tag is the element. */
static void ReportList(Walk* w, quovara_apphost_kind kind, int allowed) {
  quovara_apphost_element element;
  memset(&element, 0, sizeof element);
  element.kind = kind;
  element.allowed = allowed;
  element.start = ByteIndex(w);
  element.end = ByteEnd(w);
  element.line = (unsigned long)XML_GetCurrentLineNumber(w->parser);
  Report(w, &element);
}

/* Follows the element path: only the global configuration/system.webServer section
 * counts, not the per-site copies inside <location>. */
static void XMLCALL OnStart(void* data, const XML_Char* el, const XML_Char** atts) {
  Walk* w = data;
  int parent = KIND_OTHER, kind = KIND_OTHER;
  if (w->depth > 0 && w->depth <= MAX_DEPTH) parent = w->kinds[w->depth - 1];

  if (w->depth == 0 && strcmp(el, "configuration") == 0) {
    kind = KIND_CONFIGURATION;
  } else if (parent == KIND_CONFIGURATION && strcmp(el, "system.webServer") == 0) {
    kind = KIND_WEBSERVER;
  } else if (parent == KIND_WEBSERVER && strcmp(el, "isapiFilters") == 0) {
    kind = KIND_FILTERS;
    ReportList(w, QUOVARA_APPHOST_FILTERS, 0);
  } else if (parent == KIND_WEBSERVER && strcmp(el, "security") == 0) {
    kind = KIND_SECURITY;
  } else if (parent == KIND_SECURITY && strcmp(el, "isapiCgiRestriction") == 0) {
    kind = KIND_RESTRICTION;
    ReportList(w, QUOVARA_APPHOST_RESTRICTIONS, IsTrue(Attribute(atts, "notListedIsapisAllowed")));
  } else if (parent == KIND_FILTERS) {
    FiltersEntry(w, el, atts);
  } else if (parent == KIND_RESTRICTION) {
    RestrictionEntry(w, el, atts);
  }

  if (w->depth < MAX_DEPTH) w->kinds[w->depth] = (unsigned char)kind;
  w->depth++;
}

static void XMLCALL OnEnd(void* data, const XML_Char* el) {
  Walk* w = data;
  (void)el;
  w->depth--;
  if (w->pending && w->depth == w->pendingDepth) {
    w->pending = 0;
    w->entry.end = ByteEnd(w);
    Report(w, &w->entry);
    free(w->strings);
    w->strings = NULL;
    return;
  }
  int kind = w->depth < MAX_DEPTH ? w->kinds[w->depth] : KIND_OTHER;
  if (kind == KIND_FILTERS) ReportList(w, QUOVARA_APPHOST_FILTERS_END, 0);
  if (kind == KIND_RESTRICTION) ReportList(w, QUOVARA_APPHOST_RESTRICTIONS_END, 0);
}

static void SetResult(quovara_apphost_result* result, quovara_apphost_code code, unsigned long line,
                      const char* reason) {
  result->code = code;
  result->line = line;
  snprintf(result->reason, sizeof result->reason, "%s", reason);
}

quovara_apphost_code quovara_apphost_read(const char* text, size_t len,
                                          quovara_apphost_element_fn fn, void* ctx,
                                          quovara_apphost_result* result) {
  quovara_apphost_result ignored;
  if (result == NULL) result = &ignored;
  memset(result, 0, sizeof *result);

  Walk w;
  memset(&w, 0, sizeof w);
  w.fn = fn;
  w.ctx = ctx;
  w.parser = XML_ParserCreate(NULL);
  if (w.parser == NULL) {
    SetResult(result, QUOVARA_APPHOST_NO_MEMORY, 0, "out of memory");
    return result->code;
  }
  XML_SetUserData(w.parser, &w);
  XML_SetElementHandler(w.parser, OnStart, OnEnd);

  /* expat takes an int length: a text beyond that is handed over in pieces. */
  enum XML_Status status = XML_STATUS_OK;
  size_t done = 0;
  do {
    size_t piece = len - done > (size_t)INT_MAX ? (size_t)INT_MAX : len - done;
    int last = done + piece == len;
    status = XML_Parse(w.parser, text + done, (int)piece, last);
    done += piece;
  } while (status == XML_STATUS_OK && done < len);

  if (w.nomem) {
    SetResult(result, QUOVARA_APPHOST_NO_MEMORY, 0, "out of memory");
  } else if (w.stopped) {
    SetResult(result, QUOVARA_APPHOST_STOPPED, 0, "stopped by the caller");
  } else if (status == XML_STATUS_ERROR) {
    SetResult(result, QUOVARA_APPHOST_MALFORMED, (unsigned long)XML_GetCurrentLineNumber(w.parser),
              XML_ErrorString(XML_GetErrorCode(w.parser)));
  }
  free(w.strings);
  XML_ParserFree(w.parser);
  return result->code;
}

/* ---- applying the lists ---- */

typedef struct {
  char* name; /* filters: the name; restrictions: NULL */
  char* path;
  int allowed;
} Entry;

typedef struct {
  Entry* items;
  size_t count;
  size_t capacity;
} List;

typedef struct {
  List filters;
  List restrictions;
  int notListedAllowed;
  int nomem;
} Lists;

static char* Copy(const char* text) {
  size_t len = strlen(text) + 1;
  char* copy = malloc(len);
  return copy != NULL ? memcpy(copy, text, len) : NULL;
}

static void FreeEntry(Entry* e) {
  free(e->name);
  free(e->path);
}

static void Clear(List* list) {
  for (size_t i = 0; i < list->count; ++i) FreeEntry(&list->items[i]);
  list->count = 0;
}

/* Removes entry i, keeping the others in order. */
static void Delete(List* list, size_t i) {
  FreeEntry(&list->items[i]);
  memmove(&list->items[i], &list->items[i + 1], (list->count - i - 1) * sizeof(Entry));
  list->count--;
}

/* Appends an entry with copies of name (may be NULL) and path; 0 when out of memory. */
static int Push(List* list, const char* name, const char* path, int allowed) {
  if (list->count == list->capacity) {
    size_t capacity = list->capacity == 0 ? 8 : list->capacity * 2;
    Entry* bigger = realloc(list->items, capacity * sizeof(Entry));
    if (bigger == NULL) return 0;
    list->items = bigger;
    list->capacity = capacity;
  }
  Entry* e = &list->items[list->count];
  e->name = name != NULL ? Copy(name) : NULL;
  e->path = Copy(path);
  e->allowed = allowed;
  if ((name != NULL && e->name == NULL) || e->path == NULL) {
    FreeEntry(e);
    return 0;
  }
  list->count++;
  return 1;
}

static int Apply(const quovara_apphost_element* element, void* ctx) {
  Lists* lists = ctx;
  List *filters = &lists->filters, *restrictions = &lists->restrictions;
  size_t i;
  switch (element->kind) {
    case QUOVARA_APPHOST_FILTER:
      if (!Push(filters, element->name != NULL ? element->name : "",
                element->path != NULL ? element->path : "", 0))
        lists->nomem = 1;
      break;
    case QUOVARA_APPHOST_FILTER_REMOVE:
      for (i = 0; element->name != NULL && i < filters->count; ++i) {
        if (quovara_ascii_equal_nocase(filters->items[i].name, strlen(filters->items[i].name),
                                       element->name, strlen(element->name))) {
          Delete(filters, i);
          break;
        }
      }
      break;
    case QUOVARA_APPHOST_FILTER_CLEAR:
      Clear(filters);
      break;
    case QUOVARA_APPHOST_RESTRICTIONS:
      lists->notListedAllowed = element->allowed;
      break;
    case QUOVARA_APPHOST_RESTRICTION:
      if (element->path != NULL && !Push(restrictions, NULL, element->path, element->allowed))
        lists->nomem = 1;
      break;
    case QUOVARA_APPHOST_RESTRICTION_REMOVE:
      for (i = 0; element->path != NULL && i < restrictions->count; ++i) {
        if (strcmp(restrictions->items[i].path, element->path) == 0) {
          Delete(restrictions, i);
          break;
        }
      }
      break;
    case QUOVARA_APPHOST_RESTRICTION_CLEAR:
      Clear(restrictions);
      break;
    default:
      break;
  }
  return lists->nomem;
}

/* Whether the restriction list lets the library at that path run. */
static int Allowed(const Lists* lists, const char* path) {
  for (size_t i = 0; i < lists->restrictions.count; ++i)
    if (strcmp(lists->restrictions.items[i].path, path) == 0)
      return lists->restrictions.items[i].allowed;
  return lists->notListedAllowed;
}

quovara_apphost_code quovara_apphost_list_filters(const char* text, size_t len,
                                                  quovara_apphost_filter_fn fn, void* ctx,
                                                  quovara_apphost_result* result) {
  quovara_apphost_result ignored;
  if (result == NULL) result = &ignored;
  Lists lists;
  memset(&lists, 0, sizeof lists);
  quovara_apphost_code code = quovara_apphost_read(text, len, Apply, &lists, result);
  if (lists.nomem) {
    SetResult(result, QUOVARA_APPHOST_NO_MEMORY, 0, "out of memory");
    code = result->code;
  }
  for (size_t i = 0; code == QUOVARA_APPHOST_OK && i < lists.filters.count; ++i) {
    const Entry* f = &lists.filters.items[i];
    if (fn(f->name, f->path, Allowed(&lists, f->path), ctx) != 0) {
      SetResult(result, QUOVARA_APPHOST_STOPPED, 0, "stopped by the caller");
      code = result->code;
    }
  }
  Clear(&lists.filters);
  Clear(&lists.restrictions);
  free(lists.filters.items);
  free(lists.restrictions.items);
  return code;
}
