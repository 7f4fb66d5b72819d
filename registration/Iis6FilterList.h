/* Iis6FilterList: the filters registered in this platform's IIS 6 metabase store, in load
 * order, for the web server host that loads them (the nginx module, written in C) and for
 * the editor's question whether the web server would load a filter.
 *
 * A filter is listed when its name stands in the container's FilterLoadOrder (a text;
 * entries separated by commas, spaces around them ignored, each name once, without case)
 * and the store's first child of that name (without case) is of class IIsFilter (without
 * case) with a text FilterPath. A property given twice counts with its last value, as
 * the editor reads it. The store is read by MetabaseReader, so a store the editor
 * refuses lists nothing here either, with the same reason.
 *
 * Plain C with no state; any thread may call.
 */
#ifndef QUOVARA_REGISTRATION_IIS6FILTERLIST_H
#define QUOVARA_REGISTRATION_IIS6FILTERLIST_H

#include <stddef.h>

#include "registration/MetabaseReader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called once per filter in load order; a non-zero return stops the listing. */
typedef int (*quovara_iis6_filter_fn)(const char* name, const char* path, void* ctx);

/* Lists the filters of the store at store_path, or of this machine's store
 * ($QUOVARA_ROOT/etc/quovara/system/inetsrv/MetaBase.txt) when store_path is NULL.
 * Returns the number of filters passed to fn, or -1 when the store is missing,
 * unreadable or malformed; result (may be NULL) says why (a machine without IIS 6 has
 * no store: QUOVARA_METABASE_UNREADABLE with error_number ENOENT). */
int quovara_iis6_list_filters(const char* store_path, quovara_iis6_filter_fn fn, void* ctx,
                              quovara_metabase_result* result);

/* The same for a store text[0..len) in memory. */
int quovara_iis6_list_text(const char* text, size_t len, quovara_iis6_filter_fn fn, void* ctx,
                           quovara_metabase_result* result);

/* Writes this machine's store path into buf (size bytes); returns its length, or -1 when
 * it does not fit. */
int quovara_iis6_store_path(char* buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
