/* Iis6FilterList: reads the IIS 6 metabase store (format in MetabaseStore.h). */
#include "platform/Iis6FilterList.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

typedef struct {
  char* name;
  char* path; /* NULL when the child has no text FilterPath */
} Child;

typedef struct {
  char* loadOrder; /* NULL when the container has no text FilterLoadOrder */
  Child* children;
  size_t count;
  size_t capacity;
} Store;

static char* ReadWhole(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  size_t size = 0, capacity = 4096;
  char* text = malloc(capacity);
  while (text != NULL) {
    size_t n = fread(text + size, 1, capacity - size - 1, f);
    size += n;
    if (n == 0) break;
    if (capacity - size - 1 == 0) {
      char* bigger = realloc(text, capacity * 2);
      if (bigger == NULL) {
        free(text);
        text = NULL;
        break;
      }
      text = bigger;
      capacity *= 2;
    }
  }
  int failed = ferror(f);
  fclose(f);
  if (text == NULL || failed) {
    free(text);
    return NULL;
  }
  text[size] = '\0';
  if (memchr(text, '\0', size) != NULL) { /* a store is text: no zero bytes */
    free(text);
    return NULL;
  }
  return text;
}

/* Unescapes value[0..len) into a new string; NULL when an escape is malformed. */
static char* Unescape(const char* value, size_t len) {
  char* out = malloc(len + 1);
  size_t o = 0;
  if (out == NULL) return NULL;
  for (size_t i = 0; i < len; ++i) {
    char c = value[i];
    if (c == '\\') {
      char e = i + 1 < len ? value[++i] : '\0';
      c = e == '\\' ? '\\' : e == 'n' ? '\n' : e == 'r' ? '\r' : '\0';
      if (c == '\0') {
        free(out);
        return NULL;
      }
    }
    out[o++] = c;
  }
  out[o] = '\0';
  return out;
}

static int AddChild(Store* store, const char* name, size_t len) {
  if (store->count == store->capacity) {
    size_t capacity = store->capacity == 0 ? 8 : store->capacity * 2;
    Child* bigger = realloc(store->children, capacity * sizeof(Child));
    if (bigger == NULL) return 0;
    store->children = bigger;
    store->capacity = capacity;
  }
  Child* child = &store->children[store->count];
  child->name = malloc(len + 1);
  child->path = NULL;
  if (child->name == NULL) return 0;
  memcpy(child->name, name, len);
  child->name[len] = '\0';
  ++store->count;
  return 1;
}

/* "[CLASS NAME]": adds an IIsFilter child; *current is set to it, or to NULL for other classes. */
static int ParseSection(Store* store, const char* line, size_t len, Child** current) {
  if (len < 2 || line[len - 1] != ']') return 0;
  const char* space = memchr(line + 1, ' ', len - 2);
  if (space == NULL || space == line + 1 || space + 1 == line + len - 1) return 0;
  size_t classLen = (size_t)(space - (line + 1));
  *current = NULL;
  if (classLen == 9 && strncasecmp(line + 1, "IIsFilter", 9) == 0) {
    const char* name = space + 1;
    if (!AddChild(store, name, (size_t)(line + len - 1 - name))) return 0;
    *current = &store->children[store->count - 1];
  }
  return 1;
}

/* True when value[0..len) is a decimal 32-bit unsigned number. */
static int IsNumber(const char* value, size_t len) {
  unsigned long long number = 0;
  if (len == 0) return 0;
  for (size_t i = 0; i < len; ++i) {
    if (value[i] < '0' || value[i] > '9') return 0;
    number = number * 10 + (unsigned)(value[i] - '0');
    if (number > 0xFFFFFFFFull) return 0;
  }
  return 1;
}

/* "NAME=S:TEXT" or "NAME=I:NUMBER"; keeps FilterLoadOrder of the container and FilterPath
 * of the current child. */
static int ParseProperty(Store* store, const char* line, size_t len, int inContainer,
                         Child* current) {
  const char* eq = memchr(line, '=', len);
  if (eq == NULL || eq == line) return 0;
  size_t nameLen = (size_t)(eq - line);
  size_t rest = len - nameLen - 1;
  if (rest < 2 || eq[2] != ':' || (eq[1] != 'S' && eq[1] != 'I')) return 0;
  if (eq[1] == 'I') return IsNumber(eq + 3, rest - 2);
  char* text = Unescape(eq + 3, rest - 2);
  if (text == NULL) return 0;
  char** slot = NULL;
  if (inContainer && nameLen == 15 && strncasecmp(line, "FilterLoadOrder", 15) == 0)
    slot = &store->loadOrder;
  else if (current != NULL && nameLen == 10 && strncasecmp(line, "FilterPath", 10) == 0)
    slot = &current->path;
  if (slot == NULL) {
    free(text);
    return 1;
  }
  free(*slot);
  *slot = text;
  return 1;
}

static int ParseStore(Store* store, const char* text) {
  int inContainer = 1;
  Child* current = NULL;
  while (*text != '\0') {
    size_t len = strcspn(text, "\n");
    const char* next = text[len] == '\n' ? text + len + 1 : text + len;
    if (len > 0 && text[len - 1] == '\r') --len;
    int ok = 1;
    if (len == 0 || text[0] == ';') {
      ok = 1;
    } else if (text[0] == '[') {
      inContainer = 0;
      ok = ParseSection(store, text, len, &current);
    } else {
      ok = ParseProperty(store, text, len, inContainer, current);
    }
    if (!ok) return 0;
    text = next;
  }
  return 1;
}

static void FreeStore(Store* store) {
  for (size_t i = 0; i < store->count; ++i) {
    free(store->children[i].name);
    free(store->children[i].path);
  }
  free(store->children);
  free(store->loadOrder);
}

static const Child* FindChild(const Store* store, const char* name, size_t len) {
  for (size_t i = 0; i < store->count; ++i)
    if (strlen(store->children[i].name) == len && strncasecmp(store->children[i].name, name, len) == 0)
      return &store->children[i];
  return NULL;
}

/* True when the entry at order[start..start+len) appeared earlier in the list. */
static int SeenBefore(const char* order, size_t start, const char* name, size_t len) {
  size_t pos = 0;
  while (pos < start) {
    size_t end = pos + strcspn(order + pos, ",");
    while (pos < end && order[pos] == ' ') ++pos;
    size_t last = end;
    while (last > pos && order[last - 1] == ' ') --last;
    if (last - pos == len && strncasecmp(order + pos, name, len) == 0) return 1;
    pos = end + 1;
  }
  return 0;
}

static int ListInOrder(const Store* store, quovara_iis6_filter_fn fn, void* ctx) {
  int listed = 0;
  const char* order = store->loadOrder;
  if (order == NULL) return 0;
  size_t pos = 0, total = strlen(order);
  while (pos <= total) {
    size_t end = pos + strcspn(order + pos, ",");
    size_t first = pos, last = end;
    while (first < last && order[first] == ' ') ++first;
    while (last > first && order[last - 1] == ' ') --last;
    const Child* child = last > first ? FindChild(store, order + first, last - first) : NULL;
    if (child != NULL && child->path != NULL &&
        !SeenBefore(order, pos, order + first, last - first)) {
      ++listed;
      if (fn(child->name, child->path, ctx) != 0) break;
    }
    pos = end + 1;
  }
  return listed;
}

int quovara_iis6_store_path(char* buf, size_t size) {
  const char* root = getenv("QUOVARA_ROOT");
  /* An unset root, an empty one and one of slashes alone all end with length 0, and the path then
     starts with the tail's own slash. */
  size_t rootLen = root == NULL ? 0 : strlen(root);
  while (rootLen > 0 && root[rootLen - 1] == '/') --rootLen;
  static const char kTail[] = "/etc/quovara/system/inetsrv/MetaBase.txt";
  /* sizeof counts the tail's terminator, so total leaves it out; the size check adds it back and
     the last memcpy copies it. */
  size_t total = rootLen + sizeof(kTail) - 1;
  if (total + 1 > size) return -1;
  if (rootLen > 0) memcpy(buf, root, rootLen);
  memcpy(buf + rootLen, kTail, sizeof(kTail));
  return (int)total;
}

int quovara_iis6_list_filters(const char* store_path, quovara_iis6_filter_fn fn, void* ctx) {
  char defaultPath[4096];
  if (store_path == NULL) {
    if (quovara_iis6_store_path(defaultPath, sizeof defaultPath) < 0) return -1;
    store_path = defaultPath;
  }
  char* text = ReadWhole(store_path);
  if (text == NULL) return -1;
  Store store = {NULL, NULL, 0, 0};
  int result = ParseStore(&store, text) ? ListInOrder(&store, fn, ctx) : -1;
  FreeStore(&store);
  free(text);
  return result;
}
