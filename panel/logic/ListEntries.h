// ListEntries: the steps on the configuration's parallel lists of keys and values (the
// Domain, MimeType and Country lists) that the list pages share. Stateless; any thread.
#pragma once

#include <string>
#include <vector>

namespace quovara {

// Removes entry `row` of the parallel lists `keys` and `values`, as far as each has it.
inline void EraseEntry(std::vector<std::string>& keys, std::vector<std::string>& values, int row) {
  const size_t i = static_cast<size_t>(row);
  if (row < 0) return;
  if (i < keys.size()) keys.erase(keys.begin() + row);
  if (i < values.size()) values.erase(values.begin() + row);
}

// True when `index` names an entry that both `keys` and `values` have.
inline bool HasEntry(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                     int index) {
  const size_t i = static_cast<size_t>(index);
  return index >= 0 && i < keys.size() && i < values.size();
}

}  // namespace quovara
