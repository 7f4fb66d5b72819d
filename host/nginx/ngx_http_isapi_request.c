/*
 * The request side of ngx_http_isapi_module: the pre-access phase handler that runs the
 * filters once per client request, the earlier run an $isapi_ variable may ask for
 * (ngx_http_isapi_variables.c), and the callbacks a filter calls while it runs
 * (GetServerVariable, GetHeader, AllocMem, ServerSupportFunction with the response it may
 * send). SetHeader and AddHeader are in ngx_http_isapi_headers.c.
 *
 * A request's context lives in its pool; everything here runs on the worker's
 * event-loop thread.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "host/nginx/ngx_http_isapi_module.h"


static ngx_int_t ngx_http_isapi_finish(ngx_http_request_t *r,
    ngx_http_isapi_ctx_t *ctx);
static ngx_int_t ngx_http_isapi_response(ngx_http_request_t *r,
    u_char *status_text, u_char *block, ngx_flag_t apply);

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


/* The mark on a request's pool that the filters have run for it; its data is the
 * run's context. When it goes, the request lets go of the filters' memory. */
static void
ngx_http_isapi_cleanup(void *data)
{
    ngx_http_isapi_ctx_t  *ctx = data;

    if (ctx->pinned) {
        ctx->imcf->pinned--;
    }
}


/* Keeps the filters loaded until the request is done (isapi_filters_auto_reload waits
 * for every pinned request to end before it loads them again). */
static void
ngx_http_isapi_pin(ngx_http_isapi_ctx_t *ctx)
{
    if (!ctx->pinned) {
        ctx->pinned = 1;
        ctx->imcf->pinned++;
    }
}


/*
 * The context of the filters' run for this request, NULL when they have not run. An
 * internal redirect or a jump to a named location clears the modules' contexts, but not
 * the cleanup handlers of the request's pool (the realip module keeps its context there
 * too), which its subrequests share.
 */
ngx_http_isapi_ctx_t *
ngx_http_isapi_run_of(ngx_http_request_t *r)
{
    ngx_pool_cleanup_t  *cln;

    for (cln = r->pool->cleanup; cln; cln = cln->next) {
        if (cln->handler == ngx_http_isapi_cleanup) {
            return cln->data;
        }
    }

    return NULL;
}


/* A context for the filters' run, and the mark that they have run; the context is
 * also the module's context of the request, where the variables find it first. */
static ngx_http_isapi_ctx_t *
ngx_http_isapi_start(ngx_http_request_t *r, ngx_http_isapi_main_conf_t *imcf)
{
    ngx_pool_cleanup_t    *cln;
    ngx_http_isapi_ctx_t  *ctx;

    ctx = ngx_http_isapi_create_ctx(r, imcf);
    if (ctx == NULL) {
        return NULL;
    }

    cln = ngx_pool_cleanup_add(r->pool, 0);
    if (cln == NULL) {
        return NULL;
    }

    cln->handler = ngx_http_isapi_cleanup;
    cln->data = ctx;

    /* while the cache of the filters' read-only texts is on, the request's headers
     * may share them: the filters stay loaded until it is done */
    if (imcf->fixed) {
        ngx_http_isapi_pin(ctx);
    }

    ngx_http_set_ctx(r, ctx, ngx_http_isapi_module);

    return ctx;
}


/*
 * The preprocessed-headers notification: every filter that asked for it, high
 * priority first. The filter that ended the run (ctx->ended, with ctx->status), or
 * NULL when the request goes on.
 */
static ngx_http_isapi_filter_t *
ngx_http_isapi_run(ngx_http_isapi_ctx_t *ctx)
{
    DWORD                     status;
    ngx_uint_t                i;
    ngx_http_isapi_filter_t  *filters;

    filters = ctx->imcf->filters.elts;

    for (i = 0; i < ctx->imcf->filters.nelts; i++) {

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
            break;

        case SF_STATUS_REQ_HANDLED_NOTIFICATION:
        case SF_STATUS_REQ_FINISHED:
        case SF_STATUS_REQ_FINISHED_KEEP_CONN:
        case SF_STATUS_REQ_ERROR:
            goto ended;

        default:
            ngx_log_error(NGX_LOG_ERR, ctx->request->connection->log, 0,
                          "isapi filter \"%V\" returned unknown status 0x%08xD,"
                          " taken as SF_STATUS_REQ_NEXT_NOTIFICATION",
                          &filters[i].name, status);
            break;
        }

        if (ctx->respond) {
            goto ended;
        }
    }

    return NULL;

ended:

    ctx->ended = &filters[i];
    ctx->status = status;

    return ctx->ended;
}


/*
 * The filters' run for a variable read before the pre-access phase: what ends the
 * request there waits for that phase (ngx_http_isapi_handler), so that the rewrite
 * module's directives act as they would without the read. NULL when out of memory.
 */
ngx_http_isapi_ctx_t *
ngx_http_isapi_run_early(ngx_http_request_t *r)
{
    ngx_http_isapi_ctx_t        *ctx;
    ngx_http_isapi_main_conf_t  *imcf;

    imcf = ngx_http_get_module_main_conf(r, ngx_http_isapi_module);

    /* between requests: the filters are loaded again where a file they read changed */
    if (imcf->auto_reload) {
        ngx_http_isapi_reload_point(ngx_cycle->log, imcf);
    }

    ctx = ngx_http_isapi_start(r, imcf);
    if (ctx == NULL) {
        return NULL;
    }

    ctx->early = 1;
    imcf->early = 1;

    ctx->pending = ngx_http_isapi_run(ctx) != NULL;

    /* the filter that ended the run is carried out at pre-access: it stays loaded */
    if (ctx->pending) {
        ngx_http_isapi_pin(ctx);
    }

    return ctx;
}


/*
 * The pre-access phase handler: the preprocessed-headers notification. It comes once
 * per client request, in the first location with isapi_filters on that the request
 * reaches (after an internal redirect too, as from a location with them off to the
 * application's), and never for a subrequest. Where a variable made the filters run
 * before, it carries out how that run ended, in whichever location the request is.
 */
ngx_int_t
ngx_http_isapi_handler(ngx_http_request_t *r)
{
    ngx_http_isapi_ctx_t        *ctx;
    ngx_http_isapi_loc_conf_t   *ilcf;
    ngx_http_isapi_main_conf_t  *imcf;

    if (r != r->main) {
        return NGX_DECLINED;
    }

    ilcf = ngx_http_get_module_loc_conf(r, ngx_http_isapi_module);
    imcf = ngx_http_get_module_main_conf(r, ngx_http_isapi_module);

    /* the cheap settings first: the mark is looked for only where filters would run
     * or where an early run may have left something to do */
    if (imcf->filters.nelts == 0 || (!ilcf->enable && !imcf->early)) {
        return NGX_DECLINED;
    }

    ctx = ngx_http_isapi_run_of(r);

    if (ctx) {
        if (!ctx->pending) {
            return NGX_DECLINED;
        }

        ctx->pending = 0;

        return ngx_http_isapi_finish(r, ctx);
    }

    if (!ilcf->enable) {
        return NGX_DECLINED;
    }

    /* between requests: the filters are loaded again where a file they read changed */
    if (imcf->auto_reload) {
        ngx_http_isapi_reload_point(ngx_cycle->log, imcf);

        if (imcf->filters.nelts == 0) {
            return NGX_DECLINED;
        }
    }

    ctx = ngx_http_isapi_start(r, imcf);
    if (ctx == NULL) {
        return NGX_HTTP_INTERNAL_SERVER_ERROR;
    }

    if (ngx_http_isapi_run(ctx) == NULL) {
        return NGX_DECLINED;
    }

    return ngx_http_isapi_finish(r, ctx);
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


/* What the request does once a filter has ended the notification's run. The
 * response of an early run was kept aside until now (ngx_http_isapi_keep_response). */
static ngx_int_t
ngx_http_isapi_finish(ngx_http_request_t *r, ngx_http_isapi_ctx_t *ctx)
{
    ngx_http_isapi_filter_t  *filter;

    filter = ctx->ended;

    if (ctx->status == SF_STATUS_REQ_FINISHED) {
        r->keepalive = 0;
    }

    if (ctx->respond) {
        if (ctx->response_status
            && ngx_http_isapi_response(r, ctx->response_status,
                                       ctx->response_block, 1)
               != NGX_OK)
        {
            return NGX_HTTP_INTERNAL_SERVER_ERROR;
        }

        return ngx_http_isapi_send_response(r);
    }

    switch (ctx->status) {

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
/* The callbacks a filter calls: server variables and GetHeader             */
/* ------------------------------------------------------------------------ */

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


/* ------------------------------------------------------------------------ */
/* The response a filter sends, and the other callbacks                     */
/* ------------------------------------------------------------------------ */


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


/* One line of a header block, "Name: value", into the response headers (apply), or
 * only checked. */
static ngx_int_t
ngx_http_isapi_response_header(ngx_http_request_t *r, u_char *start, u_char *end,
    ngx_flag_t apply)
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

        if (apply) {
            r->headers_out.content_length_n = length;
        }

        return NGX_OK;
    }

    if (!apply) {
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
 * bare LF), up to the empty line; applied or only checked. */
static ngx_int_t
ngx_http_isapi_response_headers(ngx_http_request_t *r, u_char *block,
    ngx_flag_t apply)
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

        rc = ngx_http_isapi_response_header(r, p, end, apply);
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


/*
 * Puts a filter's response, its status line and header block, into r->headers_out, or
 * (apply off) only checks that it would go: NGX_DECLINED for a response refused
 * (logged), NGX_ERROR when out of memory, and r->headers_out as it was in both cases.
 */
static ngx_int_t
ngx_http_isapi_response(ngx_http_request_t *r, u_char *status_text, u_char *block,
    ngx_flag_t apply)
{
    ngx_int_t   rc;
    ngx_str_t   line;
    ngx_uint_t  status;

    if (ngx_http_isapi_parse_status(status_text, &line, &status) != NGX_OK) {
        ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                      "isapi filter response refused: invalid status \"%s\"",
                      status_text);
        return NGX_DECLINED;
    }

    /* No body follows: the client learns so from the length, and the connection
     * serves the next request. */
    if (apply) {
        r->headers_out.content_length_n = 0;
    }

    if (block) {
        rc = ngx_http_isapi_response_headers(r, block, apply);

        if (rc != NGX_OK) {
            if (apply) {
                ngx_http_clean_header(r);
            }

            if (rc == NGX_DECLINED) {
                ngx_log_error(NGX_LOG_ERR, r->connection->log, 0,
                              "isapi filter response refused: invalid header"
                              " block");
            }

            return rc;
        }
    }

    if (!apply) {
        return NGX_OK;
    }

    if (ngx_http_isapi_copy_str(r->pool, &r->headers_out.status_line, &line)
        != NGX_OK)
    {
        ngx_http_clean_header(r);
        return NGX_ERROR;
    }

    r->headers_out.status = status;

    return NGX_OK;
}


/* A copy of a NUL-terminated text from the request's pool; NULL stays NULL. */
static ngx_int_t
ngx_http_isapi_copy_text(ngx_pool_t *pool, u_char **dst, u_char *src)
{
    ngx_str_t  text, copy;

    *dst = NULL;

    if (src == NULL) {
        return NGX_OK;
    }

    text.data = src;
    text.len = ngx_strlen(src);

    if (ngx_http_isapi_copy_str(pool, &copy, &text) != NGX_OK) {
        return NGX_ERROR;
    }

    *dst = copy.data;

    return NGX_OK;
}


/*
 * Keeps a checked response of an early run until the pre-access phase sends it: a
 * response put in r->headers_out now would go out with whatever the rewrite module
 * answers before that phase (its status line, Location and the rest).
 */
static ngx_int_t
ngx_http_isapi_keep_response(ngx_http_isapi_ctx_t *ctx, u_char *status_text,
    u_char *block)
{
    ngx_pool_t  *pool;

    pool = ctx->request->pool;

    if (ngx_http_isapi_copy_text(pool, &ctx->response_status, status_text)
        != NGX_OK
        || ngx_http_isapi_copy_text(pool, &ctx->response_block, block) != NGX_OK)
    {
        ctx->response_status = NULL;
        return NGX_ERROR;
    }

    return NGX_OK;
}


static BOOL
ngx_http_isapi_send_response_header(ngx_http_isapi_ctx_t *ctx, u_char *status_text,
    u_char *block)
{
    ngx_int_t  rc;

    if (ctx->respond) {
        ngx_set_errno(EALREADY);
        return FALSE;
    }

    if (status_text == NULL) {
        status_text = (u_char *) "200 OK";
    }

    rc = ngx_http_isapi_response(ctx->request, status_text, block, !ctx->early);

    if (rc == NGX_OK && ctx->early) {
        rc = ngx_http_isapi_keep_response(ctx, status_text, block);
    }

    if (rc != NGX_OK) {
        ngx_set_errno(rc == NGX_DECLINED ? EINVAL : ENOMEM);
        return FALSE;
    }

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
