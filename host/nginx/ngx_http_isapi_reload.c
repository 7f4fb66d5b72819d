/*
 * isapi_filters_auto_reload: each worker watches the files its filters read at start-up
 * and, when one of them was replaced or changed, unloads its filters and loads them
 * again, between requests.
 *
 * The files are those the module reads itself (applicationHost.config, the IIS 6 store,
 * each registered library) and those each filter names in its start-up report
 * (platform/FilterReport.h: for Quovara's, the registry store, the configuration file and
 * the database). A file is known by what stat() says of it: whether it exists, its
 * device and inode (a file renamed over it is another), its size and its modification
 * time; a file missing at start-up is watched for its coming.
 *
 * The worker looks at them at most once per TIME, when a request reaches the filters.
 * Once one changed, no new request shares the old filters' read-only texts (the cache
 * keyed by their memory is dropped), and the filters are loaded again at the first
 * request that finds no request alive whose headers may still point into them.
 *
 * The list lives in the pool of the filters' loading and goes with it; everything here
 * runs on the worker's event-loop thread.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "host/nginx/ngx_http_isapi_module.h"


/* A watched file as it was when the filters were loaded. */
typedef struct {
    ngx_str_t                     path;      /* NUL-terminated */
    ngx_flag_t                    exists;
    dev_t                         dev;
    ino_t                         ino;
    off_t                         size;
    struct timespec               mtime;
} ngx_http_isapi_watched_t;


static void ngx_http_isapi_watch_note(ngx_http_isapi_load_t *load, ngx_uint_t kind,
    u_char *text, size_t len);


/* What stat() says of the file now. */
static void
ngx_http_isapi_look(ngx_http_isapi_watched_t *w)
{
    struct stat  st;

    if (stat((char *) w->path.data, &st) != 0) {
        ngx_memzero(&st, sizeof(struct stat));
        w->exists = 0;

    } else {
        w->exists = 1;
    }

    w->dev = st.st_dev;
    w->ino = st.st_ino;
    w->size = st.st_size;
    w->mtime = st.st_mtim;
}


static ngx_flag_t
ngx_http_isapi_same(ngx_http_isapi_watched_t *a, ngx_http_isapi_watched_t *b)
{
    return a->exists == b->exists
           && a->dev == b->dev
           && a->ino == b->ino
           && a->size == b->size
           && a->mtime.tv_sec == b->mtime.tv_sec
           && a->mtime.tv_nsec == b->mtime.tv_nsec;
}


/* Makes the loading note the files it reads into the worker's list, emptied first. */
ngx_int_t
ngx_http_isapi_watch_start(ngx_http_isapi_main_conf_t *imcf,
    ngx_http_isapi_load_t *load)
{
    if (ngx_array_init(&imcf->watched, load->pool, 8,
                       sizeof(ngx_http_isapi_watched_t))
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    imcf->checked = ngx_current_msec;
    imcf->changed = 0;

    load->note = ngx_http_isapi_watch_note;
    load->data = imcf;

    return NGX_OK;
}


/* A file the loading read, or tried to: watched once, as it is now. */
static void
ngx_http_isapi_watch_note(ngx_http_isapi_load_t *load, ngx_uint_t kind, u_char *text,
    size_t len)
{
    ngx_str_t                    path;
    ngx_uint_t                   i;
    ngx_http_isapi_watched_t    *w;
    ngx_http_isapi_main_conf_t  *imcf;

    if (kind != NGX_HTTP_ISAPI_NOTE_FILE || len == 0) {
        return;
    }

    imcf = load->data;
    w = imcf->watched.elts;

    for (i = 0; i < imcf->watched.nelts; i++) {
        if (w[i].path.len == len && ngx_strncmp(w[i].path.data, text, len) == 0) {
            return;
        }
    }

    w = ngx_array_push(&imcf->watched);
    if (w == NULL) {
        return;
    }

    path.data = text;
    path.len = len;

    if (ngx_http_isapi_copy_str(load->pool, &w->path, &path) != NGX_OK) {
        imcf->watched.nelts--;
        return;
    }

    ngx_http_isapi_look(w);
}


/* Whether a watched file is not as it was (logged, the first one found). */
static ngx_flag_t
ngx_http_isapi_watched_changed(ngx_log_t *log, ngx_http_isapi_main_conf_t *imcf)
{
    ngx_uint_t                 i;
    ngx_http_isapi_watched_t  *w, now;

    w = imcf->watched.elts;

    for (i = 0; i < imcf->watched.nelts; i++) {
        now.path = w[i].path;
        ngx_http_isapi_look(&now);

        if (!ngx_http_isapi_same(&w[i], &now)) {
            ngx_log_error(NGX_LOG_NOTICE, log, 0,
                          "isapi filters: \"%V\" changed, loading the filters again",
                          &w[i].path);
            return 1;
        }
    }

    return 0;
}


/*
 * Called when a request reaches the filters, before they run for it: looks at the
 * watched files once the time has come, and loads the filters again once one changed
 * and no request alive is pinned to them.
 */
void
ngx_http_isapi_reload_point(ngx_log_t *log, ngx_http_isapi_main_conf_t *imcf)
{
    if (!imcf->changed) {
        if (ngx_current_msec - imcf->checked < imcf->auto_reload) {
            return;
        }

        imcf->checked = ngx_current_msec;

        if (!ngx_http_isapi_watched_changed(log, imcf)) {
            return;
        }

        imcf->changed = 1;

        /* requests from now on share none of the old filters' texts */
        imcf->fixed = NULL;
    }

    if (imcf->pinned) {
        return;
    }

    ngx_http_isapi_stop_filters(imcf);

    if (ngx_http_isapi_start_filters(log, imcf) != NGX_OK) {
        ngx_log_error(NGX_LOG_ALERT, log, 0,
                      "isapi filters: out of memory while loading");
    }
}
