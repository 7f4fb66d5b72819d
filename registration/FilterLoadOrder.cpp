// FilterLoadOrder: whole-entry matching over the comma-separated list.
#include "registration/FilterLoadOrder.h"

namespace quovara {
namespace {

// Finds the first entry equal to `name`: sets [begin, end) to the entry's own text,
// blanks included, and returns true.
bool FindEntry(const std::string& order, const std::string& name, size_t& begin, size_t& end) {
  size_t start = 0;
  while (start <= order.size()) {
    size_t stop = order.find(',', start);
    if (stop == std::string::npos) stop = order.size();
    size_t first = start, last = stop;
    while (first < last && order[first] == ' ') ++first;
    while (last > first && order[last - 1] == ' ') --last;
    if (order.compare(first, last - first, name) == 0 && last - first == name.size()) {
      begin = start;
      end = stop;
      return true;
    }
    start = stop + 1;
  }
  return false;
}

}  // namespace

bool FilterLoadOrder::Contains(const std::string& order, const std::string& name) {
  size_t begin = 0, end = 0;
  return !name.empty() && FindEntry(order, name, begin, end);
}

std::string FilterLoadOrder::Append(const std::string& order, const std::string& name) {
  if (order.empty() || order.back() == ',') return order + name;
  return order + "," + name;
}

bool FilterLoadOrder::Remove(std::string& order, const std::string& name) {
  size_t begin = 0, end = 0;
  if (name.empty() || !FindEntry(order, name, begin, end)) return false;
  if (begin > 0)
    order.erase(begin - 1, end - begin + 1);  // with the comma before it
  else
    order.erase(0, end < order.size() ? end + 1 : end);  // with the comma after it
  return true;
}

}  // namespace quovara
