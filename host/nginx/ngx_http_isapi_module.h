/*
 * The private header of ngx_http_isapi_module: its structures and what its files call
 * of one another. The module is split as nginx splits its larger modules:
 *
 *   ngx_http_isapi_module.c   the module, its directives, and the loading and
 *                             unloading of the registered filters in each worker;
 *   ngx_http_isapi_request.c  the pre-access phase that runs the filters, and the
 *                             callbacks a filter calls: the server variables,
 *                             GetHeader, the response it may send;
 *   ngx_http_isapi_headers.c  SetHeader and AddHeader, the request headers a filter
 *                             writes, with the caches that make them cheap, and the
 *                             scan of the filters' read-only memory those caches use;
 *   ngx_http_isapi_probe.c    isapi_filters_strict: the filters loaded at configuration
 *                             time in a short-lived child running as the worker user;
 *   ngx_http_isapi_reload.c   isapi_filters_auto_reload: the files the worker's filters
 *                             read at start-up, watched, and the filters loaded again
 *                             between requests when one changed.
 *   ngx_http_isapi_variables.c  the $isapi_<header> variables: the values the filters
 *                             set for the request, run on demand before pre-access.
 *
 * The module's state lives in its configuration: the per-worker filter list in the main
 * configuration, filled in by init_process in a pool of its own (one per loading), with
 * the filters' read-only memory, the files the loading read, and the header names and
 * values the worker has made once and keeps for its later requests.
 * nginx calls everything here on the worker's single event-loop thread; the filters are
 * called on that thread too.
 */


#ifndef _NGX_HTTP_ISAPI_MODULE_H_INCLUDED_
#define _NGX_HTTP_ISAPI_MODULE_H_INCLUDED_


#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "host/HeaderRules.h"
#include "platform/httpfilt.h"


/* A filter loaded into this worker. */
typedef struct {
    ngx_str_t                     name;
    ngx_str_t                     path;      /* NUL-terminated */
    void                         *handle;
    PFN_HTTPFILTERPROC            proc;
    DWORD                         flags;
} ngx_http_isapi_filter_t;


/* A slot of the cache keyed by the address of a filter's read-only text. */
typedef struct ngx_http_isapi_fixed_s  ngx_http_isapi_fixed_t;


/* What one loading of the registered filters tells as it goes (the note's kind). */
#define NGX_HTTP_ISAPI_NOTE_FILE           1   /* a file it read, or tried to */
#define NGX_HTTP_ISAPI_NOTE_PROBLEM        2   /* why a filter will not work, logged */
#define NGX_HTTP_ISAPI_NOTE_FILTER_PROBLEM 3   /* a filter's own start-up problem, which
                                                  the filter wrote itself */

typedef struct ngx_http_isapi_load_s  ngx_http_isapi_load_t;

typedef void (*ngx_http_isapi_note_pt)(ngx_http_isapi_load_t *load, ngx_uint_t kind,
    u_char *text, size_t len);

/* An $isapi_ variable that the configuration names, made once when a worker starts:
 * the header's name in the variable's form ("x_country_short") and its length, which
 * its reads compare. */
typedef struct {
    u_char                       *header;
    size_t                        len;
} ngx_http_isapi_header_var_t;


/* One loading of the registered filters: where it puts them, where it logs, and who
 * hears of the files it read and the problems it met. */
struct ngx_http_isapi_load_s {
    ngx_pool_t                   *pool;
    ngx_log_t                    *log;
    ngx_array_t                  *filters;    /* of ngx_http_isapi_filter_t */
    ngx_http_isapi_note_pt        note;       /* NULL: nobody */
    void                         *data;       /* the note's */
};


typedef struct {
    ngx_str_t                     iis7_file;   /* applicationHost.config */
    ngx_str_t                     iis6_store;  /* the IIS 6 metabase store */
    ngx_flag_t                    used;        /* a location has isapi_filters on */
    ngx_flag_t                    strict;      /* isapi_filters_strict */
    ngx_msec_t                    auto_reload; /* isapi_filters_auto_reload, 0: off */
    ngx_array_t                   filters;     /* this worker's, high priority first */
    ngx_pool_t                   *pool;        /* the filters' loading, and its files */

    /* isapi_filters_auto_reload: the files the loading read (ngx_http_isapi_reload.c),
     * and the requests alive whose headers may hold texts of the filters' memory */
    ngx_array_t                   watched;
    ngx_msec_t                    checked;     /* when they were last looked at */
    ngx_uint_t                    pinned;
    unsigned                      changed:1;   /* one was; the filters load again
                                                  once no request is pinned */
    ngx_flag_t                    early;       /* this worker has run the filters for
                                                  a variable before pre-access */
    ngx_array_t                   variables;   /* of ngx_http_isapi_header_var_t: the
                                                  $isapi_ variables it names */

    /* each worker's caches of the header writes, and the read-only memory whose
     * texts they keep (ngx_http_isapi_headers.c says why they exist) */
    ngx_array_t                   readonly;    /* the filters' read-only memory */
    void                         *names;       /* header names, keyed by their text */
    ngx_http_isapi_fixed_t       *fixed;       /* names and values, keyed by the
                                                  address of a read-only text */
} ngx_http_isapi_main_conf_t;


typedef struct {
    ngx_flag_t                    enable;
} ngx_http_isapi_loc_conf_t;


/*
 * One request while the filters run: the context and record they are handed; then, as
 * long as the request, what the run left: the request headers the filters wrote, which
 * the $isapi_ variables read, and, for a run that a variable asked for before the
 * pre-access phase (early), how the run ended, which that phase then carries out.
 */
typedef struct {
    HTTP_FILTER_CONTEXT           fc;
    HTTP_FILTER_PREPROC_HEADERS   preproc;
    ngx_http_request_t           *request;
    ngx_http_isapi_main_conf_t   *imcf;
    void                        **filter_contexts;
    uint64_t                      names[16];   /* a bit for each name there */
    ngx_str_t                     value;       /* the last value added, a copy */
    ngx_table_elt_t             **written;     /* the request headers whose values
                                                  the filters wrote, still in the
                                                  list, up to written_end; room up
                                                  to written_last. Each one's lower
                                                  case is followed by its name in
                                                  the form of an $isapi_ variable's
                                                  ("x_country_short") */
    ngx_table_elt_t             **written_end;
    ngx_table_elt_t             **written_last;
    ngx_http_isapi_filter_t      *ended;       /* the filter that ended the run */
    DWORD                         status;      /* with this status */
    u_char                       *response_status;  /* an early run's response, */
    u_char                       *response_block;   /* copied, sent at pre-access */
    unsigned                      names_valid:1;
    unsigned                      respond:1;
    unsigned                      pinned:1;    /* counted in imcf->pinned */
    unsigned                      early:1;
    unsigned                      pending:1;   /* ended waits for pre-access */
    unsigned                      repeats:1;   /* the record may hold two headers
                                                  of a name: AddHeader of one there;
                                                  every other write leaves one */
} ngx_http_isapi_ctx_t;


/* The request a filter's call is about; NULL for a context that is not ours. */
static ngx_inline ngx_http_request_t *
ngx_http_isapi_request(HTTP_FILTER_CONTEXT *pfc)
{
    ngx_http_isapi_ctx_t  *ctx;

    if (pfc == NULL || pfc->ServerContext == NULL) {
        return NULL;
    }

    ctx = pfc->ServerContext;

    return ctx->request;
}


/* A copy of src from pool, NUL-terminated. */
static ngx_inline ngx_int_t
ngx_http_isapi_copy_str(ngx_pool_t *pool, ngx_str_t *dst, ngx_str_t *src)
{
    dst->data = ngx_pnalloc(pool, src->len + 1);
    if (dst->data == NULL) {
        return NGX_ERROR;
    }

    ngx_memcpy(dst->data, src->data, src->len);
    dst->data[src->len] = '\0';
    dst->len = src->len;

    return NGX_OK;
}


/* ngx_http_isapi_module.c */
ngx_int_t ngx_http_isapi_first_handler(ngx_conf_t *cf, ngx_http_phases phase,
    ngx_http_handler_pt handler);

/* ngx_http_isapi_request.c */
ngx_int_t ngx_http_isapi_handler(ngx_http_request_t *r);
ngx_http_isapi_ctx_t *ngx_http_isapi_run_of(ngx_http_request_t *r);
ngx_http_isapi_ctx_t *ngx_http_isapi_run_early(ngx_http_request_t *r);

/* ngx_http_isapi_headers.c */
BOOL WINAPI ngx_http_isapi_set_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name,
    LPSTR value);
BOOL WINAPI ngx_http_isapi_add_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name,
    LPSTR value);
ngx_int_t ngx_http_isapi_note_readonly(ngx_pool_t *pool,
    ngx_http_isapi_main_conf_t *imcf);

/* ngx_http_isapi_module.c */
ngx_int_t ngx_http_isapi_load_filters(ngx_http_isapi_main_conf_t *imcf,
    ngx_http_isapi_load_t *load);
void ngx_http_isapi_unload_filters(ngx_array_t *filters);
ngx_int_t ngx_http_isapi_start_filters(ngx_log_t *log,
    ngx_http_isapi_main_conf_t *imcf);
void ngx_http_isapi_stop_filters(ngx_http_isapi_main_conf_t *imcf);

/* ngx_http_isapi_probe.c */
ngx_int_t ngx_http_isapi_probe(ngx_conf_t *cf, ngx_http_isapi_main_conf_t *imcf);

/* ngx_http_isapi_reload.c */
ngx_int_t ngx_http_isapi_watch_start(ngx_http_isapi_main_conf_t *imcf,
    ngx_http_isapi_load_t *load);
void ngx_http_isapi_reload_point(ngx_log_t *log, ngx_http_isapi_main_conf_t *imcf);
/* ngx_http_isapi_variables.c */
ngx_int_t ngx_http_isapi_add_variables(ngx_conf_t *cf);
ngx_int_t ngx_http_isapi_init_variables(ngx_conf_t *cf);
ngx_int_t ngx_http_isapi_note_variables(ngx_cycle_t *cycle,
    ngx_http_isapi_main_conf_t *imcf);


extern ngx_module_t  ngx_http_isapi_module;


#endif /* _NGX_HTTP_ISAPI_MODULE_H_INCLUDED_ */
