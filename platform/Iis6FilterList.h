/* Iis6FilterList: the filters registered in this platform's IIS 6 metabase store, in load
 * order, for the web server host that loads them (the nginx module, written in C).
 *
 * A filter is listed when its name stands in the container's FilterLoadOrder (entries
 * separated by commas, blanks around them ignored, each name once) and the store holds an
 * IIsFilter child of that name (without case) with a text FilterPath. Plain C with no
 * state; any thread may call. The C++ side that writes the store is Metabase.
 */
#ifndef QUOVARA_PLATFORM_IIS6FILTERLIST_H
#define QUOVARA_PLATFORM_IIS6FILTERLIST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called once per filter in load order; a non-zero return stops the listing. */
typedef int (*quovara_iis6_filter_fn)(const char* name, const char* path, void* ctx);

/* Lists the filters of the store at store_path, or of this machine's store
 * ($QUOVARA_ROOT/etc/quovara/system/inetsrv/MetaBase.txt) when store_path is NULL.
 * Returns the number of filters passed to fn, or -1 when the store is missing,
 * unreadable or malformed (a machine without IIS 6 has no store). */
int quovara_iis6_list_filters(const char* store_path, quovara_iis6_filter_fn fn, void* ctx);

/* Writes this machine's store path into buf (size bytes); returns its length, or -1 when
 * it does not fit. */
int quovara_iis6_store_path(char* buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
