// FilterLoadOrder: edits of the IIS 6 metabase's FilterLoadOrder text, the names of the
// site-wide filters separated by commas, in load order.
//
// A name is matched as a whole entry (blanks around an entry ignored, case-sensitive), so
// another filter whose name merely contains ours, such as "QuovaraFilter.so.old", is never
// taken for ours or cut apart. Pure functions; any thread may call.
#pragma once

#include <string>

namespace quovara {

class FilterLoadOrder {
 public:
  // True when an entry of `order` is `name`.
  static bool Contains(const std::string& order, const std::string& name);

  // `order` with `name` appended as its last entry: after a "," unless `order` is empty
  // or already ends in one. Does not check whether the name is there already.
  static std::string Append(const std::string& order, const std::string& name);

  // `order` without the first entry that is `name`, together with one comma next to it:
  // the one before it, or the one after it when it is the first entry. False, with
  // `order` unchanged, when no entry is `name`.
  static bool Remove(std::string& order, const std::string& name);
};

}  // namespace quovara
