// FilterStrings: the string table of the filter library.
#include "filter/FilterStrings.h"

#include <algorithm>
#include <cstring>

namespace quovara {

namespace {

struct StringEntry {
  unsigned id;
  const char* text;
};

constexpr StringEntry kStrings[] = {
    {IDS_FILTER, "Quovara ISAPI Filter"},
};

}  // namespace

size_t LoadFilterString(unsigned id, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  // Terminated before the search, so an unknown id leaves an empty string.
  buffer[0] = '\0';
  for (const StringEntry& entry : kStrings) {
    if (entry.id != id) continue;
    // One byte is kept for the terminator: with size 8 the 20 characters are cut to "Quovara" and
    // 7 is returned.
    const size_t length = std::min(std::strlen(entry.text), size - 1);
    std::memcpy(buffer, entry.text, length);
    buffer[length] = '\0';
    return length;
  }
  return 0;
}

}  // namespace quovara
