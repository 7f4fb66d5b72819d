/*
 * FilterReport: what an ISAPI filter library on Linux tells its host of its start-up,
 * through one export beside the two ISAPI entry points.
 *
 * After GetFilterVersion a host may look the library up for GetFilterReport and call it
 * once with a callback: the filter calls it back, before GetFilterReport returns, once
 * for each file it read at start-up (FILTER_REPORT_FILE: the path it opened or tried to,
 * so that a host may watch it for changes and load the filter again) and once for each
 * start-up problem it met (FILTER_REPORT_PROBLEM: one sentence, which says what failed
 * and why). The texts live only during the callback. A library without the export reports
 * nothing; the Windows DLLs have only the two ISAPI exports.
 *
 * A host that loads a filter only to see whether it would start (a configuration test)
 * sets FILTER_REPORT_PROBE_ENV to "1" in the environment first: the filter then starts as
 * ever but writes none of the start and stop lines of its own log.
 *
 * C, shared by the filter library and the hosts; the callback runs on the thread that
 * called GetFilterReport.
 */
#ifndef QUOVARA_PLATFORM_FILTER_REPORT_H
#define QUOVARA_PLATFORM_FILTER_REPORT_H

#include "platform/httpfilt.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FILTER_REPORT_EXPORT "GetFilterReport"
#define FILTER_REPORT_PROBE_ENV "QUOVARA_FILTER_PROBE"

#define FILTER_REPORT_FILE 1
#define FILTER_REPORT_PROBLEM 2

typedef void(WINAPI* PFN_FILTERREPORTENTRY)(void* context, DWORD kind, const char* text);
typedef void(WINAPI* PFN_GETFILTERREPORT)(PFN_FILTERREPORTENTRY entry, void* context);

#ifdef __cplusplus
}
#endif

#endif /* QUOVARA_PLATFORM_FILTER_REPORT_H */
