/*
 * ngx_http_isapi_module: runs ISAPI filters inside nginx, as IIS runs its global filters.
 *
 * Each worker process loads the filters registered for the web server: the global
 * isapiFilters list of IIS 7's applicationHost.config, each filter whose library is
 * allowed by the isapiCgiRestriction list, in file order, then the filters of the IIS 6
 * store. A filter that cannot be loaded, or whose GetFilterVersion returns FALSE, is
 * logged and skipped. The worker unloads its filters when it exits, or when
 * isapi_filters_auto_reload finds that a file they read at start-up changed, to load them
 * again (ngx_http_isapi_reload.c). With isapi_filters_strict on, the configuration fails
 * when a filter would not work: the filters are loaded once at configuration time, in a
 * child running as the worker user (ngx_http_isapi_probe.c).
 *
 * Once per client request, when nginx has chosen a location with isapi_filters on (the
 * pre-access phase, after realip), every filter that asked for
 * SF_NOTIFY_PREPROC_HEADERS gets it, high priority first, until one returns
 * SF_STATUS_REQ_HANDLED_NOTIFICATION or ends the request: not again after an internal
 * redirect, and not for subrequests (ngx_http_isapi_request.c). SetHeader changes the
 * request headers that the proxied or FastCGI application receives
 * (ngx_http_isapi_headers.c); SF_REQ_SEND_RESPONSE_HEADER answers the request with the
 * filter's status line and headers and no body. The $isapi_<header> variables give
 * what the filters set, and run them earlier when read before that phase
 * (ngx_http_isapi_variables.c).
 *
 * This file holds the module, its directives and configuration, and the loading and
 * unloading of the filters; ngx_http_isapi_module.h the structures the files share.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include <dlfcn.h>

#include "platform/FilterReport.h"
#include "platform/WholeFile.h"
#include "registration/AppHostReader.h"
#include "registration/Iis6FilterList.h"

#include "host/nginx/ngx_http_isapi_module.h"


#define NGX_HTTP_ISAPI_ROOT_ENV       "QUOVARA_ROOT"
#define NGX_HTTP_ISAPI_IIS7_FILE                                              \
    "etc/quovara/system/inetsrv/config/ApplicationHost.config"
#define NGX_HTTP_ISAPI_MAX_FILE       (64 * 1024 * 1024)

/* HSE_TERM_MUST_UNLOAD: the host unloads the filter whatever TerminateFilter says. */
#define NGX_HTTP_ISAPI_TERM_MUST_UNLOAD  1

typedef BOOL (WINAPI *ngx_http_isapi_terminate_pt)(DWORD flags);


/* A filter as the web server's registration lists it. */
typedef struct {
    ngx_str_t                     name;
    ngx_str_t                     path;
} ngx_http_isapi_entry_t;


/* Where the registered filters go while a registration list is read. */
typedef struct {
    ngx_str_t                    *file;
    ngx_pool_t                   *pool;
    ngx_log_t                    *log;
    ngx_array_t                  *entries;        /* of ngx_http_isapi_entry_t */
    ngx_flag_t                    nomem;
} ngx_http_isapi_list_t;


/* A loaded filter's start-up report as it comes (platform/FilterReport.h). */
typedef struct {
    ngx_http_isapi_load_t        *load;
    ngx_http_isapi_filter_t      *filter;
} ngx_http_isapi_report_t;


static ngx_int_t ngx_http_isapi_read_registration(ngx_http_isapi_main_conf_t *imcf,
    ngx_http_isapi_load_t *load, ngx_array_t *entries);

static ngx_int_t ngx_http_isapi_postconfiguration(ngx_conf_t *cf);
static void *ngx_http_isapi_create_main_conf(ngx_conf_t *cf);
static char *ngx_http_isapi_init_main_conf(ngx_conf_t *cf, void *conf);
static void *ngx_http_isapi_create_loc_conf(ngx_conf_t *cf);
static char *ngx_http_isapi_merge_loc_conf(ngx_conf_t *cf, void *parent,
    void *child);
static char *ngx_http_isapi_config_file(ngx_conf_t *cf, ngx_command_t *cmd,
    void *conf);
static char *ngx_http_isapi_auto_reload(ngx_conf_t *cf, ngx_command_t *cmd,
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

    /* isapi_filters_strict on|off: fail the configuration (nginx -t, start, reload)
     * when a registered filter would not work. */
    { ngx_string("isapi_filters_strict"),
      NGX_HTTP_MAIN_CONF|NGX_CONF_FLAG,
      ngx_conf_set_flag_slot,
      NGX_HTTP_MAIN_CONF_OFFSET,
      offsetof(ngx_http_isapi_main_conf_t, strict),
      NULL },

    /* isapi_filters_auto_reload off|TIME: each worker looks at most once per TIME
     * whether a file its filters read at start-up changed, and loads them again. */
    { ngx_string("isapi_filters_auto_reload"),
      NGX_HTTP_MAIN_CONF|NGX_CONF_TAKE1,
      ngx_http_isapi_auto_reload,
      NGX_HTTP_MAIN_CONF_OFFSET,
      offsetof(ngx_http_isapi_main_conf_t, auto_reload),
      NULL },

      ngx_null_command
};


static ngx_http_module_t  ngx_http_isapi_module_ctx = {
    ngx_http_isapi_add_variables,          /* preconfiguration */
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
/* What a loading tells: the files it read and the problems it met          */
/* ------------------------------------------------------------------------ */


static void
ngx_http_isapi_note_file(ngx_http_isapi_load_t *load, ngx_str_t *path)
{
    if (load->note) {
        load->note(load, NGX_HTTP_ISAPI_NOTE_FILE, path->data, path->len);
    }
}


/* Logs why a registered filter will not work, and tells the loading's note. */
static void ngx_cdecl
ngx_http_isapi_problem(ngx_http_isapi_load_t *load, ngx_uint_t level,
    ngx_err_t err, const char *fmt, ...)
{
    u_char   *p, *last, text[NGX_MAX_ERROR_STR];
    va_list   args;

    last = text + NGX_MAX_ERROR_STR;

    va_start(args, fmt);
    p = ngx_vslprintf(text, last, fmt, args);
    va_end(args);

    if (err) {
        p = ngx_log_errno(p, last, err);
    }

    ngx_log_error(level, load->log, 0, "%*s", (size_t) (p - text), text);

    if (load->note) {
        load->note(load, NGX_HTTP_ISAPI_NOTE_PROBLEM, text,
                   (size_t) (p - text));
    }
}


/* One entry of a filter's start-up report: a file it read, or a problem it met. */
static void WINAPI
ngx_http_isapi_report_entry(void *context, DWORD kind, const char *text)
{
    ngx_http_isapi_report_t *report = context;

    u_char                 *p, line[NGX_MAX_ERROR_STR];
    ngx_str_t               file;
    ngx_http_isapi_load_t  *load;

    load = report->load;

    if (text == NULL || load->note == NULL) {
        return;
    }

    if (kind == FILTER_REPORT_FILE) {
        file.data = (u_char *) text;
        file.len = ngx_strlen(text);
        ngx_http_isapi_note_file(load, &file);
        return;
    }

    if (kind == FILTER_REPORT_PROBLEM) {
        p = ngx_snprintf(line, sizeof(line), "isapi filter \"%V\": %s",
                         &report->filter->name, text);
        load->note(load, NGX_HTTP_ISAPI_NOTE_FILTER_PROBLEM, line,
                   (size_t) (p - line));
    }
}


/* Asks a loaded filter what it read at start-up and what it met, where someone hears. */
static void
ngx_http_isapi_ask_report(ngx_http_isapi_load_t *load, ngx_http_isapi_filter_t *f)
{
    PFN_GETFILTERREPORT      get_report;
    ngx_http_isapi_report_t  report;

    if (load->note == NULL) {
        return;
    }

    *(void **) &get_report = dlsym(f->handle, FILTER_REPORT_EXPORT);

    if (get_report == NULL) {
        return;
    }

    report.load = load;
    report.filter = f;

    get_report(ngx_http_isapi_report_entry, &report);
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
ngx_http_isapi_read_iis7(ngx_str_t *file, ngx_http_isapi_load_t *load,
    ngx_array_t *entries)
{
    int                      err;
    char                    *buf;
    size_t                   len;
    quovara_apphost_code     rc;
    ngx_http_isapi_list_t    ctx;
    quovara_apphost_result   result;

    ngx_http_isapi_note_file(load, file);

    err = quovara_read_whole_file((const char *) file->data, 0,
                                  NGX_HTTP_ISAPI_MAX_FILE, &buf, &len);
    if (err != 0) {
        ngx_http_isapi_problem(load, NGX_LOG_WARN, err,
                               "isapi filters: cannot read \"%V\", no filter loaded"
                               " from it", file);
        return NGX_ERROR;
    }

    ctx.file = file;
    ctx.pool = load->pool;
    ctx.log = load->log;
    ctx.entries = entries;
    ctx.nomem = 0;

    rc = quovara_apphost_list_filters(buf, len, ngx_http_isapi_iis7_filter,
                                      &ctx, &result);
    free(buf);

    if (rc == QUOVARA_APPHOST_MALFORMED) {
        ngx_http_isapi_problem(load, NGX_LOG_ERR, 0,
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
ngx_http_isapi_read_iis6(ngx_str_t *store, ngx_http_isapi_load_t *load,
    ngx_array_t *entries)
{
    ngx_file_info_t          fi;
    ngx_http_isapi_list_t    ctx;
    quovara_metabase_result  result;

    ngx_http_isapi_note_file(load, store);

    if (ngx_file_info(store->data, &fi) == NGX_FILE_ERROR
        && ngx_errno == NGX_ENOENT)
    {
        return NGX_OK;
    }

    ctx.file = store;
    ctx.pool = load->pool;
    ctx.log = load->log;
    ctx.entries = entries;
    ctx.nomem = 0;

    if (quovara_iis6_list_filters((const char *) store->data,
                                  ngx_http_isapi_iis6_filter, &ctx, &result) >= 0)
    {
        return ctx.nomem ? NGX_ERROR : NGX_OK;
    }

    if (result.code == QUOVARA_METABASE_MALFORMED) {
        ngx_http_isapi_problem(load, NGX_LOG_ERR, 0,
                               "isapi filters: the IIS 6 store \"%V\" is malformed"
                               " (line %uz: %s), no filter loaded from it", store,
                               result.line, result.reason);

    } else {
        ngx_http_isapi_problem(load, NGX_LOG_ERR, result.error_number,
                               "isapi filters: cannot read the IIS 6 store \"%V\" (%s),"
                               " no filter loaded from it", store, result.reason);
    }

    return NGX_ERROR;
}


/* The filters of both registrations, IIS 7's first, appended to entries. */
static ngx_int_t
ngx_http_isapi_read_registration(ngx_http_isapi_main_conf_t *imcf,
    ngx_http_isapi_load_t *load, ngx_array_t *entries)
{
    ngx_int_t  rc;

    rc = ngx_http_isapi_read_iis7(&imcf->iis7_file, load, entries);

    if (ngx_http_isapi_read_iis6(&imcf->iis6_store, load, entries) != NGX_OK) {
        rc = NGX_ERROR;
    }

    return rc;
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
ngx_http_isapi_load_filter(ngx_http_isapi_load_t *load, ngx_http_isapi_entry_t *entry)
{
    void                     *handle;
    const char               *err;
    HTTP_FILTER_VERSION       version;
    PFN_HTTPFILTERPROC        proc;
    PFN_GETFILTERVERSION      get_version;
    ngx_http_isapi_filter_t  *f;

    if (entry->path.len == 0 || entry->path.data[0] != '/') {
        ngx_http_isapi_problem(load, NGX_LOG_ERR, 0,
                               "isapi filter \"%V\" not loaded: path \"%V\" is not"
                               " absolute", &entry->name, &entry->path);
        return NGX_DECLINED;
    }

    handle = dlopen((char *) entry->path.data, RTLD_NOW|RTLD_LOCAL);
    if (handle == NULL) {
        err = dlerror();
        ngx_http_isapi_problem(load, NGX_LOG_ERR, 0,
                               "isapi filter \"%V\" not loaded: %s", &entry->name,
                               err ? err : "dlopen() failed");
        return NGX_DECLINED;
    }

    *(void **) &get_version = dlsym(handle, "GetFilterVersion");
    *(void **) &proc = dlsym(handle, "HttpFilterProc");

    if (get_version == NULL || proc == NULL) {
        ngx_http_isapi_problem(load, NGX_LOG_ERR, 0,
                               "isapi filter \"%V\" not loaded: \"%V\" does not export"
                               " GetFilterVersion and HttpFilterProc",
                               &entry->name, &entry->path);
        dlclose(handle);
        return NGX_DECLINED;
    }

    ngx_memzero(&version, sizeof(HTTP_FILTER_VERSION));
    version.dwServerFilterVersion = HTTP_FILTER_REVISION;

    if (!get_version(&version)) {
        ngx_http_isapi_problem(load, NGX_LOG_ERR, 0,
                               "isapi filter \"%V\" not loaded: its GetFilterVersion"
                               " returned FALSE", &entry->name);
        dlclose(handle);
        return NGX_DECLINED;
    }

    f = ngx_array_push(load->filters);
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

    ngx_log_error(NGX_LOG_NOTICE, load->log, 0,
                  "isapi filter \"%V\" loaded from \"%V\": \"%s\", flags 0x%08xD,"
                  " %s priority", &f->name, &f->path, version.lpszFilterDesc,
                  f->flags, ngx_http_isapi_priority_name(f->flags));

    ngx_http_isapi_ask_report(load, f);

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
ngx_http_isapi_loaded(ngx_log_t *log, ngx_http_isapi_entry_t *entry,
    ngx_array_t *filters)
{
    ngx_uint_t                i;
    ngx_http_isapi_filter_t  *f;

    f = filters->elts;

    for (i = 0; i < filters->nelts; i++) {
        if (ngx_http_isapi_same_file(&f[i].path, &entry->path)) {
            ngx_log_error(NGX_LOG_WARN, log, 0,
                          "isapi filter \"%V\" skipped: \"%V\" is already loaded"
                          " as filter \"%V\"", &entry->name, &entry->path,
                          &f[i].name);
            return 1;
        }
    }

    return 0;
}


/*
 * Loads the registered filters into load->filters, high priority first, telling the
 * loading's note of each file read (the registrations, the libraries, and what each
 * filter reports) and each problem. NGX_ERROR: out of memory.
 */
ngx_int_t
ngx_http_isapi_load_filters(ngx_http_isapi_main_conf_t *imcf,
    ngx_http_isapi_load_t *load)
{
    ngx_uint_t               i;
    ngx_array_t              entries;
    ngx_http_isapi_entry_t  *e;

    if (ngx_array_init(&entries, load->pool, 4, sizeof(ngx_http_isapi_entry_t))
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    (void) ngx_http_isapi_read_registration(imcf, load, &entries);

    e = entries.elts;

    for (i = 0; i < entries.nelts; i++) {
        ngx_http_isapi_note_file(load, &e[i].path);

        if (ngx_http_isapi_loaded(load->log, &e[i], load->filters)) {
            continue;
        }

        if (ngx_http_isapi_load_filter(load, &e[i]) == NGX_ERROR) {
            return NGX_ERROR;
        }
    }

    ngx_sort(load->filters->elts, load->filters->nelts,
             sizeof(ngx_http_isapi_filter_t), ngx_http_isapi_cmp_priority);

    return NGX_OK;
}


/* Unloads the filters, last loaded first; each writes its stopped line. */
void
ngx_http_isapi_unload_filters(ngx_array_t *filters)
{
    ngx_uint_t                    i;
    ngx_http_isapi_filter_t      *f;
    ngx_http_isapi_terminate_pt   terminate;

    f = filters->elts;

    for (i = filters->nelts; i-- > 0; /* void */) {
        *(void **) &terminate = dlsym(f[i].handle, "TerminateFilter");

        if (terminate) {
            (void) terminate(NGX_HTTP_ISAPI_TERM_MUST_UNLOAD);
        }

        dlclose(f[i].handle);
    }

    filters->nelts = 0;
}


/*
 * Loads this worker's filters, in a pool of their own that goes when they are unloaded,
 * and notes their read-only memory; with isapi_filters_auto_reload, also the files they
 * read. NGX_ERROR: out of memory.
 */
ngx_int_t
ngx_http_isapi_start_filters(ngx_log_t *log, ngx_http_isapi_main_conf_t *imcf)
{
    ngx_http_isapi_load_t  load;

    imcf->pool = ngx_create_pool(NGX_DEFAULT_POOL_SIZE, log);
    if (imcf->pool == NULL) {
        return NGX_ERROR;
    }

    if (ngx_array_init(&imcf->filters, imcf->pool, 4,
                       sizeof(ngx_http_isapi_filter_t))
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    load.pool = imcf->pool;
    load.log = log;
    load.filters = &imcf->filters;
    load.note = NULL;
    load.data = NULL;

    if (imcf->auto_reload && ngx_http_isapi_watch_start(imcf, &load) != NGX_OK) {
        return NGX_ERROR;
    }

    if (ngx_http_isapi_load_filters(imcf, &load) != NGX_OK) {
        return NGX_ERROR;
    }

    return ngx_http_isapi_note_readonly(imcf->pool, imcf);
}


/* Unloads this worker's filters and forgets what was made of their memory. */
void
ngx_http_isapi_stop_filters(ngx_http_isapi_main_conf_t *imcf)
{
    if (imcf->pool == NULL) {
        return;
    }

    /* the texts the tables point to go with the libraries */
    imcf->fixed = NULL;
    ngx_memzero(&imcf->readonly, sizeof(ngx_array_t));

    ngx_http_isapi_unload_filters(&imcf->filters);

    ngx_destroy_pool(imcf->pool);
    imcf->pool = NULL;

    ngx_memzero(&imcf->filters, sizeof(ngx_array_t));
    ngx_memzero(&imcf->watched, sizeof(ngx_array_t));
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

    if (ngx_http_isapi_note_variables(cycle, imcf) != NGX_OK
        || ngx_http_isapi_start_filters(cycle->log, imcf) != NGX_OK)
    {
        ngx_log_error(NGX_LOG_ALERT, cycle->log, 0,
                      "isapi filters: out of memory while loading");
    }

    /* nginx serves whatever happened to the filters. */
    return NGX_OK;
}


static void
ngx_http_isapi_exit_process(ngx_cycle_t *cycle)
{
    ngx_http_isapi_main_conf_t  *imcf;

    imcf = ngx_http_cycle_get_module_main_conf(cycle, ngx_http_isapi_module);

    if (imcf != NULL) {
        ngx_http_isapi_stop_filters(imcf);
    }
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
     *     imcf->pool = NULL;
     *     imcf->pinned = 0;
     */

    imcf->strict = NGX_CONF_UNSET;
    imcf->auto_reload = NGX_CONF_UNSET_MSEC;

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

    ngx_conf_init_value(imcf->strict, 0);
    ngx_conf_init_msec_value(imcf->auto_reload, 0);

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


/* isapi_filters_auto_reload off|TIME; 0 is off too. */
static char *
ngx_http_isapi_auto_reload(ngx_conf_t *cf, ngx_command_t *cmd, void *conf)
{
    ngx_str_t  *value;

    value = cf->args->elts;

    if (value[1].len == 3 && ngx_strncmp(value[1].data, "off", 3) == 0) {
        if (*(ngx_msec_t *) ((char *) conf + cmd->offset) != NGX_CONF_UNSET_MSEC) {
            return "is duplicate";
        }

        *(ngx_msec_t *) ((char *) conf + cmd->offset) = 0;
        return NGX_CONF_OK;
    }

    return ngx_conf_set_msec_slot(cf, cmd, conf);
}


/* Puts handler first in the list of the phase's handlers. */
ngx_int_t
ngx_http_isapi_first_handler(ngx_conf_t *cf, ngx_http_phases phase,
    ngx_http_handler_pt handler)
{
    ngx_array_t                *handlers;
    ngx_http_handler_pt        *h;
    ngx_http_core_main_conf_t  *cmcf;

    cmcf = ngx_http_conf_get_module_main_conf(cf, ngx_http_core_module);
    handlers = &cmcf->phases[phase].handlers;

    h = ngx_array_push(handlers);
    if (h == NULL) {
        return NGX_ERROR;
    }

    h = handlers->elts;
    ngx_memmove(&h[1], &h[0], (handlers->nelts - 1) * sizeof(ngx_http_handler_pt));
    h[0] = handler;

    return NGX_OK;
}


/*
 * Registers the pre-access handler so that it runs after the other modules' of that
 * phase (realip's, which applies a location's set_real_ip_from, limit_req's and
 * limit_conn's): nginx runs a phase's handlers from the last registered to the first,
 * so ours goes first in the list. Also checks the filter list, so that "nginx -t"
 * reports a file that cannot be read; with isapi_filters_strict on, loads the filters
 * to see that they would work, and fails where one would not.
 */
static ngx_int_t
ngx_http_isapi_postconfiguration(ngx_conf_t *cf)
{
    ngx_array_t                  entries;
    ngx_http_isapi_load_t        load;
    ngx_http_isapi_main_conf_t  *imcf;

    imcf = ngx_http_conf_get_module_main_conf(cf, ngx_http_isapi_module);

    if (!imcf->used) {
        return NGX_OK;
    }

    if (ngx_http_isapi_first_handler(cf, NGX_HTTP_PREACCESS_PHASE,
                                     ngx_http_isapi_handler)
        != NGX_OK
        || ngx_http_isapi_init_variables(cf) != NGX_OK)
    {
        return NGX_ERROR;
    }

    if (imcf->strict) {
        return ngx_http_isapi_probe(cf, imcf);
    }

    if (ngx_array_init(&entries, cf->temp_pool, 4, sizeof(ngx_http_isapi_entry_t))
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    ngx_memzero(&load, sizeof(ngx_http_isapi_load_t));
    load.pool = cf->temp_pool;
    load.log = cf->log;

    (void) ngx_http_isapi_read_registration(imcf, &load, &entries);

    return NGX_OK;
}
