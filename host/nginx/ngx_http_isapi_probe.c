/*
 * isapi_filters_strict: at configuration time ("nginx -t", start-up, a reload), the
 * registered filters are loaded once to see that they would work, and the configuration
 * fails when one would not: a registration file that cannot be read or parsed, a library
 * that cannot be loaded, lacks the two exports or refuses to register, or a filter that
 * reports a start-up problem (platform/FilterReport.h).
 *
 * The master never loads a filter itself: it forks a short-lived child, which takes the
 * workers' environment and account (the "user" directive, as a worker does), loads the
 * filters with the probe flag of FilterReport.h set (a filter then writes no start and
 * stop lines), unloads them, and sends what it met back through a pipe; the master logs
 * each problem and waits for the child, at most NGX_HTTP_ISAPI_PROBE_TIME. The child's
 * own standard output and error go to /dev/null: what the filters write there at
 * start-up comes back in their reports.
 *
 * The answer is a series of records, each a kind byte and a NUL-terminated text: 'P' a
 * problem, 'E' the end. An answer without its end (the child crashed, or was stopped at
 * the time limit) fails the configuration too.
 *
 * Runs in the master (or the "nginx -t" process) on its only thread, while nginx reads
 * the configuration; nothing here outlives the call.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include <grp.h>
#include <poll.h>
#include <pwd.h>

#include "platform/FilterReport.h"

#include "host/nginx/ngx_http_isapi_module.h"


#define NGX_HTTP_ISAPI_PROBE_TIME    10000          /* ms */
#define NGX_HTTP_ISAPI_PROBE_ANSWER  (64 * 1024)    /* at most kept of an answer */

#define NGX_HTTP_ISAPI_PROBE_PROBLEM  'P'
#define NGX_HTTP_ISAPI_PROBE_END      'E'


extern char  **environ;


/* ------------------------------------------------------------------------ */
/* The child                                                                 */
/* ------------------------------------------------------------------------ */


/* Sends one record to the master; a child whose pipe broke can only go on. */
static void
ngx_http_isapi_probe_send(int fd, u_char kind, u_char *text, size_t len)
{
    u_char   record[NGX_MAX_ERROR_STR + 2];
    size_t   n, sent;
    ssize_t  rc;

    len = ngx_min(len, NGX_MAX_ERROR_STR);

    record[0] = kind;
    ngx_memcpy(record + 1, text, len);
    record[len + 1] = '\0';

    n = len + 2;

    for (sent = 0; sent < n; sent += (size_t) rc) {
        rc = write(fd, record + sent, n - sent);

        if (rc == -1 && ngx_errno == NGX_EINTR) {
            rc = 0;
            continue;
        }

        if (rc <= 0) {
            return;
        }
    }
}


/* The loading's note in the child: every problem goes to the master. */
static void
ngx_http_isapi_probe_note(ngx_http_isapi_load_t *load, ngx_uint_t kind, u_char *text,
    size_t len)
{
    int  *fd = load->data;

    if (kind == NGX_HTTP_ISAPI_NOTE_FILE) {
        return;
    }

    ngx_http_isapi_probe_send(*fd, NGX_HTTP_ISAPI_PROBE_PROBLEM, text, len);
}


/* The account the workers run as: the "user" directive's, or nginx's default. */
static ngx_int_t
ngx_http_isapi_probe_account(ngx_core_conf_t *ccf, uid_t *uid, gid_t *gid,
    char **name)
{
    struct group   *grp;
    struct passwd  *pwd;

    if (ccf->user != (ngx_uid_t) NGX_CONF_UNSET_UINT) {
        *uid = ccf->user;
        *gid = ccf->group;
        *name = ccf->username;
        return NGX_OK;
    }

    pwd = getpwnam(NGX_USER);
    grp = getgrnam(NGX_GROUP);

    if (pwd == NULL || grp == NULL) {
        return NGX_ERROR;
    }

    *uid = pwd->pw_uid;
    *gid = grp->gr_gid;
    *name = NGX_USER;

    return NGX_OK;
}


/* Takes the workers' account, as a worker does; nothing to take unless run as root. */
static ngx_int_t
ngx_http_isapi_probe_become_worker(ngx_conf_t *cf, int fd)
{
    u_char           *p, text[NGX_MAX_ERROR_STR];
    char             *name;
    uid_t             uid;
    gid_t             gid;
    ngx_core_conf_t  *ccf;

    if (geteuid() != 0) {
        return NGX_OK;
    }

    ccf = (ngx_core_conf_t *) ngx_get_conf(cf->cycle->conf_ctx, ngx_core_module);

    if (ngx_http_isapi_probe_account(ccf, &uid, &gid, &name) != NGX_OK) {
        p = ngx_snprintf(text, sizeof(text), "isapi filters: no account \"%s\" or"
                         " group \"%s\" for the workers", NGX_USER, NGX_GROUP);
        ngx_http_isapi_probe_send(fd, NGX_HTTP_ISAPI_PROBE_PROBLEM, text,
                                  (size_t) (p - text));
        return NGX_ERROR;
    }

    if (setgid(gid) == -1 || initgroups(name, gid) == -1 || setuid(uid) == -1) {
        p = ngx_snprintf(text, sizeof(text), "isapi filters: cannot take the"
                         " workers' account \"%s\"", name);
        p = ngx_log_errno(p, text + sizeof(text), ngx_errno);
        ngx_http_isapi_probe_send(fd, NGX_HTTP_ISAPI_PROBE_PROBLEM, text,
                                  (size_t) (p - text));
        return NGX_ERROR;
    }

    return NGX_OK;
}


/* The workers' environment: the "env" directives', with QUOVARA_ROOT kept. */
static void
ngx_http_isapi_probe_environment(ngx_conf_t *cf)
{
    char  **env;

    env = ngx_set_environment(cf->cycle, NULL);

    if (env != NULL) {
        environ = env;
    }

    (void) setenv(FILTER_REPORT_PROBE_ENV, "1", 1);
}


/* What the filters write on standard output and error at start-up goes nowhere. */
static void
ngx_http_isapi_probe_silence(void)
{
    int  null;

    null = open("/dev/null", O_WRONLY);

    if (null == -1) {
        return;
    }

    (void) dup2(null, STDOUT_FILENO);
    (void) dup2(null, STDERR_FILENO);

    if (null > STDERR_FILENO) {
        (void) close(null);
    }
}


/* The child's whole life: it ends here, never returning to nginx. */
static void
ngx_http_isapi_probe_child(ngx_conf_t *cf, ngx_http_isapi_main_conf_t *imcf, int fd)
{
    ngx_log_t               log;
    ngx_array_t             filters;
    ngx_http_isapi_load_t   load;

    /* the master logs what the child sends; the child itself logs nothing */
    log = *cf->log;
    log.log_level = NGX_LOG_STDERR;
    log.next = NULL;
    log.writer = NULL;

    ngx_http_isapi_probe_environment(cf);
    ngx_http_isapi_probe_silence();

    if (ngx_http_isapi_probe_become_worker(cf, fd) != NGX_OK) {
        _exit(1);
    }

    load.pool = ngx_create_pool(NGX_DEFAULT_POOL_SIZE, &log);

    if (load.pool == NULL
        || ngx_array_init(&filters, load.pool, 4, sizeof(ngx_http_isapi_filter_t))
           != NGX_OK)
    {
        _exit(1);
    }

    load.log = &log;
    load.filters = &filters;
    load.note = ngx_http_isapi_probe_note;
    load.data = &fd;

    if (ngx_http_isapi_load_filters(imcf, &load) != NGX_OK) {
        _exit(1);
    }

    ngx_http_isapi_unload_filters(&filters);

    ngx_http_isapi_probe_send(fd, NGX_HTTP_ISAPI_PROBE_END, (u_char *) "", 0);

    _exit(0);
}


/* ------------------------------------------------------------------------ */
/* The master                                                                */
/* ------------------------------------------------------------------------ */


/* Milliseconds since start. */
static ngx_msec_int_t
ngx_http_isapi_probe_elapsed(struct timespec *start)
{
    struct timespec  now;

    (void) clock_gettime(CLOCK_MONOTONIC, &now);

    return (ngx_msec_int_t) ((now.tv_sec - start->tv_sec) * 1000
                             + (now.tv_nsec - start->tv_nsec) / 1000000);
}


/*
 * Reads the child's answer into buf until the child closes the pipe or the time is up
 * (*timedout); what does not fit in size is read and dropped.
 */
static size_t
ngx_http_isapi_probe_read(int fd, u_char *buf, size_t size, ngx_flag_t *timedout)
{
    int              rc;
    u_char           spill[4096];
    size_t           len;
    ssize_t          n;
    ngx_msec_int_t   left;
    struct pollfd    pfd;
    struct timespec  start;

    len = 0;
    *timedout = 0;
    (void) clock_gettime(CLOCK_MONOTONIC, &start);

    for ( ;; ) {
        left = NGX_HTTP_ISAPI_PROBE_TIME - ngx_http_isapi_probe_elapsed(&start);

        if (left <= 0) {
            *timedout = 1;
            return len;
        }

        pfd.fd = fd;
        pfd.events = POLLIN;

        rc = poll(&pfd, 1, (int) left);

        if (rc == -1 && ngx_errno == NGX_EINTR) {
            continue;
        }

        if (rc <= 0) {
            *timedout = (rc == 0);
            return len;
        }

        if (len < size) {
            n = read(fd, buf + len, size - len);

        } else {
            n = read(fd, spill, sizeof(spill));
        }

        if (n == -1 && ngx_errno == NGX_EINTR) {
            continue;
        }

        if (n <= 0) {
            return len;
        }

        if (len < size) {
            len += (size_t) n;
        }
    }
}


/* Logs each problem of the answer; NGX_OK when there was none and the answer ended. */
static ngx_int_t
ngx_http_isapi_probe_answer(ngx_conf_t *cf, u_char *buf, size_t len)
{
    u_char      *p, *end, *text;
    ngx_int_t    rc;
    ngx_flag_t   ended;

    rc = NGX_OK;
    ended = 0;
    end = buf + len;

    for (p = buf; p < end; p++) {
        text = p + 1;
        p = ngx_strlchr(text, end, '\0');

        if (p == NULL) {
            break;
        }

        if (text[-1] == NGX_HTTP_ISAPI_PROBE_END) {
            ended = 1;
            continue;
        }

        ngx_log_error(NGX_LOG_EMERG, cf->log, 0, "%s", text);
        rc = NGX_ERROR;
    }

    if (!ended) {
        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "isapi filters: loading them ended without an answer");
        rc = NGX_ERROR;
    }

    return rc;
}


static void
ngx_http_isapi_probe_reap(ngx_pid_t pid)
{
    int  status;

    /* the master's SIGCHLD handler may have reaped it first (ECHILD) */
    while (waitpid(pid, &status, 0) == -1 && ngx_errno == NGX_EINTR) {
        /* void */
    }
}


/*
 * Loads the registered filters in a child as the worker user and fails (NGX_ERROR, each
 * reason logged) when one would not work. "nginx -s" signals no one's filters.
 */
ngx_int_t
ngx_http_isapi_probe(ngx_conf_t *cf, ngx_http_isapi_main_conf_t *imcf)
{
    int          fds[2];
    u_char      *buf;
    size_t       len;
    ngx_int_t    rc;
    ngx_pid_t    pid;
    ngx_flag_t   timedout;

    if (ngx_process == NGX_PROCESS_SIGNALLER) {
        return NGX_OK;
    }

    buf = ngx_pnalloc(cf->temp_pool, NGX_HTTP_ISAPI_PROBE_ANSWER);
    if (buf == NULL) {
        return NGX_ERROR;
    }

    if (pipe2(fds, O_CLOEXEC) == -1) {
        ngx_log_error(NGX_LOG_EMERG, cf->log, ngx_errno,
                      "isapi filters: pipe() failed");
        return NGX_ERROR;
    }

    pid = fork();

    if (pid == -1) {
        ngx_log_error(NGX_LOG_EMERG, cf->log, ngx_errno,
                      "isapi filters: fork() failed");
        (void) close(fds[0]);
        (void) close(fds[1]);
        return NGX_ERROR;
    }

    if (pid == 0) {
        (void) close(fds[0]);
        ngx_http_isapi_probe_child(cf, imcf, fds[1]);
    }

    (void) close(fds[1]);

    len = ngx_http_isapi_probe_read(fds[0], buf, NGX_HTTP_ISAPI_PROBE_ANSWER,
                                    &timedout);
    (void) close(fds[0]);

    if (timedout) {
        (void) kill(pid, SIGKILL);
        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "isapi filters: loading them took longer than %d seconds",
                      NGX_HTTP_ISAPI_PROBE_TIME / 1000);
    }

    ngx_http_isapi_probe_reap(pid);

    rc = ngx_http_isapi_probe_answer(cf, buf, len);

    if (rc != NGX_OK) {
        ngx_log_error(NGX_LOG_EMERG, cf->log, 0,
                      "isapi filters: a registered filter would not work"
                      " (isapi_filters_strict is on)");
    }

    return rc;
}
