/*
 * The request headers a filter writes: SetHeader and AddHeader of the preprocessed-headers
 * notification, which change the headers that the proxied or FastCGI application
 * receives, kept in step with nginx's own pointers to well-known headers.
 *
 * A filter such as Quovara's sets some 20 headers on every request, with the same
 * constant names and mostly the same values each time, so each worker keeps what it made
 * of them: a cache of header names keyed by their text (the known names), and a cache
 * keyed by the address of a filter's read-only text (the fixed names and values), found
 * by a scan of the loaded libraries' read-only segments when the worker loads them. Both
 * live in the main configuration; the second goes with the filters' loading (and is
 * dropped as soon as a reload is due). Everything here runs on the worker's event-loop
 * thread.
 *
 * Every header whose value a filter writes is noted in the request's context (its record
 * of written headers), so that the $isapi_ variables give the filters' values and never
 * a client's header of the same name.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include <dlfcn.h>
#include <link.h>

#include "host/nginx/ngx_http_isapi_module.h"


/* Kept out of line: what it does is rare, or its locals would cost the fast path a
 * frame and a stack guard. */
#if (defined __GNUC__)
#define NGX_HTTP_ISAPI_OUT_OF_LINE  __attribute__((noinline))
#else
#define NGX_HTTP_ISAPI_OUT_OF_LINE
#endif


/* ------------------------------------------------------------------------ */
/* Header names: a cache keyed by their text                                */
/* ------------------------------------------------------------------------ */


/* A request header name as nginx keeps it: the text (a copy of the filter's, which
 * lives as long as the request, or as the worker for a known name), its lower case,
 * followed by the lower case with '-' as '_' (the form of an $isapi_ variable's name),
 * and their hash, and its bit in a request's set of names; for a known name also
 * nginx's entry for it in headers_in_hash. */
typedef struct {
    ngx_str_t                     key;
    u_char                       *lowcase;
    ngx_uint_t                    hash;
    ngx_uint_t                    bit;
    ngx_http_header_t            *hh;
    unsigned                      known:1;     /* hh is set, or NULL for none */
} ngx_http_isapi_name_t;


/*
 * The header names that filters set, kept by each worker once made: a filter sets the
 * same few names on every request, and their copy, lower case, hash and nginx's entry
 * are the same each time. A slot is filled once and never replaced, so that the memory
 * stays bounded whatever names a filter makes up; a name that finds its slot taken is
 * made anew for each request, as without the table.
 */
#define NGX_HTTP_ISAPI_KNOWN_NAMES     64
#define NGX_HTTP_ISAPI_KNOWN_NAME_LEN  64


/*
 * ngx_hash_key() of a text, hash = hash * 31 + byte, taken four bytes a step as
 * hash * 31^4 + (b0 * 31^3 + b1 * 31^2 + b2 * 31 + b3): the same value in the same
 * wrapping arithmetic, with one multiplication per four bytes in the serial chain.
 */
static ngx_uint_t
ngx_http_isapi_hash(u_char *data, size_t len)
{
    size_t      i;
    ngx_uint_t  hash;

    hash = 0;

    for (i = 0; i + 4 <= len; i += 4) {
        hash = hash * (31 * 31 * 31 * 31)
               + ((ngx_uint_t) data[i] * (31 * 31 * 31)
                  + (ngx_uint_t) data[i + 1] * (31 * 31)
                  + (ngx_uint_t) data[i + 2] * 31
                  + data[i + 3]);
    }

    for ( /* void */ ; i < len; i++) {
        hash = ngx_hash(hash, data[i]);
    }

    return hash;
}


/*
 * A name's bit in the set of a request's header names (ngx_http_isapi_absent), made of
 * its length and its first and last 8 bytes in lower case (4 in a name shorter than 8,
 * every byte in one shorter than 4), mixed by two multiplications: a few instructions
 * for a name of any length. Names that share their bit are told apart by the look
 * through the request's headers, which compares them whole.
 */
static ngx_uint_t
ngx_http_isapi_name_bit(u_char *low, size_t len)
{
    size_t    i;
    uint32_t  head4, tail4;
    uint64_t  head, tail;

    if (len >= 8) {
        ngx_memcpy(&head, low, 8);
        ngx_memcpy(&tail, low + len - 8, 8);

    } else if (len >= 4) {
        ngx_memcpy(&head4, low, 4);
        ngx_memcpy(&tail4, low + len - 4, 4);
        head = head4;
        tail = tail4;

    } else {
        head = 0;
        tail = 0;

        for (i = 0; i < len; i++) {
            head = head << 8 | low[i];
        }
    }

    return (((head + len) * 0xc2b2ae3d27d4eb4fULL
             ^ tail * 0x9e3779b97f4a7c15ULL) >> 54) & 1023;
}


/* The known-name slot of the name text (its colon not counted): the one that holds
 * it, else the first empty one of those it may take; NULL where none is. */
static ngx_http_isapi_name_t *
ngx_http_isapi_known_slot(ngx_http_request_t *r, u_char *name, size_t len)
{
    ngx_uint_t                   slot, i;
    ngx_http_isapi_name_t       *names, *known;
    ngx_http_isapi_main_conf_t  *imcf;

    if (len > NGX_HTTP_ISAPI_KNOWN_NAME_LEN) {
        return NULL;
    }

    imcf = ngx_http_get_module_main_conf(r, ngx_http_isapi_module);
    names = imcf->names;

    if (names == NULL) {
        names = ngx_pcalloc(ngx_cycle->pool,
                            NGX_HTTP_ISAPI_KNOWN_NAMES
                            * sizeof(ngx_http_isapi_name_t));
        if (names == NULL) {
            return NULL;
        }

        imcf->names = names;
    }

    /* the names filters set differ in length and in their last letters */
    slot = len * 7 + name[len - 1] * 3 + name[len / 2];

    for (i = 0; i < 8; i++) {
        known = &names[(slot + i) % NGX_HTTP_ISAPI_KNOWN_NAMES];

        if (known->key.data == NULL
            || (known->key.len == len
                && ngx_memcmp(known->key.data, name, len) == 0))
        {
            return known;
        }
    }

    return NULL;
}


/* Keeps a copy of a name just made, and nginx's entry for it, in its empty slot. */
static void
ngx_http_isapi_know_name(ngx_http_request_t *r, ngx_http_isapi_name_t *n,
    ngx_http_isapi_name_t *known)
{
    u_char                     *key;
    ngx_http_core_main_conf_t  *cmcf;

    key = ngx_pnalloc(ngx_cycle->pool, 3 * n->key.len + 1);
    if (key == NULL) {
        return;
    }

    ngx_memcpy(key, n->key.data, 3 * n->key.len + 1);

    cmcf = ngx_http_get_module_main_conf(r, ngx_http_core_module);

    n->hh = ngx_hash_find(&cmcf->headers_in_hash, n->hash, n->lowcase,
                          n->key.len);
    n->known = 1;

    known->key.data = key;
    known->key.len = n->key.len;
    known->lowcase = key + (n->lowcase - n->key.data);
    known->hash = n->hash;
    known->bit = n->bit;
    known->hh = n->hh;
    known->known = 1;
}


/* ------------------------------------------------------------------------ */
/* The filters' read-only texts: a cache keyed by their address             */
/* ------------------------------------------------------------------------ */


/* Memory of a loaded filter library that is mapped read-only: its constant texts. */
typedef struct {
    uintptr_t                     start;
    uintptr_t                     end;
} ngx_http_isapi_range_t;


/*
 * A text of a filter's read-only memory that a header call gave, found again by its
 * address: its bytes cannot change while the library is loaded (as long as the worker),
 * so what was made of them once holds on every request. For a name, the name as nginx
 * keeps it; for a value, its length (a value checked for line breaks). The cache exists
 * because a filter gives most of its names and values as constants of its own library:
 * found by their address, a name needs no length, check, copy or hash, and a value no
 * look for line breaks, on each of a request's SetHeader calls.
 */
struct ngx_http_isapi_fixed_s {
    u_char                       *text;
    void                         *name;
    size_t                        len;
};


/*
 * The slot of a text of a filter's read-only memory in one of the worker's two tables
 * (0: names, 1: values), by the text's address; NULL without the tables. A slot holds
 * one text, the last one put there. A library's constant texts lie side by side, each
 * a few bytes or more: by their address in steps of 8 bytes, the texts of 2 KB of them
 * take a slot each.
 */
#define NGX_HTTP_ISAPI_FIXED_BITS  8

static ngx_inline ngx_http_isapi_fixed_t *
ngx_http_isapi_fixed_slot(ngx_http_isapi_ctx_t *ctx, LPSTR text, ngx_uint_t table)
{
    ngx_uint_t  slot;

    if (ctx->imcf->fixed == NULL) {
        return NULL;
    }

    slot = ((uintptr_t) text >> 3) & ((1 << NGX_HTTP_ISAPI_FIXED_BITS) - 1);

    return &ctx->imcf->fixed[(table << NGX_HTTP_ISAPI_FIXED_BITS) + slot];
}


/* Whether the len bytes at p lie in a filter library's read-only memory. */
static ngx_flag_t
ngx_http_isapi_readonly(ngx_http_isapi_main_conf_t *imcf, u_char *p, size_t len)
{
    ngx_uint_t               i;
    ngx_http_isapi_range_t  *range;

    range = imcf->readonly.elts;

    for (i = 0; i < imcf->readonly.nelts; i++) {
        if ((uintptr_t) p >= range[i].start
            && (uintptr_t) p + len <= range[i].end)
        {
            return 1;
        }
    }

    return 0;
}


/* Where the read-only segments of one loaded library go. */
typedef struct {
    struct link_map              *map;
    ngx_array_t                  *ranges;
    ngx_flag_t                    nomem;
} ngx_http_isapi_segments_t;


static int
ngx_http_isapi_segments(struct dl_phdr_info *info, size_t size, void *data)
{
    ngx_http_isapi_segments_t  *s = data;

    ngx_uint_t               i;
    const ElfW(Phdr)        *ph;
    ngx_http_isapi_range_t  *range;

    if (info->dlpi_addr != s->map->l_addr || info->dlpi_name == NULL
        || ngx_strcmp(info->dlpi_name, s->map->l_name) != 0)
    {
        return 0;
    }

    for (i = 0; i < info->dlpi_phnum; i++) {
        ph = &info->dlpi_phdr[i];

        if (ph->p_type != PT_LOAD || (ph->p_flags & PF_W)) {
            continue;
        }

        range = ngx_array_push(s->ranges);
        if (range == NULL) {
            s->nomem = 1;
            return 1;
        }

        range->start = info->dlpi_addr + ph->p_vaddr;
        range->end = range->start + ph->p_memsz;
    }

    return 1;
}


/*
 * Notes the read-only memory of the loaded filters and makes the tables of the names
 * and values found there, which header calls then know by their address. Without
 * them (out of memory) every call makes its name and checks its value.
 */
ngx_int_t
ngx_http_isapi_note_readonly(ngx_pool_t *pool, ngx_http_isapi_main_conf_t *imcf)
{
    ngx_uint_t                  i;
    ngx_http_isapi_filter_t    *f;
    ngx_http_isapi_segments_t   s;

    if (ngx_array_init(&imcf->readonly, pool, 8, sizeof(ngx_http_isapi_range_t))
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    s.ranges = &imcf->readonly;
    s.nomem = 0;

    f = imcf->filters.elts;

    for (i = 0; i < imcf->filters.nelts; i++) {
        if (dlinfo(f[i].handle, RTLD_DI_LINKMAP, &s.map) != 0 || s.map == NULL) {
            continue;
        }

        (void) dl_iterate_phdr(ngx_http_isapi_segments, &s);

        if (s.nomem) {
            return NGX_ERROR;
        }
    }

    if (imcf->readonly.nelts == 0) {
        return NGX_OK;
    }

    imcf->fixed = ngx_pcalloc(pool, (2 << NGX_HTTP_ISAPI_FIXED_BITS)
                                    * sizeof(ngx_http_isapi_fixed_t));

    return imcf->fixed ? NGX_OK : NGX_ERROR;
}


/* ------------------------------------------------------------------------ */
/* The name and value a filter gives                                        */
/* ------------------------------------------------------------------------ */


/* A header name the filter gives, "Name:": a token before the colon (the rule of
 * quovara_settable_name_length). The name is checked, copied and lowered in one pass,
 * by one look-up a byte in quovara_token_lower, then hashed; key, lower case and
 * variable form share one allocation. *np is the worker's known name, or local, made
 * for this request. A name in the filter's read-only memory is found by its address
 * once known. */
static ngx_int_t
ngx_http_isapi_header_name(ngx_http_isapi_ctx_t *ctx, LPSTR name,
    ngx_http_isapi_name_t *local, ngx_http_isapi_name_t **np)
{
    u_char                  *src, *key, *low, *var, c;
    size_t                   len, i;
    ngx_http_request_t      *r;
    ngx_http_isapi_name_t   *known;
    ngx_http_isapi_fixed_t  *fixed;

    fixed = ngx_http_isapi_fixed_slot(ctx, name, 0);

    if (fixed && fixed->text == (u_char *) name) {
        *np = fixed->name;
        return NGX_OK;
    }

    r = ctx->request;
    len = ngx_strlen(name);

    if (len < 2 || name[len - 1] != ':') {
        return NGX_DECLINED;
    }

    len--;

    known = ngx_http_isapi_known_slot(r, (u_char *) name, len);

    if (known && known->key.data) {
        *np = known;
        goto done;
    }

    key = ngx_pnalloc(r->pool, 3 * len + 1);
    if (key == NULL) {
        return NGX_ERROR;
    }

    low = key + len + 1;
    var = low + len;
    src = (u_char *) name;

    for (i = 0; i < len; i++) {
        c = quovara_token_lower[src[i]];

        if (c == 0) {
            return NGX_DECLINED;
        }

        key[i] = src[i];
        low[i] = c;
        var[i] = (c == '-') ? '_' : c;
    }

    key[len] = '\0';

    local->key.data = key;
    local->key.len = len;
    local->lowcase = low;
    local->hash = ngx_http_isapi_hash(low, len);
    local->bit = ngx_http_isapi_name_bit(low, len);
    local->hh = NULL;
    local->known = 0;

    *np = local;

    if (known == NULL) {
        return NGX_OK;
    }

    ngx_http_isapi_know_name(r, local, known);

    if (known->key.data == NULL) {
        return NGX_OK;
    }

done:

    /* the name, its colon and its terminator */
    if (fixed && ngx_http_isapi_readonly(ctx->imcf, (u_char *) name, len + 2)) {
        fixed->text = (u_char *) name;
        fixed->name = known;
    }

    return NGX_OK;
}


/* A header value may not carry a line break into the upstream request. */
static ngx_int_t
ngx_http_isapi_header_text(LPSTR value, ngx_str_t *text)
{
    size_t  len;

    len = quovara_value_length(value);

    if (len == (size_t) -1) {
        return NGX_ERROR;
    }

    text->data = (u_char *) value;
    text->len = len;

    return NGX_OK;
}


/*
 * A header value: a text of the filter's read-only memory, checked for line breaks the
 * first time it came; the copy kept of the last one where it is the same text (checked
 * then); else the filter's text, checked. *kept: the text lives as long as the request,
 * to be shared rather than copied (header values are only read).
 */
static ngx_int_t
ngx_http_isapi_value(ngx_http_isapi_ctx_t *ctx, LPSTR value, ngx_str_t *text,
    ngx_flag_t *kept)
{
    ngx_http_isapi_fixed_t  *fixed;

    fixed = ngx_http_isapi_fixed_slot(ctx, value, 1);

    if (fixed && fixed->text == (u_char *) value) {
        text->data = (u_char *) value;
        text->len = fixed->len;
        *kept = 1;
        return NGX_OK;
    }

    if (ctx->value.len
        && ngx_strncmp(value, ctx->value.data, ctx->value.len) == 0
        && value[ctx->value.len] == '\0')
    {
        *text = ctx->value;
        *kept = 1;
        return NGX_OK;
    }

    *kept = 0;

    if (ngx_http_isapi_header_text(value, text) != NGX_OK) {
        return NGX_ERROR;
    }

    if (fixed
        && ngx_http_isapi_readonly(ctx->imcf, (u_char *) value, text->len + 1))
    {
        fixed->text = (u_char *) value;
        fixed->len = text->len;
        *kept = 1;
    }

    return NGX_OK;
}


/* ------------------------------------------------------------------------ */
/* The request's header list                                                */
/* ------------------------------------------------------------------------ */


/*
 * Whether a request header has the name n: the same length and the same bytes in lower
 * case. Never by nginx's hash of the header's name: where ignore_invalid_headers is off,
 * nginx's HTTP/1 parser keeps a name with bytes it takes for invalid ('_' while
 * underscores_in_headers is off), and leaves those bytes out of the hash, but not out of
 * the name or its lower case, which is what the upstream receives.
 */
static ngx_flag_t
ngx_http_isapi_same_name(ngx_table_elt_t *h, ngx_http_isapi_name_t *n)
{
    return h->key.len == n->key.len
           && ngx_memcmp(h->lowcase_key, n->lowcase, n->key.len) == 0;
}


/* The names nginx keeps several pointers for in an array, rather than one pointer. */
static ngx_array_t *
ngx_http_isapi_multi_array(ngx_http_request_t *r, ngx_http_isapi_name_t *n)
{
#if (NGX_HTTP_X_FORWARDED_FOR)
    if (n->key.len == sizeof("x-forwarded-for") - 1
        && ngx_strncmp(n->lowcase, "x-forwarded-for", n->key.len) == 0)
    {
        return &r->headers_in.x_forwarded_for;
    }
#endif

    if (n->key.len == sizeof("cookie") - 1
        && ngx_strncmp(n->lowcase, "cookie", n->key.len) == 0)
    {
        return &r->headers_in.cookies;
    }

    return NULL;
}


/*
 * Keeps nginx's own pointers to well-known request headers (r->headers_in.host and
 * the like) in step with a header that was added (old == NULL) or removed
 * (h == NULL).
 */
static ngx_int_t
ngx_http_isapi_track_header(ngx_http_request_t *r, ngx_http_isapi_name_t *n,
    ngx_table_elt_t *old, ngx_table_elt_t *h)
{
    ngx_uint_t                  i;
    ngx_array_t                *a;
    ngx_table_elt_t           **ph, **elts;
    ngx_http_header_t          *hh;
    ngx_http_core_main_conf_t  *cmcf;

    cmcf = ngx_http_get_module_main_conf(r, ngx_http_core_module);

    hh = n->known ? n->hh
                  : ngx_hash_find(&cmcf->headers_in_hash, n->hash, n->lowcase,
                                  n->key.len);
    if (hh == NULL) {
        return NGX_OK;
    }

    a = ngx_http_isapi_multi_array(r, n);

    if (a == NULL) {
        ph = (ngx_table_elt_t **) ((char *) &r->headers_in + hh->offset);

        if (h && *ph == NULL) {
            *ph = h;

        } else if (h == NULL && *ph == old) {
            *ph = NULL;
        }

        return NGX_OK;
    }

    if (h) {
        if (a->elts == NULL
            && ngx_array_init(a, r->pool, 1, sizeof(ngx_table_elt_t *)) != NGX_OK)
        {
            return NGX_ERROR;
        }

        ph = ngx_array_push(a);
        if (ph == NULL) {
            return NGX_ERROR;
        }

        *ph = h;
        return NGX_OK;
    }

    elts = a->elts;

    for (i = 0; i < a->nelts; i++) {
        if (elts[i] == old) {
            ngx_memmove(&elts[i], &elts[i + 1],
                        (a->nelts - i - 1) * sizeof(ngx_table_elt_t *));
            a->nelts--;
            break;
        }
    }

    return NGX_OK;
}


/*
 * Takes element i out of a list part without moving any other element, so that the
 * pointers nginx keeps to request headers stay valid: the part's start or end moves,
 * or the part is split in two. Every part but a lone first one stays non-empty, and
 * the last part never claims more room than its memory holds.
 */
static ngx_int_t
ngx_http_isapi_list_remove(ngx_list_t *l, ngx_list_part_t *part, ngx_uint_t i,
    ngx_pool_t *pool)
{
    ngx_list_part_t  *prev, *next, *split;

    if (i == part->nelts - 1) {
        part->nelts--;

    } else if (i == 0) {
        part->elts = (char *) part->elts + l->size;
        part->nelts--;

        if (part == l->last) {
            l->nalloc--;
        }

        return NGX_OK;

    } else {
        split = ngx_palloc(pool, sizeof(ngx_list_part_t));
        if (split == NULL) {
            return NGX_ERROR;
        }

        split->elts = (char *) part->elts + (i + 1) * l->size;
        split->nelts = part->nelts - i - 1;
        split->next = part->next;

        part->nelts = i;
        part->next = split;

        if (part == l->last) {
            l->last = split;
            l->nalloc -= i + 1;
        }

        return NGX_OK;
    }

    if (part->nelts) {
        return NGX_OK;
    }

    /* The part became empty. */

    if (part == &l->part) {
        next = part->next;

        if (next) {
            *part = *next;

            if (l->last == next) {
                l->last = part;
            }
        }

        return NGX_OK;
    }

    for (prev = &l->part; prev->next != part; prev = prev->next) { /* void */ }

    prev->next = part->next;

    if (l->last == part) {
        l->last = prev;
        l->nalloc = prev->nelts;   /* taken as full: the next push opens a part */
    }

    return NGX_OK;
}


/* ------------------------------------------------------------------------ */
/* The headers the filters wrote, which the $isapi_ variables read          */
/* ------------------------------------------------------------------------ */


/* Makes room in the record of written headers for one more: twice the room it had, or
 * as many as a filter such as Quovara's sets on every request; 0 when out of memory. */
static NGX_HTTP_ISAPI_OUT_OF_LINE ngx_flag_t
ngx_http_isapi_grow_written(ngx_http_isapi_ctx_t *ctx)
{
    size_t             n, room;
    ngx_table_elt_t  **w;

    n = ctx->written_end - ctx->written;
    room = n ? 2 * n : 32;

    w = ngx_palloc(ctx->request->pool, room * sizeof(ngx_table_elt_t *));
    if (w == NULL) {
        return 0;
    }

    if (n) {
        ngx_memcpy(w, ctx->written, n * sizeof(ngx_table_elt_t *));
    }

    ctx->written = w;
    ctx->written_end = w + n;
    ctx->written_last = w + room;

    return 1;
}


/* Room for one more written header, made before the header is added, so that a header
 * in the list is always in the record too. */
static ngx_inline ngx_flag_t
ngx_http_isapi_written_room(ngx_http_isapi_ctx_t *ctx)
{
    return ctx->written_end < ctx->written_last || ngx_http_isapi_grow_written(ctx);
}


/* Notes the header h, whose value a filter wrote, where room was made for it. */
static ngx_inline void
ngx_http_isapi_note_written(ngx_http_isapi_ctx_t *ctx, ngx_table_elt_t *h)
{
    *ctx->written_end++ = h;
}


/* The place of h in the record, or -1. */
static ngx_int_t
ngx_http_isapi_find_written(ngx_http_isapi_ctx_t *ctx, ngx_table_elt_t *h)
{
    ngx_table_elt_t  **w;

    for (w = ctx->written; w < ctx->written_end; w++) {
        if (*w == h) {
            return w - ctx->written;
        }
    }

    return -1;
}


/* A header taken out of the list leaves the record as well: its slot may be taken
 * again by another header. */
static void
ngx_http_isapi_forget_written(ngx_http_isapi_ctx_t *ctx, ngx_table_elt_t *h)
{
    ngx_int_t                  i;
    ngx_table_elt_t  **w;

    i = ngx_http_isapi_find_written(ctx, h);

    if (i < 0) {
        return;
    }

    w = &ctx->written[i];

    ngx_memmove(w, w + 1, (ctx->written_end - w - 1) * sizeof(ngx_table_elt_t *));
    ctx->written_end--;
}


/* Removes every request header of that name but keep (NULL: every one). */
static ngx_int_t
ngx_http_isapi_remove_headers(ngx_http_isapi_ctx_t *ctx, ngx_http_isapi_name_t *n,
    ngx_table_elt_t *keep)
{
    ngx_uint_t           i;
    ngx_list_t          *l;
    ngx_list_part_t     *part;
    ngx_table_elt_t     *h;
    ngx_http_request_t  *r;

    r = ctx->request;
    l = &r->headers_in.headers;

again:

    for (part = &l->part; part; part = part->next) {
        h = part->elts;

        for (i = 0; i < part->nelts; i++) {
            if (&h[i] == keep || !ngx_http_isapi_same_name(&h[i], n)) {
                continue;
            }

            if (ngx_http_isapi_track_header(r, n, &h[i], NULL) != NGX_OK
                || ngx_http_isapi_list_remove(l, part, i, r->pool) != NGX_OK)
            {
                return NGX_ERROR;
            }

            ngx_http_isapi_forget_written(ctx, &h[i]);

            /* the parts changed shape: start over */
            goto again;
        }
    }

    return NGX_OK;
}


/*
 * Adds a header. A kept value (one that lives as long as the request) is shared;
 * another is copied, and the copy is kept in the context, so that the same text again
 * (a filter gives most of its headers one value) shares it.
 */
static ngx_int_t
ngx_http_isapi_push_header(ngx_http_isapi_ctx_t *ctx, ngx_http_isapi_name_t *n,
    ngx_str_t *value, ngx_flag_t kept)
{
    ngx_str_t            text;
    ngx_table_elt_t     *h;
    ngx_http_request_t  *r;

    r = ctx->request;

    /* copied first: the list never holds a header without its name, which the
     * look-ups compare */
    if (kept) {
        text = *value;

    } else if (ngx_http_isapi_copy_str(r->pool, &text, value) != NGX_OK) {
        return NGX_ERROR;
    }

    if (!ngx_http_isapi_written_room(ctx)) {
        return NGX_ERROR;
    }

    h = ngx_list_push(&r->headers_in.headers);
    if (h == NULL) {
        return NGX_ERROR;
    }

    ngx_http_isapi_note_written(ctx, h);

    if (!kept) {
        ctx->value = text;
    }

    h->value = text;
    h->key = n->key;
    h->lowcase_key = n->lowcase;
    h->hash = n->hash;

    if (n->known && n->hh == NULL) {
        /* a name nginx keeps no pointer for, as most a filter sets */
        return NGX_OK;
    }

    return ngx_http_isapi_track_header(r, n, NULL, h);
}


/* ------------------------------------------------------------------------ */
/* SetHeader and AddHeader                                                  */
/* ------------------------------------------------------------------------ */


/*
 * While a filter runs, the request's header names are in its context's 1024-bit set,
 * one bit for each name (ngx_http_isapi_name_bit), made at its first SetHeader and kept
 * up by the headers the filter adds (a removal leaves its bit): a name whose bit is
 * clear is not there, and its SetHeader adds it without a look through the list. With
 * the 20 or 30 names of a request, few bits are shared, and few SetHeader calls of a
 * new name look through the list in vain. The bits are made of the names' lower case,
 * never of nginx's hash, which leaves out the bytes of a name it keeps as invalid
 * (ngx_http_isapi_same_name).
 */
static NGX_HTTP_ISAPI_OUT_OF_LINE void
ngx_http_isapi_note_names(ngx_http_isapi_ctx_t *ctx)
{
    ngx_uint_t        i, bit;
    ngx_list_part_t  *part;
    ngx_table_elt_t  *h;

    ngx_memzero(ctx->names, sizeof(ctx->names));

    for (part = &ctx->request->headers_in.headers.part; part; part = part->next) {
        h = part->elts;

        for (i = 0; i < part->nelts; i++) {
            bit = ngx_http_isapi_name_bit(h[i].lowcase_key, h[i].key.len);
            ctx->names[bit >> 6] |= (uint64_t) 1 << (bit & 63);
        }
    }

    ctx->names_valid = 1;
}


static ngx_inline ngx_flag_t
ngx_http_isapi_absent(ngx_http_isapi_ctx_t *ctx, ngx_http_isapi_name_t *n)
{
    if (!ctx->names_valid) {
        ngx_http_isapi_note_names(ctx);
    }

    return !(ctx->names[n->bit >> 6] & ((uint64_t) 1 << (n->bit & 63)));
}


static ngx_inline void
ngx_http_isapi_note_name(ngx_http_isapi_ctx_t *ctx, ngx_http_isapi_name_t *n)
{
    ctx->names[n->bit >> 6] |= (uint64_t) 1 << (n->bit & 63);
}


/* Replaces the first header of that name and removes its repeats; an empty value
 * removes them all; a header not there is added. One pass when there are no
 * repeats, as for the headers a filter adds. */
static ngx_int_t
ngx_http_isapi_replace_header(ngx_http_isapi_ctx_t *ctx, ngx_http_isapi_name_t *n,
    ngx_str_t *value, ngx_flag_t kept)
{
    ngx_str_t            copy;
    ngx_uint_t           i, repeats;
    ngx_list_part_t     *part;
    ngx_table_elt_t     *h, *first;
    ngx_http_request_t  *r;

    r = ctx->request;
    first = NULL;
    repeats = 0;

    for (part = &r->headers_in.headers.part; part; part = part->next) {
        h = part->elts;

        for (i = 0; i < part->nelts; i++) {
            if (ngx_http_isapi_same_name(&h[i], n)) {
                if (first == NULL) {
                    first = &h[i];
                } else {
                    repeats++;
                }
            }
        }
    }

    if (value->len == 0) {
        return first ? ngx_http_isapi_remove_headers(ctx, n, NULL) : NGX_OK;
    }

    if (first == NULL) {
        return ngx_http_isapi_push_header(ctx, n, value, kept);
    }

    if (kept) {
        copy = *value;

    } else if (ngx_http_isapi_copy_str(r->pool, &copy, value) != NGX_OK) {
        return NGX_ERROR;
    }

    if (repeats && ngx_http_isapi_remove_headers(ctx, n, first) != NGX_OK) {
        return NGX_ERROR;
    }

    /* the client's header, say, now carries the filter's value */
    if (ngx_http_isapi_find_written(ctx, first) < 0) {
        if (!ngx_http_isapi_written_room(ctx)) {
            return NGX_ERROR;
        }

        ngx_http_isapi_note_written(ctx, first);
    }

    /* the same bytes, followed by the variable form that the variables compare */
    first->lowcase_key = n->lowcase;

    first->value = copy;

    return NGX_OK;
}


/* ngx_list_push of a request header, its common case in line: the last part has room. */
static ngx_inline ngx_table_elt_t *
ngx_http_isapi_list_push(ngx_list_t *l)
{
    ngx_list_part_t  *last;

    last = l->last;

    if (last->nelts == l->nalloc) {
        return ngx_list_push(l);
    }

    return (ngx_table_elt_t *) ((char *) last->elts + l->size * last->nelts++);
}


/*
 * Appends the request header `n` with the value `text` (not copied), notes its name
 * for this run and the header among those the filters wrote: 1, or 0 when out of
 * memory.
 */
static ngx_inline ngx_flag_t
ngx_http_isapi_add_entry(ngx_http_isapi_ctx_t *ctx, ngx_http_isapi_name_t *n,
    ngx_str_t *text)
{
    ngx_table_elt_t  *h;

    if (!ngx_http_isapi_written_room(ctx)) {
        return 0;
    }

    h = ngx_http_isapi_list_push(&ctx->request->headers_in.headers);
    if (h == NULL) {
        return 0;
    }

    ngx_http_isapi_note_written(ctx, h);

    h->hash = n->hash;
    h->key = n->key;
    h->lowcase_key = n->lowcase;
    h->value = *text;

    ngx_http_isapi_note_name(ctx, n);

    return 1;
}


/*
 * ngx_http_isapi_set_fixed for a value not of the filter's read-only memory, or not
 * known yet: shared where it lives long enough, else checked and copied.
 */
static NGX_HTTP_ISAPI_OUT_OF_LINE ngx_flag_t
ngx_http_isapi_set_known(ngx_http_isapi_ctx_t *ctx, ngx_http_isapi_name_t *n,
    LPSTR value)
{
    ngx_str_t   text, copy;
    ngx_flag_t  kept;

    if (ngx_http_isapi_value(ctx, value, &text, &kept) != NGX_OK
        || text.len == 0
        || !ngx_http_isapi_absent(ctx, n))
    {
        return 0;
    }

    if (!kept) {
        if (ngx_http_isapi_copy_str(ctx->request->pool, &copy, &text) != NGX_OK) {
            return 0;
        }

        text = copy;
        ctx->value = copy;
    }

    return ngx_http_isapi_add_entry(ctx, n, &text);
}


/*
 * The SetHeader a filter makes on every request: a name of its read-only memory, known,
 * one nginx keeps no pointer for and not there yet, and a value that is no removal.
 * The header is added at once, with nothing made; a value of the filter's read-only
 * memory, found by its address, is neither checked nor copied. 0: not so (or out of
 * memory, or a value refused), and the call takes the whole way.
 */
static ngx_flag_t
ngx_http_isapi_set_fixed(ngx_http_isapi_ctx_t *ctx, LPSTR name, LPSTR value)
{
    ngx_str_t                text;
    ngx_http_isapi_name_t   *n;
    ngx_http_isapi_fixed_t  *fn, *fv;

    fn = ngx_http_isapi_fixed_slot(ctx, name, 0);

    if (fn == NULL || fn->text != (u_char *) name) {
        return 0;
    }

    n = fn->name;

    if (!n->known || n->hh != NULL) {
        return 0;
    }

    fv = ngx_http_isapi_fixed_slot(ctx, value, 1);

    if (fv->text != (u_char *) value) {
        return ngx_http_isapi_set_known(ctx, n, value);
    }

    if (fv->len == 0 || !ngx_http_isapi_absent(ctx, n)) {
        return 0;
    }

    text.len = fv->len;
    text.data = (u_char *) value;

    return ngx_http_isapi_add_entry(ctx, n, &text);
}


static BOOL
ngx_http_isapi_change_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name, LPSTR value,
    ngx_flag_t add)
{
    ngx_int_t               rc;
    ngx_str_t               text;
    ngx_flag_t              kept;
    ngx_http_request_t     *r;
    ngx_http_isapi_ctx_t   *ctx;
    ngx_http_isapi_name_t   local, *n;

    r = ngx_http_isapi_request(pfc);

    if (r == NULL || name == NULL || value == NULL) {
        ngx_set_errno(EINVAL);
        return FALSE;
    }

    ctx = pfc->ServerContext;

    rc = ngx_http_isapi_header_name(ctx, name, &local, &n);

    if (rc == NGX_ERROR) {
        ngx_set_errno(ENOMEM);
        return FALSE;
    }

    if (rc != NGX_OK || ngx_http_isapi_value(ctx, value, &text, &kept) != NGX_OK) {
        ngx_log_error(NGX_LOG_INFO, r->connection->log, 0,
                      "isapi filter set a header with an invalid name or value"
                      " refused: \"%s\"", name);
        ngx_set_errno(EINVAL);
        return FALSE;
    }

    if (!add && ngx_http_isapi_absent(ctx, n)) {
        /* not there: set means add, and an empty value removes nothing */
        if (text.len == 0) {
            return TRUE;
        }

        add = 1;

    } else if (add && !ngx_http_isapi_absent(ctx, n)) {
        /* a second header of the name, perhaps: a read looks for every one */
        ctx->repeats = 1;
    }

    if (add) {
        rc = ngx_http_isapi_push_header(ctx, n, &text, kept);

    } else {
        rc = ngx_http_isapi_replace_header(ctx, n, &text, kept);
    }

    if (rc != NGX_OK) {
        ngx_set_errno(ENOMEM);
        return FALSE;
    }

    if (add) {
        ngx_http_isapi_note_name(ctx, n);
    }

    return TRUE;
}


BOOL WINAPI
ngx_http_isapi_set_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name, LPSTR value)
{
    if (pfc && pfc->ServerContext && name && value
        && ngx_http_isapi_set_fixed(pfc->ServerContext, name, value))
    {
        return TRUE;
    }

    return ngx_http_isapi_change_header(pfc, name, value, 0);
}


BOOL WINAPI
ngx_http_isapi_add_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name, LPSTR value)
{
    return ngx_http_isapi_change_header(pfc, name, value, 1);
}
