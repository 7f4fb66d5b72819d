// AppHostSample: the sample applicationHost.config of this folder (applicationHost.config,
// as Windows writes one: a UTF-8 byte order mark, CR LF line ends, a site's own list) and
// what the reader must find in it: each list element with its line and its own bytes at
// the offsets reported, and the filters that stay registered. AppHostReader_test holds the
// Linux build to it, and AppHostReaderSuite.exe the Windows build under Wine, so the one
// reader gives the same offsets on both. Test code only; pure functions, any thread.
#pragma once

#include <string>

namespace quovara::testing {

// How the elements that the reader reports in `text` differ from the sample's table, or
// "" when they agree.
std::string SampleElementDifference(const std::string& text);

// How the filters that the reader lists in `text` differ from the sample's, or "" when
// they agree.
std::string SampleFilterDifference(const std::string& text);

}  // namespace quovara::testing
