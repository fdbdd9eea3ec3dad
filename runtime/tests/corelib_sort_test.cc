// The module-safe sort: ordering, stability, and hostile comparisons.
#include "runtime/corelib_sort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rt {
namespace {

// Checks SortedCopy on a thousand pairs with many equal keys, then on an empty vector, a
// comparison that answers at random and one that throws. The last two runs share one vector of
// distinct ints.
TEST(CorelibSortTest, SortsStablyAndSurvivesHostileComparisons) {
  std::vector<std::pair<int, int>> items;
  // As 7919 % 31 is 14, the keys run through 0 to 30 and recur every 31 items. Items 0 and 31 both
  // get key 0, and the second field keeps the input position that shows stability.
  for (int i = 0; i < 1000; ++i) items.emplace_back((i * 7919) % 31, i);
  auto sorted = SortedCopy(items, [](const auto& a, const auto& b) { return a.first < b.first; });
  ASSERT_EQ(sorted.size(), items.size());
  for (size_t i = 1; i < sorted.size(); ++i) {
    ASSERT_LE(sorted[i - 1].first, sorted[i].first);
    if (sorted[i - 1].first == sorted[i].first) {
      ASSERT_LT(sorted[i - 1].second, sorted[i].second);
    }
  }
  EXPECT_TRUE(SortedCopy(std::vector<int>{}, std::less<int>()).empty());

  // A comparison that answers at random still yields a permutation of the input.
  std::srand(7);
  std::vector<int> values(513);
  for (int i = 0; i < 513; ++i) values[i] = i;
  auto shuffled = SortedCopy(values, [](int, int) { return std::rand() % 2 == 0; });
  // Sorting the result with a sound order brings any lost or doubled element to light.
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, values);

  int calls = 0;
  EXPECT_THROW(SortedCopy(values,
                          [&](int a, int b) {
                            if (++calls == 100) throw std::runtime_error("comparer");
                            return a < b;
                          }),
               std::runtime_error);
  EXPECT_EQ(values[0], 0);
}

}  // namespace
}  // namespace rt
