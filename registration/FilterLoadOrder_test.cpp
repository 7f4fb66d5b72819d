// Tests of the FilterLoadOrder edits: appending, removing at each position, whole-entry
// matching.
#include "registration/FilterLoadOrder.h"

#include <gtest/gtest.h>

namespace quovara {
namespace {

constexpr const char* kName = "QuovaraFilter.so";

struct AppendCase {
  const char* before;
  const char* after;
};

TEST(FilterLoadOrderTest, AppendPutsTheNameLast) {
  const AppendCase cases[] = {
      {"A,B", "A,B,QuovaraFilter.so"},
      {"A,", "A,QuovaraFilter.so"},
      {"", "QuovaraFilter.so"},  // an empty list gets the name alone, no leading comma
      {"sspifilt", "sspifilt,QuovaraFilter.so"},
  };
  for (const AppendCase& c : cases)
    EXPECT_EQ(FilterLoadOrder::Append(c.before, kName), c.after) << "before: " << c.before;
}

struct RemoveCase {
  const char* before;
  bool found;
  const char* after;
};

TEST(FilterLoadOrderTest, RemoveTakesOneCommaWithTheName) {
  const RemoveCase cases[] = {
      {"A,QuovaraFilter.so,B", true, "A,B"},
      {"QuovaraFilter.so,B", true, "B"},
      {"A,QuovaraFilter.so", true, "A"},
      {"QuovaraFilter.so", true, ""},
      {"A, QuovaraFilter.so ,B", true, "A,B"},
      {"QuovaraFilter.so,A,QuovaraFilter.so", true, "A,QuovaraFilter.so"},  // first only
      {"A,B", false, "A,B"},
      {"", false, ""},
      {"QuovaraFilter_X64.so", false, "QuovaraFilter_X64.so"},
      {"XQuovaraFilter.so,QuovaraFilter.so.old", false, "XQuovaraFilter.so,QuovaraFilter.so.old"},
      {"quovarafilter.so", false, "quovarafilter.so"},  // case-sensitive
  };
  for (const RemoveCase& c : cases) {
    std::string order = c.before;
    EXPECT_EQ(FilterLoadOrder::Remove(order, kName), c.found) << "before: " << c.before;
    EXPECT_EQ(order, c.after) << "before: " << c.before;
    EXPECT_EQ(FilterLoadOrder::Contains(c.before, kName), c.found) << "before: " << c.before;
  }
}

}  // namespace
}  // namespace quovara
