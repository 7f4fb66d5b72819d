// FilterStrings: the filter library's string table, the stand-in for its Windows string
// resources. Constant data; any thread may call.
#pragma once

#include <cstddef>

namespace quovara {

// String 101: the filter's description, "Quovara ISAPI Filter".
inline constexpr unsigned IDS_FILTER = 101;

// Copies string `id` into `buffer` of `size` bytes, cut to fit and always terminated
// (as LoadStringA does); returns the characters copied, 0 for an unknown id.
size_t LoadFilterString(unsigned id, char* buffer, size_t size);

}  // namespace quovara
