/*
 * The $isapi_<name> variables of ngx_http_isapi_module: the value that a filter of this
 * request wrote for the request header whose name, in lower case with '-' as '_', is
 * <name> ($isapi_x_country_short for X-Country-Short), and never a client's header of
 * that name. Several headers of the name that the filters wrote give their values
 * joined by ", ".
 *
 * A variable read before the filters have run for the request (in if, map, set or
 * return, in the rewrite phases) runs them at that moment, once, with the client's
 * address as realip has set it by then; the pre-access phase then does not run them
 * again, and carries out how that run ended (a response a filter sent, an error).
 * Reads in the log phase only read. A subrequest reads the values of its main request
 * and never runs the filters. A read finds nothing (an empty value, "-" in a log line)
 * where no filter wrote the header, or where isapi_filters is off for the location
 * the reading request is in. A variable the configuration names finds its header by a
 * name made once in each worker (ngx_http_isapi_note_variables); a read by name alone,
 * as SSI's echo makes, by the name it is given.
 *
 * Everything here runs on the worker's event-loop thread; the values live in the
 * request's pool.
 */

#include <ngx_config.h>
#include <ngx_core.h>
#include <ngx_http.h>

#include "host/nginx/ngx_http_isapi_module.h"


#define NGX_HTTP_ISAPI_VARIABLE_PREFIX  "isapi_"


static ngx_int_t ngx_http_isapi_header_variable(ngx_http_request_t *r,
    ngx_http_variable_value_t *v, uintptr_t data);
static ngx_int_t ngx_http_isapi_log_handler(ngx_http_request_t *r);
static void ngx_http_isapi_name_variable(ngx_str_t *name,
    ngx_http_isapi_header_var_t *iv);


/* The mark, in the module's context of a request whose filters have not run (which
 * otherwise holds their run's context), that its log phase has begun; its address is
 * what counts. */
static const u_char  ngx_http_isapi_logging = 1;


/* The $isapi_ prefix (preconfiguration). The values change as a request goes on:
 * nginx reads them anew each time. */
ngx_int_t
ngx_http_isapi_add_variables(ngx_conf_t *cf)
{
    ngx_http_variable_t  *v;

    static ngx_str_t  prefix = ngx_string(NGX_HTTP_ISAPI_VARIABLE_PREFIX);

    v = ngx_http_add_variable(cf, &prefix,
                              NGX_HTTP_VAR_PREFIX|NGX_HTTP_VAR_NOCACHEABLE);
    if (v == NULL) {
        return NGX_ERROR;
    }

    v->get_handler = ngx_http_isapi_header_variable;

    return NGX_OK;
}


/* Registers the log-phase handler first in its phase, before the log module's (the
 * log phase runs its handlers in their order in the list). */
ngx_int_t
ngx_http_isapi_init_variables(ngx_conf_t *cf)
{
    return ngx_http_isapi_first_handler(cf, NGX_HTTP_LOG_PHASE,
                                        ngx_http_isapi_log_handler);
}


/* The log phase of a request begins: from now on a read only reads. A request whose
 * filters have run keeps their context, with which no read runs them again. */
static ngx_int_t
ngx_http_isapi_log_handler(ngx_http_request_t *r)
{
    if (r == r->main && ngx_http_get_module_ctx(r, ngx_http_isapi_module) == NULL) {
        ngx_http_set_ctx(r, (void *) &ngx_http_isapi_logging, ngx_http_isapi_module);
    }

    return NGX_OK;
}


/*
 * The filters' run whose values r reads (its main request's), run now where it may (a
 * main request before its log phase); *ctxp is NULL where there are no values to read.
 * NGX_ERROR: out of memory. The run's context is the module's context of the request,
 * or, after an internal redirect has cleared that, the data of its mark.
 */
static ngx_int_t
ngx_http_isapi_values(ngx_http_request_t *r, ngx_http_isapi_ctx_t **ctxp)
{
    void                        *c;
    ngx_http_isapi_loc_conf_t   *ilcf;
    ngx_http_isapi_main_conf_t  *imcf;

    *ctxp = NULL;

    ilcf = ngx_http_get_module_loc_conf(r, ngx_http_isapi_module);

    if (!ilcf->enable) {
        return NGX_OK;
    }

    c = ngx_http_get_module_ctx(r->main, ngx_http_isapi_module);

    if (c != NULL && c != &ngx_http_isapi_logging) {
        *ctxp = c;
        return NGX_OK;
    }

    *ctxp = ngx_http_isapi_run_of(r->main);

    if (*ctxp != NULL) {
        ngx_http_set_ctx(r->main, *ctxp, ngx_http_isapi_module);
        return NGX_OK;
    }

    imcf = ngx_http_get_module_main_conf(r, ngx_http_isapi_module);

    if (r != r->main || c == &ngx_http_isapi_logging || imcf->filters.nelts == 0) {
        return NGX_OK;
    }

    *ctxp = ngx_http_isapi_run_early(r);

    return *ctxp ? NGX_OK : NGX_ERROR;
}


static ngx_inline uint64_t
ngx_http_isapi_word(u_char *p)
{
    uint64_t  w;

    ngx_memcpy(&w, p, 8);

    return w;
}


/*
 * Whether a written header of the variable's length has the variable's name: the
 * header's name in the variable's form follows its lower case. The names a filter
 * sets are told apart mostly by their last bytes ("X-Country-Long" and
 * "X-Country-City"), which come first; a name of 8 bytes or more is compared eight
 * bytes at a time, its last eight taken where they overlap the ones before.
 */
static ngx_flag_t
ngx_http_isapi_is_named(ngx_table_elt_t *h, u_char *name, size_t len)
{
    size_t   i;
    u_char  *var;

    if (h->hash == 0) {
        return 0;
    }

    var = h->lowcase_key + len;

    if (len < 8) {
        return ngx_memcmp(var, name, len) == 0;
    }

    if (ngx_http_isapi_word(var + len - 8) != ngx_http_isapi_word(name + len - 8)) {
        return 0;
    }

    for (i = 0; i + 8 < len; i += 8) {
        if (ngx_http_isapi_word(var + i) != ngx_http_isapi_word(name + i)) {
            return 0;
        }
    }

    return 1;
}


/*
 * The place of the first header from `from` on that the filters wrote under the
 * variable's name, or NULL. The walk compares lengths alone for most headers.
 */
static ngx_inline ngx_table_elt_t **
ngx_http_isapi_next_named(ngx_table_elt_t **from, ngx_table_elt_t **end,
    u_char *name, size_t len)
{
    ngx_table_elt_t  **p;

    for (p = from; p < end; p++) {
        if ((*p)->key.len == len && ngx_http_isapi_is_named(*p, name, len)) {
            return p;
        }
    }

    return NULL;
}


/* The values the filters wrote for the header of that name, joined by ", "; where no
 * filter added a header of a name already there, the first is the only one. */
static ngx_int_t
ngx_http_isapi_written_value(ngx_http_request_t *r, ngx_http_isapi_ctx_t *ctx,
    u_char *name, size_t len, ngx_http_variable_value_t *v)
{
    u_char            *d;
    size_t             total;
    ngx_table_elt_t  **first, **p, **end;

    end = ctx->written_end;

    first = ngx_http_isapi_next_named(ctx->written, end, name, len);

    if (first == NULL) {
        v->not_found = 1;
        return NGX_OK;
    }

    total = (*first)->value.len;

    if (ctx->repeats) {
        for (p = first + 1; (p = ngx_http_isapi_next_named(p, end, name, len)); p++) {
            total += 2 + (*p)->value.len;
        }
    }

    v->valid = 1;
    v->no_cacheable = 0;
    v->not_found = 0;
    v->len = total;

    if (total == (*first)->value.len) {
        v->data = (*first)->value.data;
        return NGX_OK;
    }

    d = ngx_pnalloc(r->pool, total);
    if (d == NULL) {
        return NGX_ERROR;
    }

    v->data = d;

    d = ngx_cpymem(d, (*first)->value.data, (*first)->value.len);

    for (p = first + 1; (p = ngx_http_isapi_next_named(p, end, name, len)); p++) {
        *d++ = ','; *d++ = ' ';
        d = ngx_cpymem(d, (*p)->value.data, (*p)->value.len);
    }

    return NGX_OK;
}


/*
 * The variables the configuration names, made once in each worker: each one's data
 * becomes its entry in imcf->variables. Every worker keeps the record of written headers
 * that the reads look through, also where the configuration names none: a read by name
 * alone while a request goes on (SSI's echo, perl's $r->variable) finds the values too.
 */
ngx_int_t
ngx_http_isapi_note_variables(ngx_cycle_t *cycle, ngx_http_isapi_main_conf_t *imcf)
{
    ngx_uint_t                    i, n;
    ngx_http_variable_t          *v;
    ngx_http_isapi_header_var_t  *iv;
    ngx_http_core_main_conf_t    *cmcf;

    cmcf = ngx_http_cycle_get_module_main_conf(cycle, ngx_http_core_module);
    v = cmcf->variables.elts;

    for (i = 0, n = 0; i < cmcf->variables.nelts; i++) {
        n += (v[i].get_handler == ngx_http_isapi_header_variable);
    }

    if (n == 0) {
        return NGX_OK;
    }

    if (ngx_array_init(&imcf->variables, cycle->pool, n,
                       sizeof(ngx_http_isapi_header_var_t))
        != NGX_OK)
    {
        return NGX_ERROR;
    }

    for (i = 0; i < cmcf->variables.nelts; i++) {
        if (v[i].get_handler != ngx_http_isapi_header_variable) {
            continue;
        }

        iv = ngx_array_push(&imcf->variables);
        if (iv == NULL) {
            return NGX_ERROR;
        }

        ngx_http_isapi_name_variable(&v[i].name, iv);
        v[i].data = (uintptr_t) iv;
    }

    return NGX_OK;
}


/* The variable of that whole name, "isapi_x_country_short", as a read compares it. */
static void
ngx_http_isapi_name_variable(ngx_str_t *name, ngx_http_isapi_header_var_t *iv)
{
    iv->header = name->data + sizeof(NGX_HTTP_ISAPI_VARIABLE_PREFIX) - 1;
    iv->len = name->len - (sizeof(NGX_HTTP_ISAPI_VARIABLE_PREFIX) - 1);
}


/*
 * $isapi_<name>; data is the variable's entry in imcf->variables, or, for a read by
 * name while the request goes on (SSI's echo), the whole name.
 */
static ngx_int_t
ngx_http_isapi_header_variable(ngx_http_request_t *r, ngx_http_variable_value_t *v,
    uintptr_t data)
{
    ngx_http_isapi_ctx_t         *ctx;
    ngx_http_isapi_header_var_t  *iv, *named, by_name;
    ngx_http_isapi_main_conf_t   *imcf;

    imcf = ngx_http_get_module_main_conf(r, ngx_http_isapi_module);

    iv = (ngx_http_isapi_header_var_t *) data;
    named = imcf->variables.elts;

    if (iv < named || iv >= named + imcf->variables.nelts) {
        ngx_http_isapi_name_variable((ngx_str_t *) data, &by_name);
        iv = &by_name;
    }

    if (ngx_http_isapi_values(r, &ctx) != NGX_OK) {
        return NGX_ERROR;
    }

    /* "$isapi_" alone names no header */
    if (ctx == NULL || iv->len == 0) {
        v->not_found = 1;
        return NGX_OK;
    }

    return ngx_http_isapi_written_value(r, ctx, iv->header, iv->len, v);
}
