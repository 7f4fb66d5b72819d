/* Iis6FilterList: the load order of the IIS 6 store, read with MetabaseReader. */
#include "registration/Iis6FilterList.h"

#include <stdlib.h>
#include <string.h>

#include "platform/AsciiText.h"

typedef struct {
  char* name;
  int isFilter; /* of class IIsFilter */
  char* path;   /* NULL when the child's last FilterPath is not a text */
} Child;

typedef struct {
  char* loadOrder; /* NULL when the container's last FilterLoadOrder is not a text */
  Child* children;
  size_t count;
  size_t capacity;
  int nomem;
} Store;

static int SameName(const char* a, size_t alen, const char* b, size_t blen) {
  return quovara_ascii_equal_nocase(a, alen, b, blen);
}

static int Is(const char* name, const char* wanted) {
  return SameName(name, strlen(name), wanted, strlen(wanted));
}

static char* Copy(const char* text, size_t len) {
  char* copy = malloc(len + 1);
  if (copy == NULL) return NULL;
  memcpy(copy, text, len);
  copy[len] = '\0';
  return copy;
}

/* Keeps `text` (a copy, or NULL for a number) in *slot; 1 to go on, 0 out of memory. */
static int Keep(Store* store, char** slot, const quovara_metabase_property* p) {
  char* text = NULL;
  if (p->type == QUOVARA_METABASE_TEXT && (text = Copy(p->text, p->text_len)) == NULL) {
    store->nomem = 1;
    return 0;
  }
  free(*slot);
  *slot = text;
  return 1;
}

static int OnProperty(const quovara_metabase_property* p, void* ctx) {
  Store* store = ctx;
  if (p->child == 0) return Is(p->name, "FilterLoadOrder") && !Keep(store, &store->loadOrder, p);
  Child* child = &store->children[store->count - 1];
  return Is(p->name, "FilterPath") && !Keep(store, &child->path, p);
}

static int OnChild(const quovara_metabase_child* c, void* ctx) {
  Store* store = ctx;
  if (store->count == store->capacity) {
    size_t capacity = store->capacity == 0 ? 8 : store->capacity * 2;
    Child* bigger = realloc(store->children, capacity * sizeof(Child));
    if (bigger == NULL) {
      store->nomem = 1;
      return 1;
    }
    store->children = bigger;
    store->capacity = capacity;
  }
  Child* child = &store->children[store->count];
  child->name = Copy(c->name, strlen(c->name));
  child->isFilter = Is(c->class_name, "IIsFilter");
  child->path = NULL;
  if (child->name == NULL) {
    store->nomem = 1;
    return 1;
  }
  ++store->count;
  return 0;
}

static void FreeStore(Store* store) {
  for (size_t i = 0; i < store->count; ++i) {
    free(store->children[i].name);
    free(store->children[i].path);
  }
  free(store->children);
  free(store->loadOrder);
}

/* The first child of that name, as the editor's GetObject finds it. */
static const Child* FindChild(const Store* store, const char* name, size_t len) {
  for (size_t i = 0; i < store->count; ++i)
    if (SameName(store->children[i].name, strlen(store->children[i].name), name, len))
      return &store->children[i];
  return NULL;
}

/* The entry at order[pos..) up to the next comma, without the blanks around it. */
static void Entry(const char* order, size_t pos, size_t* first, size_t* last, size_t* end) {
  *end = pos + strcspn(order + pos, ",");
  *first = pos;
  *last = *end;
  while (*first < *last && order[*first] == ' ') ++*first;
  while (*last > *first && order[*last - 1] == ' ') --*last;
}

/* True when the entry name[0..len) appeared in the list before position `start`. */
static int SeenBefore(const char* order, size_t start, const char* name, size_t len) {
  size_t pos = 0, first, last, end;
  while (pos < start) {
    Entry(order, pos, &first, &last, &end);
    if (SameName(order + first, last - first, name, len)) return 1;
    pos = end + 1;
  }
  return 0;
}

static int ListInOrder(const Store* store, quovara_iis6_filter_fn fn, void* ctx) {
  int listed = 0;
  const char* order = store->loadOrder;
  if (order == NULL) return 0;
  size_t pos = 0, total = strlen(order), first, last, end;
  while (pos <= total) {
    Entry(order, pos, &first, &last, &end);
    const Child* child = last > first ? FindChild(store, order + first, last - first) : NULL;
    if (child != NULL && child->isFilter && child->path != NULL &&
        !SeenBefore(order, pos, order + first, last - first)) {
      ++listed;
      if (fn(child->name, child->path, ctx) != 0) break;
    }
    pos = end + 1;
  }
  return listed;
}

static int Finish(Store* store, quovara_metabase_code code, quovara_iis6_filter_fn fn, void* ctx,
                  quovara_metabase_result* result) {
  int listed = -1;
  if (store->nomem) {
    result->code = QUOVARA_METABASE_NO_MEMORY;
    result->line = 0;
    strcpy(result->reason, "out of memory");
  } else if (code == QUOVARA_METABASE_OK) {
    listed = ListInOrder(store, fn, ctx);
  }
  FreeStore(store);
  return listed;
}

static const quovara_metabase_callbacks kCallbacks = {OnProperty, OnChild, NULL};

int quovara_iis6_list_text(const char* text, size_t len, quovara_iis6_filter_fn fn, void* ctx,
                           quovara_metabase_result* result) {
  quovara_metabase_result ignored;
  if (result == NULL) result = &ignored;
  Store store = {NULL, NULL, 0, 0, 0};
  quovara_metabase_code code = quovara_metabase_read(text, len, &kCallbacks, &store, result);
  return Finish(&store, code, fn, ctx, result);
}

int quovara_iis6_list_filters(const char* store_path, quovara_iis6_filter_fn fn, void* ctx,
                              quovara_metabase_result* result) {
  quovara_metabase_result ignored;
  char defaultPath[4096];
  if (result == NULL) result = &ignored;
  if (store_path == NULL) {
    if (quovara_iis6_store_path(defaultPath, sizeof defaultPath) < 0) {
      memset(result, 0, sizeof *result);
      result->code = QUOVARA_METABASE_UNREADABLE;
      strcpy(result->reason, "the store's path is too long");
      return -1;
    }
    store_path = defaultPath;
  }
  Store store = {NULL, NULL, 0, 0, 0};
  quovara_metabase_code code = quovara_metabase_read_file(store_path, &kCallbacks, &store, result);
  return Finish(&store, code, fn, ctx, result);
}

int quovara_iis6_store_path(char* buf, size_t size) {
  const char* root = getenv("QUOVARA_ROOT");
  size_t rootLen = root == NULL ? 0 : strlen(root);
  while (rootLen > 0 && root[rootLen - 1] == '/') --rootLen;
  static const char kTail[] = "/etc/quovara/system/inetsrv/MetaBase.txt";
  size_t total = rootLen + sizeof(kTail) - 1;
  if (total + 1 > size) return -1;
  if (rootLen > 0) memcpy(buf, root, rootLen);
  memcpy(buf + rootLen, kTail, sizeof(kTail));
  return (int)total;
}
