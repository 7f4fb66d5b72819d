/*
 * ngx_http_isapi_module: runs ISAPI filters inside nginx, as IIS runs its global filters.
 *
 * Each worker process loads the filters registered for the web server: the global
 * isapiFilters list of IIS 7's applicationHost.config, each filter whose library is
 * allowed by the isapiCgiRestriction list, in file order, then the filters of the IIS 6
 * store. A filter that cannot be loaded, or whose GetFilterVersion returns FALSE, is
 * logged and skipped. The worker unloads its filters when it exits.
 *
 * Once per client request, when nginx has chosen a location with isapi_filters on (the
 * pre-access phase, after realip), every filter that asked for
 * SF_NOTIFY_PREPROC_HEADERS gets it, high priority first, until one returns
 * SF_STATUS_REQ_HANDLED_NOTIFICATION or ends the request: not again after an internal
 * redirect, and not for subrequests. SetHeader changes the request headers that the
 * proxied or FastCGI application receives; SF_REQ_SEND_RESPONSE_HEADER answers the
 * request with the filter's status line and headers and no body.
 *
 * The module's state lives in its configuration: the per-worker filter list in the main
 * configuration, filled in by init_process, with the filters' read-only memory, and the
 * header names and values the worker has made once and keeps for its later requests.
 * nginx calls everything here on the worker's single event-loop thread; the filters are
 * called on that thread too.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include <dlfcn.h>
#include <link.h>

#include "host/HeaderRules.h"
#include "platform/httpfilt.h"
#include "registration/AppHostReader.h"
#include "registration/Iis6FilterList.h"
#include "platform/WholeFile.h"


#define NGX_HTTP_ISAPI_ROOT_ENV       "QUOVARA_ROOT"
#define NGX_HTTP_ISAPI_IIS7_FILE                                              \
    "etc/quovara/system/inetsrv/config/ApplicationHost.config"
#define NGX_HTTP_ISAPI_MAX_FILE       (64 * 1024 * 1024)

/* HSE_TERM_MUST_UNLOAD: the host unloads the filter whatever TerminateFilter says. */
#define NGX_HTTP_ISAPI_TERM_MUST_UNLOAD  1

typedef BOOL (WINAPI *ngx_http_isapi_terminate_pt)(DWORD flags);


/* A filter loaded into this worker. */
typedef struct {
    ngx_str_t                     name;
    ngx_str_t                     path;      /* NUL-terminated */
    void                         *handle;
    PFN_HTTPFILTERPROC            proc;
    DWORD                         flags;
} ngx_http_isapi_filter_t;


/* A filter as the web server's registration lists it. */
typedef struct {
    ngx_str_t                     name;
    ngx_str_t                     path;
} ngx_http_isapi_entry_t;


/* Memory of a loaded filter library that is mapped read-only: its constant texts. */
typedef struct {
    uintptr_t                     start;
    uintptr_t                     end;
} ngx_http_isapi_range_t;


/*
 * A text of a filter's read-only memory that a header call gave, found again by its
 * address: its bytes cannot change while the library is loaded (as long as the worker),
 * so what was made of them once holds on every request. For a name, the name as nginx
 * keeps it; for a value, its length (a value checked for line breaks).
 */
typedef struct {
    u_char                       *text;
    void                         *name;
    size_t                        len;
} ngx_http_isapi_fixed_t;


typedef struct {
    ngx_str_t                     iis7_file;   /* applicationHost.config */
    ngx_str_t                     iis6_store;  /* the IIS 6 metabase store */
    ngx_flag_t                    used;        /* a location has isapi_filters on */
    ngx_array_t                   filters;     /* this worker's, high priority first */
    ngx_array_t                   readonly;    /* of ngx_http_isapi_range_t */
    void                         *names;       /* this worker's known header names */
    ngx_http_isapi_fixed_t       *fixed;       /* this worker's fixed names, values */
} ngx_http_isapi_main_conf_t;


typedef struct {
    ngx_flag_t                    enable;
} ngx_http_isapi_loc_conf_t;


/* One request while the filters run: the context and record they are handed. */
typedef struct {
    HTTP_FILTER_CONTEXT           fc;
    HTTP_FILTER_PREPROC_HEADERS   preproc;
    ngx_http_request_t           *request;
    ngx_http_isapi_main_conf_t   *imcf;
    void                        **filter_contexts;
    uint64_t                      names[16];   /* a bit for each name there */
    ngx_str_t                     value;       /* the last value added, a copy */
    unsigned                      names_valid:1;
    unsigned                      respond:1;
} ngx_http_isapi_ctx_t;


/* Where the registered filters go while a registration list is read. */
typedef struct {
    ngx_str_t                    *file;
    ngx_pool_t                   *pool;
    ngx_log_t                    *log;
    ngx_array_t                  *entries;        /* of ngx_http_isapi_entry_t */
    ngx_flag_t                    nomem;
} ngx_http_isapi_list_t;


static ngx_int_t ngx_http_isapi_handler(ngx_http_request_t *r);
static ngx_int_t ngx_http_isapi_finish(ngx_http_request_t *r,
    ngx_http_isapi_ctx_t *ctx, DWORD status, ngx_http_isapi_filter_t *filter);

static BOOL WINAPI ngx_http_isapi_get_server_variable(HTTP_FILTER_CONTEXT *pfc,
    LPSTR name, LPVOID buffer, LPDWORD size);
static BOOL WINAPI ngx_http_isapi_add_response_headers(HTTP_FILTER_CONTEXT *pfc,
    LPSTR headers, DWORD reserved);
static BOOL WINAPI ngx_http_isapi_write_client(HTTP_FILTER_CONTEXT *pfc,
    LPVOID buffer, LPDWORD bytes, DWORD reserved);
static VOID * WINAPI ngx_http_isapi_alloc_mem(HTTP_FILTER_CONTEXT *pfc,
    DWORD size, DWORD reserved);
static BOOL WINAPI ngx_http_isapi_server_support_function(HTTP_FILTER_CONTEXT *pfc,
    enum SF_REQ_TYPE request, PVOID data, ULONG_PTR ul1, ULONG_PTR ul2);
static BOOL WINAPI ngx_http_isapi_get_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name,
    LPVOID buffer, LPDWORD size);
static BOOL WINAPI ngx_http_isapi_set_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name,
    LPSTR value);
static BOOL WINAPI ngx_http_isapi_add_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name,
    LPSTR value);

static ngx_int_t ngx_http_isapi_read_iis7(ngx_str_t *file, ngx_pool_t *pool,
    ngx_log_t *log, ngx_array_t *entries);
static ngx_int_t ngx_http_isapi_load_filters(ngx_cycle_t *cycle,
    ngx_http_isapi_main_conf_t *mcf);

static ngx_int_t ngx_http_isapi_postconfiguration(ngx_conf_t *cf);
static void *ngx_http_isapi_create_main_conf(ngx_conf_t *cf);
static char *ngx_http_isapi_init_main_conf(ngx_conf_t *cf, void *conf);
static void *ngx_http_isapi_create_loc_conf(ngx_conf_t *cf);
static char *ngx_http_isapi_merge_loc_conf(ngx_conf_t *cf, void *parent,
    void *child);
static char *ngx_http_isapi_config_file(ngx_conf_t *cf, ngx_command_t *cmd,
    void *conf);
static ngx_int_t ngx_http_isapi_init_process(ngx_cycle_t *cycle);
static void ngx_http_isapi_exit_process(ngx_cycle_t *cycle);


static ngx_command_t  ngx_http_isapi_commands[] = {

    /* isapi_filters on|off: run the registered filters for the requests of this
     * server or location. */
    { ngx_string("isapi_filters"),
      NGX_HTTP_MAIN_CONF|NGX_HTTP_SRV_CONF|NGX_HTTP_LOC_CONF|NGX_CONF_FLAG,
      ngx_conf_set_flag_slot,
      NGX_HTTP_LOC_CONF_OFFSET,
      offsetof(ngx_http_isapi_loc_conf_t, enable),
      NULL },

    /* isapi_filters_config FILE: read the IIS 7 filter list from FILE instead of the
     * machine's applicationHost.config. */
    { ngx_string("isapi_filters_config"),
      NGX_HTTP_MAIN_CONF|NGX_CONF_TAKE1,
      ngx_http_isapi_config_file,
      NGX_HTTP_MAIN_CONF_OFFSET,
      offsetof(ngx_http_isapi_main_conf_t, iis7_file),
      NULL },

    /* isapi_filters_metabase FILE: read the IIS 6 filter list from FILE instead of
     * the machine's metabase store. */
    { ngx_string("isapi_filters_metabase"),
      NGX_HTTP_MAIN_CONF|NGX_CONF_TAKE1,
      ngx_http_isapi_config_file,
      NGX_HTTP_MAIN_CONF_OFFSET,
      offsetof(ngx_http_isapi_main_conf_t, iis6_store),
      NULL },

      ngx_null_command
};


static ngx_http_module_t  ngx_http_isapi_module_ctx = {
    NULL,                                  /* preconfiguration */
    ngx_http_isapi_postconfiguration,      /* postconfiguration */

    ngx_http_isapi_create_main_conf,       /* create main configuration */
    ngx_http_isapi_init_main_conf,         /* init main configuration */

    NULL,                                  /* create server configuration */
    NULL,                                  /* merge server configuration */

    ngx_http_isapi_create_loc_conf,        /* create location configuration */
    ngx_http_isapi_merge_loc_conf          /* merge location configuration */
};


ngx_module_t  ngx_http_isapi_module = {
    NGX_MODULE_V1,
    &ngx_http_isapi_module_ctx,            /* module context */
    ngx_http_isapi_commands,               /* module directives */
    NGX_HTTP_MODULE,                       /* module type */
    NULL,                                  /* init master */
    NULL,                                  /* init module */
    ngx_http_isapi_init_process,           /* init process */
    NULL,                                  /* init thread */
    NULL,                                  /* exit thread */
    ngx_http_isapi_exit_process,           /* exit process */
    NULL,                                  /* exit master */
    NGX_MODULE_V1_PADDING
};


/* ------------------------------------------------------------------------ */
/* Per request                                                               */
/* ------------------------------------------------------------------------ */


static ngx_flag_t
ngx_http_isapi_wants(ngx_http_isapi_filter_t *filter, ngx_flag_t secure)
{
    DWORD  ports;

    if (!(filter->flags & SF_NOTIFY_PREPROC_HEADERS)) {
        return 0;
    }

    /* A filter that names neither kind of port is called on both. */
    ports = filter->flags & (SF_NOTIFY_SECURE_PORT|SF_NOTIFY_NONSECURE_PORT);

    if (ports == 0) {
        return 1;
    }

    return (ports & (secure ? SF_NOTIFY_SECURE_PORT : SF_NOTIFY_NONSECURE_PORT))
           != 0;
}


static ngx_flag_t
ngx_http_isapi_secure(ngx_http_request_t *r)
{
#if (NGX_SSL)
    return r->connection->ssl != NULL;
#else
    return 0;
#endif
}


static ngx_http_isapi_ctx_t *
ngx_http_isapi_create_ctx(ngx_http_request_t *r, ngx_http_isapi_main_conf_t *imcf)
{
    ngx_http_isapi_ctx_t  *ctx;

    /* the filters' contexts follow the context in one allocation */
    ctx = ngx_pcalloc(r->pool, sizeof(ngx_http_isapi_ctx_t)
                               + imcf->filters.nelts * sizeof(void *));
    if (ctx == NULL) {
        return NULL;
    }

    ctx->filter_contexts = (void **) (ctx + 1);

    ctx->request = r;
    ctx->imcf = imcf;

    ctx->fc.cb = sizeof(HTTP_FILTER_CONTEXT);
    ctx->fc.Revision = HTTP_FILTER_REVISION;
    ctx->fc.ServerContext = ctx;
    ctx->fc.fIsSecurePort = (BOOL) ngx_http_isapi_secure(r);
    ctx->fc.GetServerVariable = ngx_http_isapi_get_server_variable;
    ctx->fc.AddResponseHeaders = ngx_http_isapi_add_response_headers;
    ctx->fc.WriteClient = ngx_http_isapi_write_client;
    ctx->fc.AllocMem = ngx_http_isapi_alloc_mem;
    ctx->fc.ServerSupportFunction = ngx_http_isapi_server_support_function;

    ctx->preproc.GetHeader = ngx_http_isapi_get_header;
    ctx->preproc.SetHeader = ngx_http_isapi_set_header;
    ctx->preproc.AddHeader = ngx_http_isapi_add_header;

    return ctx;
}


/* The mark on a request's pool that the filters have run for it. */
static void
ngx_http_isapi_cleanup(void *data)
{
    /* nothing to release: the mark's presence is what counts */
}


/*
 * Whether the filters have run for this request. An internal redirect or a jump to a
 * named location clears the modules' contexts, but not the cleanup handlers of the
 * request's pool (the realip module keeps its context there too).
 */
static ngx_flag_t
ngx_http_isapi_done(ngx_http_request_t *r)
{
    ngx_pool_cleanup_t  *cln;

    for (cln = r->pool->cleanup; cln; cln = cln->next) {
        if (cln->handler == ngx_http_isapi_cleanup) {
            return 1;
        }
    }

    return 0;
}


static ngx_int_t
ngx_http_isapi_mark_done(ngx_http_request_t *r, ngx_http_isapi_ctx_t *ctx)
{
    ngx_pool_cleanup_t  *cln;

    cln = ngx_pool_cleanup_add(r->pool, 0);
    if (cln == NULL) {
        return NGX_ERROR;
    }

    cln->handler = ngx_http_isapi_cleanup;
    cln->data = ctx;

    return NGX_OK;
}


/*
 * The pre-access phase handler: the preprocessed-headers notification. It comes once
 * per client request, in the first location with isapi_filters on that the request
 * reaches (after an internal redirect too, as from a location with them off to the
 * application's), and never for a subrequest.
 */
static ngx_int_t
ngx_http_isapi_handler(ngx_http_request_t *r)
{
    DWORD                        status;
    ngx_uint_t                   i;
    ngx_http_isapi_ctx_t        *ctx;
    ngx_http_isapi_filter_t     *filters;
    ngx_http_isapi_loc_conf_t   *ilcf;
    ngx_http_isapi_main_conf_t  *imcf;

    if (r != r->main) {
        return NGX_DECLINED;
    }

    ilcf = ngx_http_get_module_loc_conf(r, ngx_http_isapi_module);
    imcf = ngx_http_get_module_main_conf(r, ngx_http_isapi_module);

    /* the cheap settings first: the mark is looked for only where filters would run */
    if (!ilcf->enable || imcf->filters.nelts == 0 || ngx_http_isapi_done(r)) {
        return NGX_DECLINED;
    }

    ctx = ngx_http_isapi_create_ctx(r, imcf);
    if (ctx == NULL || ngx_http_isapi_mark_done(r, ctx) != NGX_OK) {
        return NGX_HTTP_INTERNAL_SERVER_ERROR;
    }

    filters = imcf->filters.elts;

    for (i = 0; i < imcf->filters.nelts; i++) {

        if (!ngx_http_isapi_wants(&filters[i], ctx->fc.fIsSecurePort)) {
            continue;
        }

        ctx->fc.pFilterContext = ctx->filter_contexts[i];

        ctx->names_valid = 0;

        status = filters[i].proc(&ctx->fc, SF_NOTIFY_PREPROC_HEADERS,
                                 &ctx->preproc);

        ctx->names_valid = 0;

        ctx->filter_contexts[i] = ctx->fc.pFilterContext;

        switch (status) {

        case SF_STATUS_REQ_NEXT_NOTIFICATION:
        case SF_STATUS_REQ_READ_NEXT:
            if (ctx->respond) {
                return ngx_http_isapi_finish(r, ctx, status, &filters[i]);
            }
            continue;

        case SF_STATUS_REQ_HANDLED_NOTIFICATION:
        case SF_STATUS_REQ_FINISHED:
        case SF_STATUS_REQ_FINISHED_KEEP_CONN:
        case SF_STATUS_REQ_ERROR:
            return ngx_http_isapi_finish(r, ctx, status, &filters[i]);

        default:
            ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                          "isapi filter \"%V\" returned unknown status 0x%08xD,"
                          " taken as SF_STATUS_REQ_NEXT_NOTIFICATION",
                          &filters[i].name, status);
            if (ctx->respond) {
                return ngx_http_isapi_finish(r, ctx, status, &filters[i]);
            }
            continue;
        }
    }

    return NGX_DECLINED;
}


/* Sends the response a filter gave: its status line and headers, no body. */
static ngx_int_t
ngx_http_isapi_send_response(ngx_http_request_t *r)
{
    ngx_int_t  rc;

    rc = ngx_http_discard_request_body(r);

    if (rc != NGX_OK) {
        ngx_http_finalize_request(r, rc);
        return NGX_DONE;
    }

    r->header_only = 1;

    rc = ngx_http_send_header(r);

    ngx_http_finalize_request(r, rc);
    return NGX_DONE;
}


/* What the request does once a filter has ended the notification's run. */
static ngx_int_t
ngx_http_isapi_finish(ngx_http_request_t *r, ngx_http_isapi_ctx_t *ctx,
    DWORD status, ngx_http_isapi_filter_t *filter)
{
    if (status == SF_STATUS_REQ_FINISHED) {
        r->keepalive = 0;
    }

    if (ctx->respond) {
        return ngx_http_isapi_send_response(r);
    }

    switch (status) {

    case SF_STATUS_REQ_FINISHED:
    case SF_STATUS_REQ_FINISHED_KEEP_CONN:
        ngx_log_error(NGX_LOG_INFO, r->connection->log, 0,
                      "isapi filter \"%V\" ended the request without a response",
                      &filter->name);
        return NGX_HTTP_CLOSE;

    case SF_STATUS_REQ_ERROR:
        ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                      "isapi filter \"%V\" returned SF_STATUS_REQ_ERROR",
                      &filter->name);
        return NGX_HTTP_INTERNAL_SERVER_ERROR;

    default:
        return NGX_DECLINED;
    }
}


/* ------------------------------------------------------------------------ */
/* The callbacks a filter calls                                              */
/* ------------------------------------------------------------------------ */


static ngx_http_request_t *
ngx_http_isapi_request(HTTP_FILTER_CONTEXT *pfc)
{
    ngx_http_isapi_ctx_t  *ctx;

    if (pfc == NULL || pfc->ServerContext == NULL) {
        return NULL;
    }

    ctx = pfc->ServerContext;

    return ctx->request;
}


/* Copies a value out by IIS's rule: it fits with its terminator, or the call fails
 * with the size needed and the buffer untouched. */
static BOOL
ngx_http_isapi_copy_out(ngx_str_t *value, LPVOID buffer, LPDWORD size)
{
    size_t  needed;

    needed = value->len + 1;

    if (buffer == NULL || *size < needed) {
        *size = (DWORD) needed;
        ngx_set_errno(ERANGE);
        return FALSE;
    }

    /* an empty value may have no data at all, which memcpy must not be given */
    if (value->len != 0) {
        ngx_memcpy(buffer, value->data, value->len);
    }

    ((u_char *) buffer)[value->len] = '\0';
    *size = (DWORD) needed;

    return TRUE;
}


/* All request headers of that name joined by ", ", as a single value. */
static ngx_int_t
ngx_http_isapi_header_value(ngx_http_request_t *r, u_char *name, size_t len,
    ngx_str_t *value)
{
    u_char           *p;
    size_t            total;
    ngx_uint_t        i, n;
    ngx_list_part_t  *part;
    ngx_table_elt_t  *h, *first;

    first = NULL;
    total = 0;
    n = 0;

    for (part = &r->headers_in.headers.part; part; part = part->next) {
        h = part->elts;

        for (i = 0; i < part->nelts; i++) {
            if (h[i].hash == 0
                || h[i].key.len != len
                || ngx_strncasecmp(h[i].key.data, name, len) != 0)
            {
                continue;
            }

            if (first == NULL) {
                first = &h[i];
            }

            total += h[i].value.len + (n ? 2 : 0);
            n++;
        }
    }

    if (first == NULL) {
        return NGX_DECLINED;
    }

    if (n == 1) {
        *value = first->value;
        return NGX_OK;
    }

    p = ngx_pnalloc(r->pool, total);
    if (p == NULL) {
        return NGX_ERROR;
    }

    value->data = p;
    value->len = total;
    n = 0;

    for (part = &r->headers_in.headers.part; part; part = part->next) {
        h = part->elts;

        for (i = 0; i < part->nelts; i++) {
            if (h[i].hash == 0
                || h[i].key.len != len
                || ngx_strncasecmp(h[i].key.data, name, len) != 0)
            {
                continue;
            }

            if (n++) {
                *p++ = ','; *p++ = ' ';
            }

            p = ngx_cpymem(p, h[i].value.data, h[i].value.len);
        }
    }

    return NGX_OK;
}


/* A server variable: its value for a request, from the handler and its data. The
 * handler returns NGX_DECLINED when the request has no such value. */
typedef ngx_int_t (*ngx_http_isapi_variable_pt)(ngx_http_request_t *r,
    ngx_str_t *value, uintptr_t data);

typedef struct {
    ngx_str_t                     name;
    ngx_http_isapi_variable_pt    handler;
    uintptr_t                     data;
} ngx_http_isapi_variable_t;


static ngx_int_t
ngx_http_isapi_variable_str(ngx_http_request_t *r, ngx_str_t *value,
    uintptr_t data)
{
    *value = *(ngx_str_t *) ((char *) r + data);
    return NGX_OK;
}


/* The client's address, as realip has set it. */
static ngx_int_t
ngx_http_isapi_variable_remote_addr(ngx_http_request_t *r, ngx_str_t *value,
    uintptr_t data)
{
    *value = r->connection->addr_text;
    return NGX_OK;
}


static ngx_int_t
ngx_http_isapi_variable_port(ngx_http_request_t *r, ngx_str_t *value,
    struct sockaddr *sa)
{
    u_char  *p;

    p = ngx_pnalloc(r->pool, NGX_INT_T_LEN);
    if (p == NULL) {
        return NGX_ERROR;
    }

    value->data = p;
    value->len = ngx_sprintf(p, "%ui", (ngx_uint_t) ngx_inet_get_port(sa)) - p;

    return NGX_OK;
}


static ngx_int_t
ngx_http_isapi_variable_remote_port(ngx_http_request_t *r, ngx_str_t *value,
    uintptr_t data)
{
    return ngx_http_isapi_variable_port(r, value, r->connection->sockaddr);
}


static ngx_int_t
ngx_http_isapi_variable_server_port(ngx_http_request_t *r, ngx_str_t *value,
    uintptr_t data)
{
    if (ngx_connection_local_sockaddr(r->connection, NULL, 0) != NGX_OK) {
        return NGX_ERROR;
    }

    return ngx_http_isapi_variable_port(r, value, r->connection->local_sockaddr);
}


static ngx_int_t
ngx_http_isapi_variable_local_addr(ngx_http_request_t *r, ngx_str_t *value,
    uintptr_t data)
{
    u_char  *p;

    p = ngx_pnalloc(r->pool, NGX_SOCKADDR_STRLEN);
    if (p == NULL) {
        return NGX_ERROR;
    }

    value->data = p;
    value->len = NGX_SOCKADDR_STRLEN;

    if (ngx_connection_local_sockaddr(r->connection, value, 0) != NGX_OK) {
        return NGX_ERROR;
    }

    return NGX_OK;
}


/* The Host header's name, else the server's. */
static ngx_int_t
ngx_http_isapi_variable_server_name(ngx_http_request_t *r, ngx_str_t *value,
    uintptr_t data)
{
    ngx_http_core_srv_conf_t  *cscf;

    if (r->headers_in.server.len) {
        *value = r->headers_in.server;
        return NGX_OK;
    }

    cscf = ngx_http_get_module_srv_conf(r, ngx_http_core_module);
    *value = cscf->server_name;

    return NGX_OK;
}


/* data: the two answers, over a plain and over a secure connection. */
static ngx_int_t
ngx_http_isapi_variable_secure(ngx_http_request_t *r, ngx_str_t *value,
    uintptr_t data)
{
    *value = ((ngx_str_t *) data)[ngx_http_isapi_secure(r) ? 1 : 0];
    return NGX_OK;
}


/* data: the request header's name. */
static ngx_int_t
ngx_http_isapi_variable_header(ngx_http_request_t *r, ngx_str_t *value,
    uintptr_t data)
{
    ngx_str_t  *name = (ngx_str_t *) data;

    return ngx_http_isapi_header_value(r, name->data, name->len, value);
}


/* ALL_RAW: every request header as the filter now sees it, "Name: value\r\n"
 * each. */
static ngx_int_t
ngx_http_isapi_variable_all_raw(ngx_http_request_t *r, ngx_str_t *value,
    uintptr_t data)
{
    u_char           *p;
    size_t            len;
    ngx_uint_t        i;
    ngx_list_part_t  *part;
    ngx_table_elt_t  *h;

    len = 0;

    for (part = &r->headers_in.headers.part; part; part = part->next) {
        h = part->elts;

        for (i = 0; i < part->nelts; i++) {
            if (h[i].hash != 0) {
                len += h[i].key.len + sizeof(": \r\n") - 1 + h[i].value.len;
            }
        }
    }

    p = ngx_pnalloc(r->pool, len ? len : 1);
    if (p == NULL) {
        return NGX_ERROR;
    }

    value->data = p;
    value->len = len;

    for (part = &r->headers_in.headers.part; part; part = part->next) {
        h = part->elts;

        for (i = 0; i < part->nelts; i++) {
            if (h[i].hash == 0) {
                continue;
            }

            p = ngx_cpymem(p, h[i].key.data, h[i].key.len);
            *p++ = ':'; *p++ = ' ';
            p = ngx_cpymem(p, h[i].value.data, h[i].value.len);
            *p++ = CR; *p++ = LF;
        }
    }

    return NGX_OK;
}


static ngx_str_t  ngx_http_isapi_https[] = { ngx_string("off"), ngx_string("on") };
static ngx_str_t  ngx_http_isapi_port_secure[] = { ngx_string("0"), ngx_string("1") };
static ngx_str_t  ngx_http_isapi_content_length = ngx_string("Content-Length");
static ngx_str_t  ngx_http_isapi_content_type = ngx_string("Content-Type");


/* The server variables as IIS reports them; HTTP_<NAME> are the request headers. The
 * ones a filter reads on every request come first: the look-up walks the table. */
static ngx_http_isapi_variable_t  ngx_http_isapi_variables[] = {

    { ngx_string("ALL_RAW"), ngx_http_isapi_variable_all_raw, 0 },

    { ngx_string("REMOTE_ADDR"), ngx_http_isapi_variable_remote_addr, 0 },

    /* the path of the request URI, decoded, without the query */
    { ngx_string("SCRIPT_NAME"), ngx_http_isapi_variable_str,
      offsetof(ngx_http_request_t, uri) },

    { ngx_string("REMOTE_HOST"), ngx_http_isapi_variable_remote_addr, 0 },

    { ngx_string("REMOTE_PORT"), ngx_http_isapi_variable_remote_port, 0 },

    { ngx_string("SERVER_NAME"), ngx_http_isapi_variable_server_name, 0 },

    { ngx_string("SERVER_PORT"), ngx_http_isapi_variable_server_port, 0 },

    { ngx_string("LOCAL_ADDR"), ngx_http_isapi_variable_local_addr, 0 },

    { ngx_string("SERVER_PROTOCOL"), ngx_http_isapi_variable_str,
      offsetof(ngx_http_request_t, http_protocol) },

    { ngx_string("REQUEST_METHOD"), ngx_http_isapi_variable_str,
      offsetof(ngx_http_request_t, method_name) },

    { ngx_string("URL"), ngx_http_isapi_variable_str,
      offsetof(ngx_http_request_t, uri) },

    { ngx_string("QUERY_STRING"), ngx_http_isapi_variable_str,
      offsetof(ngx_http_request_t, args) },

    { ngx_string("HTTPS"), ngx_http_isapi_variable_secure,
      (uintptr_t) ngx_http_isapi_https },

    { ngx_string("SERVER_PORT_SECURE"), ngx_http_isapi_variable_secure,
      (uintptr_t) ngx_http_isapi_port_secure },

    { ngx_string("CONTENT_LENGTH"), ngx_http_isapi_variable_header,
      (uintptr_t) &ngx_http_isapi_content_length },

    { ngx_string("CONTENT_TYPE"), ngx_http_isapi_variable_header,
      (uintptr_t) &ngx_http_isapi_content_type },

    { ngx_null_string, NULL, 0 }
};


/* HTTP_USER_AGENT is the User-Agent header, found without case. */
static ngx_int_t
ngx_http_isapi_http_variable(ngx_http_request_t *r, const char *name,
    ngx_str_t *value)
{
    u_char      *q;
    size_t       i, len;
    const char  *header;

    header = quovara_http_variable_header(name, &len);
    if (header == NULL) {
        return NGX_DECLINED;
    }

    q = ngx_pnalloc(r->pool, len);
    if (q == NULL) {
        return NGX_ERROR;
    }

    for (i = 0; i < len; i++) {
        q[i] = (u_char) quovara_variable_header_char(header[i]);
    }

    return ngx_http_isapi_header_value(r, q, len, value);
}


/* The server variable of that name. NGX_DECLINED: no such variable for this
 * request. */
static ngx_int_t
ngx_http_isapi_variable(ngx_http_request_t *r, const char *name, ngx_str_t *value)
{
    ngx_http_isapi_variable_t  *v;

    /* the first byte sorts out most of the table before a comparison is called, which
     * takes in the terminators: the name is the table's, not just one that starts so */
    for (v = ngx_http_isapi_variables; v->name.len; v++) {
        if (v->name.data[0] == (u_char) name[0]
            && ngx_strncmp(v->name.data, name, v->name.len + 1) == 0)
        {
            return v->handler(r, value, v->data);
        }
    }

    return ngx_http_isapi_http_variable(r, name, value);
}


static BOOL WINAPI
ngx_http_isapi_get_server_variable(HTTP_FILTER_CONTEXT *pfc, LPSTR name,
    LPVOID buffer, LPDWORD size)
{
    ngx_int_t            rc;
    ngx_str_t            value;
    ngx_http_request_t  *r;

    r = ngx_http_isapi_request(pfc);

    if (r == NULL || name == NULL || size == NULL) {
        ngx_set_errno(EINVAL);
        return FALSE;
    }

    rc = ngx_http_isapi_variable(r, name, &value);

    if (rc == NGX_DECLINED) {
        ngx_set_errno(ENOENT);
        return FALSE;
    }

    if (rc != NGX_OK) {
        ngx_set_errno(ENOMEM);
        return FALSE;
    }

    return ngx_http_isapi_copy_out(&value, buffer, size);
}


static BOOL WINAPI
ngx_http_isapi_get_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name, LPVOID buffer,
    LPDWORD size)
{
    size_t               len;
    ngx_int_t            rc;
    ngx_str_t            value;
    ngx_http_request_t  *r;

    r = ngx_http_isapi_request(pfc);

    if (r == NULL || name == NULL || size == NULL) {
        ngx_set_errno(EINVAL);
        return FALSE;
    }

    switch (quovara_header_kind_of(name)) {

    case QUOVARA_HEADER_URL:
        /* the request URI with its query, as the client sent it */
        value = r->unparsed_uri;
        break;

    case QUOVARA_HEADER_METHOD:
        value = r->method_name;
        break;

    case QUOVARA_HEADER_VERSION:
        value = r->http_protocol;
        break;

    default:
        /* "Host:" is the Host header; the name without its colon is accepted too */
        len = quovara_header_lookup_length(name, ngx_strlen(name));

        if (len == 0) {
            ngx_set_errno(ENOENT);
            return FALSE;
        }

        rc = ngx_http_isapi_header_value(r, (u_char *) name, len, &value);

        if (rc == NGX_DECLINED) {
            ngx_set_errno(ENOENT);
            return FALSE;
        }

        if (rc != NGX_OK) {
            ngx_set_errno(ENOMEM);
            return FALSE;
        }
    }

    return ngx_http_isapi_copy_out(&value, buffer, size);
}


/* A request header name as nginx keeps it: the text (a copy of the filter's, which
 * lives as long as the request, or as the worker for a known name), its lower case and
 * their hash, and its bit in a request's set of names; for a known name also nginx's
 * entry for it in headers_in_hash. */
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

    key = ngx_pnalloc(ngx_cycle->pool, 2 * n->key.len + 1);
    if (key == NULL) {
        return;
    }

    ngx_memcpy(key, n->key.data, 2 * n->key.len + 1);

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


/* A header name the filter gives, "Name:": a token before the colon (the rule of
 * quovara_settable_name_length). The name is checked, copied and lowered in one pass,
 * by one look-up a byte in quovara_token_lower, then hashed; key and lower case
 * share one allocation. *np is the worker's known name, or local, made for this
 * request. A name in the filter's read-only memory is found by its address once
 * known. */
static ngx_int_t
ngx_http_isapi_header_name(ngx_http_isapi_ctx_t *ctx, LPSTR name,
    ngx_http_isapi_name_t *local, ngx_http_isapi_name_t **np)
{
    u_char                  *src, *key, *low, c;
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

    key = ngx_pnalloc(r->pool, 2 * len + 1);
    if (key == NULL) {
        return NGX_ERROR;
    }

    low = key + len + 1;
    src = (u_char *) name;

    for (i = 0; i < len; i++) {
        c = quovara_token_lower[src[i]];

        if (c == 0) {
            return NGX_DECLINED;
        }

        key[i] = src[i];
        low[i] = c;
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


static ngx_int_t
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


/* Removes every request header of that name but keep (NULL: every one). */
static ngx_int_t
ngx_http_isapi_remove_headers(ngx_http_request_t *r, ngx_http_isapi_name_t *n,
    ngx_table_elt_t *keep)
{
    ngx_uint_t        i;
    ngx_list_t       *l;
    ngx_list_part_t  *part;
    ngx_table_elt_t  *h;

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

            /* the parts changed shape: start over */
            goto again;
        }
    }

    return NGX_OK;
}


/*
 * Adds a header. A kept value (one that lives as long as the request) is shared;
 * another is copied, and with a context the copy is kept there, so that the same text
 * again (a filter gives most of its headers one value) shares it.
 */
static ngx_int_t
ngx_http_isapi_push_header(ngx_http_request_t *r, ngx_http_isapi_name_t *n,
    ngx_str_t *value, ngx_flag_t kept, ngx_http_isapi_ctx_t *ctx)
{
    ngx_str_t         text;
    ngx_table_elt_t  *h;

    /* copied first: the list never holds a header without its name, which the
     * look-ups compare */
    if (kept) {
        text = *value;

    } else if (ngx_http_isapi_copy_str(r->pool, &text, value) != NGX_OK) {
        return NGX_ERROR;
    }

    h = ngx_list_push(&r->headers_in.headers);
    if (h == NULL) {
        return NGX_ERROR;
    }

    if (!kept && ctx) {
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


/* Kept out of line: its locals would cost the fast path a frame and a stack guard. */
#if (defined __GNUC__)
#define NGX_HTTP_ISAPI_OUT_OF_LINE  __attribute__((noinline))
#else
#define NGX_HTTP_ISAPI_OUT_OF_LINE
#endif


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
ngx_http_isapi_replace_header(ngx_http_request_t *r, ngx_http_isapi_name_t *n,
    ngx_str_t *value, ngx_flag_t kept)
{
    ngx_str_t         copy;
    ngx_uint_t        i, repeats;
    ngx_list_part_t  *part;
    ngx_table_elt_t  *h, *first;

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
        return first ? ngx_http_isapi_remove_headers(r, n, NULL) : NGX_OK;
    }

    if (first == NULL) {
        return ngx_http_isapi_push_header(r, n, value, kept, NULL);
    }

    if (kept) {
        copy = *value;

    } else if (ngx_http_isapi_copy_str(r->pool, &copy, value) != NGX_OK) {
        return NGX_ERROR;
    }

    if (repeats && ngx_http_isapi_remove_headers(r, n, first) != NGX_OK) {
        return NGX_ERROR;
    }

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
 * Appends the request header `n` with the value `text` (not copied) and notes its name
 * for this run: 1, or 0 when out of memory.
 */
static ngx_inline ngx_flag_t
ngx_http_isapi_add_entry(ngx_http_isapi_ctx_t *ctx, ngx_http_isapi_name_t *n,
    ngx_str_t *text)
{
    ngx_table_elt_t  *h;

    h = ngx_http_isapi_list_push(&ctx->request->headers_in.headers);
    if (h == NULL) {
        return 0;
    }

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
    }

    if (add) {
        rc = ngx_http_isapi_push_header(r, n, &text, kept, ctx);

    } else {
        rc = ngx_http_isapi_replace_header(r, n, &text, kept);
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


static BOOL WINAPI
ngx_http_isapi_set_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name, LPSTR value)
{
    if (pfc && pfc->ServerContext && name && value
        && ngx_http_isapi_set_fixed(pfc->ServerContext, name, value))
    {
        return TRUE;
    }

    return ngx_http_isapi_change_header(pfc, name, value, 0);
}


static BOOL WINAPI
ngx_http_isapi_add_header(HTTP_FILTER_CONTEXT *pfc, LPSTR name, LPSTR value)
{
    return ngx_http_isapi_change_header(pfc, name, value, 1);
}


/* "302 Redirect": three digits, then a blank and a reason, or nothing. */
static ngx_int_t
ngx_http_isapi_parse_status(u_char *text, ngx_str_t *line, ngx_uint_t *status)
{
    u_char  *p;

    for (p = text; *p; p++) {
        if (*p == CR || *p == LF) {
            return NGX_ERROR;
        }
    }

    if (p - text < 3
        || text[0] < '1' || text[0] > '5'
        || text[1] < '0' || text[1] > '9'
        || text[2] < '0' || text[2] > '9'
        || (text[3] != '\0' && text[3] != ' '))
    {
        return NGX_ERROR;
    }

    *status = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');

    if (*status < 200) {
        return NGX_ERROR;
    }

    line->data = text;
    line->len = p - text;

    return NGX_OK;
}


/* One line of a header block, "Name: value", into the response headers. */
static ngx_int_t
ngx_http_isapi_response_header(ngx_http_request_t *r, u_char *start, u_char *end)
{
    u_char           *colon, *v;
    off_t             length;
    ngx_str_t         name, value;
    ngx_table_elt_t  *h;

    colon = ngx_strlchr(start, end, ':');
    if (colon == NULL || colon == start) {
        return NGX_DECLINED;
    }

    name.data = start;
    name.len = colon - start;

    for (v = start; v < colon; v++) {
        if (*v <= ' ' || *v >= 0x7f) {
            return NGX_DECLINED;
        }
    }

    for (v = colon + 1; v < end && (*v == ' ' || *v == '\t'); v++) { /* void */ }

    while (end > v && (end[-1] == ' ' || end[-1] == '\t')) {
        end--;
    }

    value.data = v;
    value.len = end - v;

    if (name.len == sizeof("Content-Length") - 1
        && ngx_strncasecmp(name.data, (u_char *) "Content-Length", name.len) == 0)
    {
        length = ngx_atoof(value.data, value.len);
        if (length == NGX_ERROR) {
            return NGX_DECLINED;
        }

        r->headers_out.content_length_n = length;
        return NGX_OK;
    }

    if (name.len == sizeof("Connection") - 1
        && ngx_strncasecmp(name.data, (u_char *) "Connection", name.len) == 0)
    {
        if (value.len == sizeof("close") - 1
            && ngx_strncasecmp(value.data, (u_char *) "close", value.len) == 0)
        {
            r->keepalive = 0;
        }

        return NGX_OK;
    }

    h = ngx_list_push(&r->headers_out.headers);
    if (h == NULL) {
        return NGX_ERROR;
    }

    /* A plain header, not r->headers_out.location: nginx would rewrite a relative
     * Location, and the filter's header is sent exactly as given. */
    h->hash = 1;

    if (ngx_http_isapi_copy_str(r->pool, &h->key, &name) != NGX_OK
        || ngx_http_isapi_copy_str(r->pool, &h->value, &value) != NGX_OK)
    {
        h->hash = 0;
        return NGX_ERROR;
    }

    h->lowcase_key = NULL;

    if (name.len == sizeof("Server") - 1
        && ngx_strncasecmp(name.data, (u_char *) "Server", name.len) == 0)
    {
        r->headers_out.server = h;

    } else if (name.len == sizeof("Date") - 1
               && ngx_strncasecmp(name.data, (u_char *) "Date", name.len) == 0)
    {
        r->headers_out.date = h;
    }

    return NGX_OK;
}


/* The header block a filter sends: "Name: value" lines, each ending in CR LF (or a
 * bare LF), up to the empty line. */
static ngx_int_t
ngx_http_isapi_response_headers(ngx_http_request_t *r, u_char *block)
{
    u_char     *p, *eol, *end;
    ngx_int_t   rc;

    p = block;

    while (*p) {
        eol = (u_char *) ngx_strchr(p, LF);
        end = eol ? eol : p + ngx_strlen(p);

        if (end > p && end[-1] == CR) {
            end--;
        }

        if (end == p) {
            break;
        }

        rc = ngx_http_isapi_response_header(r, p, end);
        if (rc != NGX_OK) {
            return rc;
        }

        if (eol == NULL) {
            break;
        }

        p = eol + 1;
    }

    return NGX_OK;
}


static BOOL
ngx_http_isapi_send_response_header(ngx_http_isapi_ctx_t *ctx, u_char *status_text,
    u_char *block)
{
    ngx_int_t            rc;
    ngx_str_t            line;
    ngx_uint_t           status;
    ngx_http_request_t  *r;

    r = ctx->request;

    if (ctx->respond) {
        ngx_set_errno(EALREADY);
        return FALSE;
    }

    if (status_text == NULL) {
        status_text = (u_char *) "200 OK";
    }

    if (ngx_http_isapi_parse_status(status_text, &line, &status) != NGX_OK) {
        ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                      "isapi filter response refused: invalid status \"%s\"",
                      status_text);
        ngx_set_errno(EINVAL);
        return FALSE;
    }

    /* No body follows: the client learns so from the length, and the connection
     * serves the next request. */
    r->headers_out.content_length_n = 0;

    if (block) {
        rc = ngx_http_isapi_response_headers(r, block);

        if (rc != NGX_OK) {
            ngx_http_clean_header(r);

            if (rc == NGX_DECLINED) {
                ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                              "isapi filter response refused: invalid header"
                              " block");
                ngx_set_errno(EINVAL);

            } else {
                ngx_set_errno(ENOMEM);
            }

            return FALSE;
        }
    }

    if (ngx_http_isapi_copy_str(r->pool, &r->headers_out.status_line, &line)
        != NGX_OK)
    {
        ngx_http_clean_header(r);
        ngx_set_errno(ENOMEM);
        return FALSE;
    }

    r->headers_out.status = status;
    ctx->respond = 1;

    return TRUE;
}


static BOOL WINAPI
ngx_http_isapi_server_support_function(HTTP_FILTER_CONTEXT *pfc,
    enum SF_REQ_TYPE request, PVOID data, ULONG_PTR ul1, ULONG_PTR ul2)
{
    ngx_http_request_t  *r;

    r = ngx_http_isapi_request(pfc);

    if (r == NULL) {
        ngx_set_errno(EINVAL);
        return FALSE;
    }

    if (request != SF_REQ_SEND_RESPONSE_HEADER) {
        ngx_set_errno(ENOTSUP);
        return FALSE;
    }

    return ngx_http_isapi_send_response_header(pfc->ServerContext, data,
                                               (u_char *) ul1);
}


static BOOL WINAPI
ngx_http_isapi_add_response_headers(HTTP_FILTER_CONTEXT *pfc, LPSTR headers,
    DWORD reserved)
{
    ngx_set_errno(ENOTSUP);
    return FALSE;
}


static BOOL WINAPI
ngx_http_isapi_write_client(HTTP_FILTER_CONTEXT *pfc, LPVOID buffer,
    LPDWORD bytes, DWORD reserved)
{
    ngx_set_errno(ENOTSUP);
    return FALSE;
}


/* Memory that lives as long as the request. */
static VOID * WINAPI
ngx_http_isapi_alloc_mem(HTTP_FILTER_CONTEXT *pfc, DWORD size, DWORD reserved)
{
    ngx_http_request_t  *r;

    r = ngx_http_isapi_request(pfc);

    if (r == NULL) {
        ngx_set_errno(EINVAL);
        return NULL;
    }

    return ngx_pcalloc(r->pool, size ? size : 1);
}


/* ------------------------------------------------------------------------ */
/* The registered filters: IIS 7's applicationHost.config                    */
/* ------------------------------------------------------------------------ */


/* Appends a copy of the filter's name and path to the list's entries. */
static int
ngx_http_isapi_push_entry(ngx_http_isapi_list_t *ctx, const char *name,
    const char *path)
{
    ngx_str_t                n, p;
    ngx_http_isapi_entry_t  *e;

    n.data = (u_char *) name;
    n.len = ngx_strlen(name);
    p.data = (u_char *) path;
    p.len = ngx_strlen(path);

    e = ngx_array_push(ctx->entries);

    if (e == NULL
        || ngx_http_isapi_copy_str(ctx->pool, &e->name, &n) != NGX_OK
        || ngx_http_isapi_copy_str(ctx->pool, &e->path, &p) != NGX_OK)
    {
        ctx->nomem = 1;
        return 1;
    }

    return 0;
}


/* One filter of the global list: kept when the restriction list allows it. */
static int
ngx_http_isapi_iis7_filter(const char *name, const char *path, int allowed,
    void *data)
{
    ngx_str_t               n, p;
    ngx_http_isapi_list_t  *ctx;

    ctx = data;

    if (allowed) {
        return ngx_http_isapi_push_entry(ctx, name, path);
    }

    n.data = (u_char *) name;
    n.len = ngx_strlen(name);
    p.data = (u_char *) path;
    p.len = ngx_strlen(path);

    ngx_log_error(NGX_LOG_ERR, ctx->log, 0,
                  "isapi filter \"%V\" skipped: \"%V\" is not allowed in"
                  " isapiCgiRestriction of \"%V\"", &n, &p, ctx->file);

    return 0;
}


/*
 * The filters that IIS 7's file registers and allows, in file order, appended to
 * entries. NGX_ERROR: the file could not be read (all logged).
 */
static ngx_int_t
ngx_http_isapi_read_iis7(ngx_str_t *file, ngx_pool_t *pool, ngx_log_t *log,
    ngx_array_t *entries)
{
    int                      err;
    char                    *buf;
    size_t                   len;
    quovara_apphost_code     rc;
    ngx_http_isapi_list_t    ctx;
    quovara_apphost_result   result;

    err = quovara_read_whole_file((const char *) file->data, 0,
                                  NGX_HTTP_ISAPI_MAX_FILE, &buf, &len);
    if (err != 0) {
        ngx_log_error(NGX_LOG_WARN, log, err,
                      "isapi filters: cannot read \"%V\", no filter loaded from it",
                      file);
        return NGX_ERROR;
    }

    ctx.file = file;
    ctx.pool = pool;
    ctx.log = log;
    ctx.entries = entries;
    ctx.nomem = 0;

    rc = quovara_apphost_list_filters(buf, len, ngx_http_isapi_iis7_filter,
                                      &ctx, &result);
    free(buf);

    if (rc == QUOVARA_APPHOST_MALFORMED) {
        ngx_log_error(NGX_LOG_ERR, log, 0,
                      "isapi filters: \"%V\" is not well-formed XML (line %ul:"
                      " %s), no filter loaded from it", file, result.line,
                      result.reason);
    }

    return rc == QUOVARA_APPHOST_OK ? NGX_OK : NGX_ERROR;
}


/* ------------------------------------------------------------------------ */
/* The registered filters: the IIS 6 metabase store                          */
/* ------------------------------------------------------------------------ */


static int
ngx_http_isapi_iis6_filter(const char *name, const char *path, void *data)
{
    return ngx_http_isapi_push_entry(data, name, path);
}


/*
 * The filters of the IIS 6 store in its load order, appended to entries. A machine
 * without IIS 6 has no store; one that cannot be read or is malformed is logged with
 * the reason.
 */
static ngx_int_t
ngx_http_isapi_read_iis6(ngx_str_t *store, ngx_pool_t *pool, ngx_log_t *log,
    ngx_array_t *entries)
{
    ngx_file_info_t          fi;
    ngx_http_isapi_list_t    ctx;
    quovara_metabase_result  result;

    if (ngx_file_info(store->data, &fi) == NGX_FILE_ERROR
        && ngx_errno == NGX_ENOENT)
    {
        return NGX_OK;
    }

    ctx.file = store;
    ctx.pool = pool;
    ctx.log = log;
    ctx.entries = entries;
    ctx.nomem = 0;

    if (quovara_iis6_list_filters((const char *) store->data,
                                  ngx_http_isapi_iis6_filter, &ctx, &result) >= 0)
    {
        return ctx.nomem ? NGX_ERROR : NGX_OK;
    }

    if (result.code == QUOVARA_METABASE_MALFORMED) {
        ngx_log_error(NGX_LOG_ERR, log, 0,
                      "isapi filters: the IIS 6 store \"%V\" is malformed (line %uz:"
                      " %s), no filter loaded from it", store, result.line,
                      result.reason);

    } else {
        ngx_log_error(NGX_LOG_ERR, log, result.error_number,
                      "isapi filters: cannot read the IIS 6 store \"%V\" (%s), no"
                      " filter loaded from it", store, result.reason);
    }

    return NGX_ERROR;
}


/* ------------------------------------------------------------------------ */
/* Loading and unloading, per worker                                         */
/* ------------------------------------------------------------------------ */


static ngx_uint_t
ngx_http_isapi_rank(DWORD flags)
{
    if (flags & SF_NOTIFY_ORDER_HIGH) {
        return 0;
    }

    if (flags & SF_NOTIFY_ORDER_MEDIUM) {
        return 1;
    }

    return 2;   /* SF_NOTIFY_ORDER_LOW, the default */
}


/* ngx_sort is an insertion sort: filters of one priority keep their load order. */
static ngx_int_t
ngx_http_isapi_cmp_priority(const void *one, const void *two)
{
    const ngx_http_isapi_filter_t  *a = one, *b = two;

    return (ngx_int_t) ngx_http_isapi_rank(a->flags)
           - (ngx_int_t) ngx_http_isapi_rank(b->flags);
}


static const char *
ngx_http_isapi_priority_name(DWORD flags)
{
    static const char  *names[] = { "high", "medium", "low" };

    return names[ngx_http_isapi_rank(flags)];
}


/* Loads one filter and registers it; NGX_DECLINED when it is skipped (logged). */
static ngx_int_t
ngx_http_isapi_load_filter(ngx_cycle_t *cycle, ngx_http_isapi_entry_t *entry,
    ngx_array_t *filters)
{
    void                     *handle;
    const char               *err;
    HTTP_FILTER_VERSION       version;
    PFN_HTTPFILTERPROC        proc;
    PFN_GETFILTERVERSION      get_version;
    ngx_http_isapi_filter_t  *f;

    if (entry->path.len == 0 || entry->path.data[0] != '/') {
        ngx_log_error(NGX_LOG_ERR, cycle->log, 0,
                      "isapi filter \"%V\" not loaded: path \"%V\" is not absolute",
                      &entry->name, &entry->path);
        return NGX_DECLINED;
    }

    handle = dlopen((char *) entry->path.data, RTLD_NOW|RTLD_LOCAL);
    if (handle == NULL) {
        err = dlerror();
        ngx_log_error(NGX_LOG_ERR, cycle->log, 0,
                      "isapi filter \"%V\" not loaded: %s", &entry->name,
                      err ? err : "dlopen() failed");
        return NGX_DECLINED;
    }

    *(void **) &get_version = dlsym(handle, "GetFilterVersion");
    *(void **) &proc = dlsym(handle, "HttpFilterProc");

    if (get_version == NULL || proc == NULL) {
        ngx_log_error(NGX_LOG_ERR, cycle->log, 0,
                      "isapi filter \"%V\" not loaded: \"%V\" does not export"
                      " GetFilterVersion and HttpFilterProc",
                      &entry->name, &entry->path);
        dlclose(handle);
        return NGX_DECLINED;
    }

    ngx_memzero(&version, sizeof(HTTP_FILTER_VERSION));
    version.dwServerFilterVersion = HTTP_FILTER_REVISION;

    if (!get_version(&version)) {
        ngx_log_error(NGX_LOG_ERR, cycle->log, 0,
                      "isapi filter \"%V\" not loaded: its GetFilterVersion"
                      " returned FALSE", &entry->name);
        dlclose(handle);
        return NGX_DECLINED;
    }

    f = ngx_array_push(filters);
    if (f == NULL) {
        dlclose(handle);
        return NGX_ERROR;
    }

    f->name = entry->name;
    f->path = entry->path;
    f->handle = handle;
    f->proc = proc;
    f->flags = version.dwFlags;

    version.lpszFilterDesc[SF_MAX_FILTER_DESC_LEN - 1] = '\0';

    ngx_log_error(NGX_LOG_NOTICE, cycle->log, 0,
                  "isapi filter \"%V\" loaded from \"%V\": \"%s\", flags 0x%08xD,"
                  " %s priority", &f->name, &f->path, version.lpszFilterDesc,
                  f->flags, ngx_http_isapi_priority_name(f->flags));

    return NGX_OK;
}


/* True when both paths name one file (device and inode): dlopen() hands back
 * the library already loaded for any spelling of its path, a symbolic link say. */
static ngx_flag_t
ngx_http_isapi_same_file(ngx_str_t *a, ngx_str_t *b)
{
    struct stat  sa, sb;

    if (a->len == b->len && ngx_strncmp(a->data, b->data, a->len) == 0) {
        return 1;
    }

    if (stat((char *) a->data, &sa) != 0 || stat((char *) b->data, &sb) != 0) {
        return 0;
    }

    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}


/* A library registered twice (in both lists, or under two spellings of its
 * path) is loaded and run once. */
static ngx_flag_t
ngx_http_isapi_loaded(ngx_cycle_t *cycle, ngx_http_isapi_entry_t *entry,
    ngx_array_t *filters)
{
    ngx_uint_t                i;
    ngx_http_isapi_filter_t  *f;

    f = filters->elts;

    for (i = 0; i < filters->nelts; i++) {
        if (ngx_http_isapi_same_file(&f[i].path, &entry->path)) {
            ngx_log_error(NGX_LOG_WARN, cycle->log, 0,
                          "isapi filter \"%V\" skipped: \"%V\" is already loaded"
                          " as filter \"%V\"", &entry->name, &entry->path,
                          &f[i].name);
            return 1;
        }
    }

    return 0;
}


static ngx_int_t
ngx_http_isapi_load_filters(ngx_cycle_t *cycle, ngx_http_isapi_main_conf_t *imcf)
{
    ngx_uint_t               i;
    ngx_array_t              entries;
    ngx_http_isapi_entry_t  *e;

    if (ngx_array_init(&entries, cycle->pool, 4, sizeof(ngx_http_isapi_entry_t))
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    (void) ngx_http_isapi_read_iis7(&imcf->iis7_file, cycle->pool, cycle->log,
                                    &entries);
    (void) ngx_http_isapi_read_iis6(&imcf->iis6_store, cycle->pool, cycle->log,
                                    &entries);

    e = entries.elts;

    for (i = 0; i < entries.nelts; i++) {
        if (ngx_http_isapi_loaded(cycle, &e[i], &imcf->filters)) {
            continue;
        }

        if (ngx_http_isapi_load_filter(cycle, &e[i], &imcf->filters) == NGX_ERROR) {
            return NGX_ERROR;
        }
    }

    ngx_sort(imcf->filters.elts, imcf->filters.nelts,
             sizeof(ngx_http_isapi_filter_t), ngx_http_isapi_cmp_priority);

    return NGX_OK;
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
static ngx_int_t
ngx_http_isapi_note_readonly(ngx_cycle_t *cycle, ngx_http_isapi_main_conf_t *imcf)
{
    ngx_uint_t                  i;
    ngx_http_isapi_filter_t    *f;
    ngx_http_isapi_segments_t   s;

    if (ngx_array_init(&imcf->readonly, cycle->pool, 8, sizeof(ngx_http_isapi_range_t))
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

    imcf->fixed = ngx_pcalloc(cycle->pool, (2 << NGX_HTTP_ISAPI_FIXED_BITS)
                                           * sizeof(ngx_http_isapi_fixed_t));

    return imcf->fixed ? NGX_OK : NGX_ERROR;
}


static ngx_int_t
ngx_http_isapi_init_process(ngx_cycle_t *cycle)
{
    ngx_http_isapi_main_conf_t  *imcf;

    imcf = ngx_http_cycle_get_module_main_conf(cycle, ngx_http_isapi_module);

    if (imcf == NULL || !imcf->used) {
        return NGX_OK;
    }

    /* Filters run in the processes that serve requests, not in cache helpers. */
    if (ngx_process != NGX_PROCESS_WORKER && ngx_process != NGX_PROCESS_SINGLE) {
        return NGX_OK;
    }

    if (ngx_array_init(&imcf->filters, cycle->pool, 4,
                       sizeof(ngx_http_isapi_filter_t))
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    if (ngx_http_isapi_load_filters(cycle, imcf) != NGX_OK
        || ngx_http_isapi_note_readonly(cycle, imcf) != NGX_OK)
    {
        ngx_log_error(NGX_LOG_ALERT, cycle->log, 0,
                      "isapi filters: out of memory while loading");
    }

    /* nginx serves whatever happened to the filters. */
    return NGX_OK;
}


/* Unloads the worker's filters, last loaded first; each writes its stopped line. */
static void
ngx_http_isapi_exit_process(ngx_cycle_t *cycle)
{
    ngx_uint_t                    i;
    ngx_http_isapi_filter_t      *f;
    ngx_http_isapi_terminate_pt   terminate;
    ngx_http_isapi_main_conf_t   *imcf;

    imcf = ngx_http_cycle_get_module_main_conf(cycle, ngx_http_isapi_module);

    if (imcf == NULL || imcf->filters.elts == NULL) {
        return;
    }

    /* the texts the tables point to go with the libraries */
    imcf->fixed = NULL;
    imcf->readonly.nelts = 0;

    f = imcf->filters.elts;

    for (i = imcf->filters.nelts; i-- > 0; /* void */) {
        *(void **) &terminate = dlsym(f[i].handle, "TerminateFilter");

        if (terminate) {
            (void) terminate(NGX_HTTP_ISAPI_TERM_MUST_UNLOAD);
        }

        dlclose(f[i].handle);
    }

    imcf->filters.nelts = 0;
}


/* ------------------------------------------------------------------------ */
/* Configuration                                                             */
/* ------------------------------------------------------------------------ */


static void *
ngx_http_isapi_create_main_conf(ngx_conf_t *cf)
{
    ngx_http_isapi_main_conf_t  *imcf;

    imcf = ngx_pcalloc(cf->pool, sizeof(ngx_http_isapi_main_conf_t));
    if (imcf == NULL) {
        return NULL;
    }

    /*
     * set by ngx_pcalloc():
     *
     *     imcf->iis7_file = { 0, NULL };
     *     imcf->used = 0;
     *     imcf->filters = { NULL, 0, ... };
     */

    return imcf;
}


/* The machine's applicationHost.config: below $QUOVARA_ROOT, "/" by default. */
static ngx_int_t
ngx_http_isapi_default_file(ngx_conf_t *cf, ngx_str_t *file)
{
    u_char  *p;
    size_t   len;
    char    *root;

    root = getenv(NGX_HTTP_ISAPI_ROOT_ENV);
    if (root == NULL) {
        root = "";
    }

    len = ngx_strlen(root);

    while (len > 0 && root[len - 1] == '/') {
        len--;
    }

    file->len = len + 1 + sizeof(NGX_HTTP_ISAPI_IIS7_FILE) - 1;
    file->data = ngx_pnalloc(cf->pool, file->len + 1);
    if (file->data == NULL) {
        return NGX_ERROR;
    }

    p = ngx_cpymem(file->data, root, len);
    *p++ = '/';
    p = ngx_cpymem(p, NGX_HTTP_ISAPI_IIS7_FILE, sizeof(NGX_HTTP_ISAPI_IIS7_FILE) - 1);
    *p = '\0';

    return NGX_OK;
}


/* The machine's IIS 6 metabase store, below the same root. */
static ngx_int_t
ngx_http_isapi_default_store(ngx_conf_t *cf, ngx_str_t *store)
{
    int  len;

    store->data = ngx_pnalloc(cf->pool, 4096);
    if (store->data == NULL) {
        return NGX_ERROR;
    }

    len = quovara_iis6_store_path((char *) store->data, 4096);
    if (len < 0) {
        ngx_conf_log_error(NGX_LOG_EMERG, cf, 0,
                           "isapi filters: the IIS 6 store path is too long");
        return NGX_ERROR;
    }

    store->len = (size_t) len;

    return NGX_OK;
}


/*
 * Workers keep QUOVARA_ROOT in their environment, as if "env QUOVARA_ROOT;" were
 * written: the filters they load find the machine's registry and configuration
 * below the same root as this module.
 */
static ngx_int_t
ngx_http_isapi_keep_root(ngx_conf_t *cf)
{
    ngx_str_t        *var;
    ngx_uint_t        i;
    ngx_core_conf_t  *ccf;

    ccf = (ngx_core_conf_t *) ngx_get_conf(cf->cycle->conf_ctx, ngx_core_module);

    var = ccf->env.elts;

    for (i = 0; i < ccf->env.nelts; i++) {
        if (var[i].len >= sizeof(NGX_HTTP_ISAPI_ROOT_ENV) - 1
            && ngx_strncmp(var[i].data, NGX_HTTP_ISAPI_ROOT_ENV,
                           sizeof(NGX_HTTP_ISAPI_ROOT_ENV) - 1) == 0
            && (var[i].len == sizeof(NGX_HTTP_ISAPI_ROOT_ENV) - 1
                || var[i].data[sizeof(NGX_HTTP_ISAPI_ROOT_ENV) - 1] == '='))
        {
            return NGX_OK;
        }
    }

    var = ngx_array_push(&ccf->env);
    if (var == NULL) {
        return NGX_ERROR;
    }

    ngx_str_set(var, NGX_HTTP_ISAPI_ROOT_ENV);

    return NGX_OK;
}


static char *
ngx_http_isapi_init_main_conf(ngx_conf_t *cf, void *conf)
{
    ngx_http_isapi_main_conf_t *imcf = conf;

    if (imcf->iis7_file.data == NULL
        && ngx_http_isapi_default_file(cf, &imcf->iis7_file) != NGX_OK)
    {
        return NGX_CONF_ERROR;
    }

    if (imcf->iis6_store.data == NULL
        && ngx_http_isapi_default_store(cf, &imcf->iis6_store) != NGX_OK)
    {
        return NGX_CONF_ERROR;
    }

    if (ngx_http_isapi_keep_root(cf) != NGX_OK) {
        return NGX_CONF_ERROR;
    }

    return NGX_CONF_OK;
}


static void *
ngx_http_isapi_create_loc_conf(ngx_conf_t *cf)
{
    ngx_http_isapi_loc_conf_t  *ilcf;

    ilcf = ngx_palloc(cf->pool, sizeof(ngx_http_isapi_loc_conf_t));
    if (ilcf == NULL) {
        return NULL;
    }

    ilcf->enable = NGX_CONF_UNSET;

    return ilcf;
}


/* Any server or location with isapi_filters on makes the workers load the filters. */
static char *
ngx_http_isapi_merge_loc_conf(ngx_conf_t *cf, void *parent, void *child)
{
    ngx_http_isapi_loc_conf_t *prev = parent;
    ngx_http_isapi_loc_conf_t *conf = child;

    ngx_http_isapi_main_conf_t  *imcf;

    ngx_conf_merge_value(conf->enable, prev->enable, 0);

    if (conf->enable) {
        imcf = ngx_http_conf_get_module_main_conf(cf, ngx_http_isapi_module);
        imcf->used = 1;
    }

    return NGX_CONF_OK;
}


/* isapi_filters_config and isapi_filters_metabase FILE; a relative FILE is taken from
 * nginx's prefix. */
static char *
ngx_http_isapi_config_file(ngx_conf_t *cf, ngx_command_t *cmd, void *conf)
{
    char       *rv;
    ngx_str_t  *file;

    rv = ngx_conf_set_str_slot(cf, cmd, conf);
    if (rv != NGX_CONF_OK) {
        return rv;
    }

    file = (ngx_str_t *) ((char *) conf + cmd->offset);

    if (file->len == 0) {
        ngx_conf_log_error(NGX_LOG_EMERG, cf, 0, "\"%V\": empty path", &cmd->name);
        return NGX_CONF_ERROR;
    }

    if (ngx_conf_full_name(cf->cycle, file, 0) != NGX_OK) {
        return NGX_CONF_ERROR;
    }

    return NGX_CONF_OK;
}


/*
 * Registers the pre-access handler so that it runs after the other modules' of that
 * phase (realip's, which applies a location's set_real_ip_from, limit_req's and
 * limit_conn's): nginx runs a phase's handlers from the last registered to the first,
 * so ours goes first in the list. Also checks the filter list, so that "nginx -t"
 * reports a file that cannot be read.
 */
static ngx_int_t
ngx_http_isapi_postconfiguration(ngx_conf_t *cf)
{
    ngx_array_t                 *handlers, entries;
    ngx_http_handler_pt         *h;
    ngx_http_core_main_conf_t   *cmcf;
    ngx_http_isapi_main_conf_t  *imcf;

    imcf = ngx_http_conf_get_module_main_conf(cf, ngx_http_isapi_module);

    if (!imcf->used) {
        return NGX_OK;
    }

    cmcf = ngx_http_conf_get_module_main_conf(cf, ngx_http_core_module);
    handlers = &cmcf->phases[NGX_HTTP_PREACCESS_PHASE].handlers;

    h = ngx_array_push(handlers);
    if (h == NULL) {
        return NGX_ERROR;
    }

    h = handlers->elts;
    ngx_memmove(&h[1], &h[0], (handlers->nelts - 1) * sizeof(ngx_http_handler_pt));
    h[0] = ngx_http_isapi_handler;

    if (ngx_array_init(&entries, cf->temp_pool, 4, sizeof(ngx_http_isapi_entry_t))
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    (void) ngx_http_isapi_read_iis7(&imcf->iis7_file, cf->temp_pool, cf->log,
                                    &entries);
    (void) ngx_http_isapi_read_iis6(&imcf->iis6_store, cf->temp_pool, cf->log,
                                    &entries);

    return NGX_OK;
}
