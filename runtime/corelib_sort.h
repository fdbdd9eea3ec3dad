// The sort behind List`1.Sort and Array.Sort. The comparison is the module's code, so it may be
// inconsistent, throw, or change the collection being sorted: the sort runs on a copy, never
// reads out of bounds whatever the comparison answers, and leaves the input untouched when the
// comparison throws. It is stable, which the platform's sort does not promise either way.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace rt {

// Returns items sorted by less(a, b) (a < b when true).
template <typename T, typename Less>
std::vector<T> SortedCopy(const std::vector<T>& items, Less less) {
  std::vector<T> a = items;
  std::vector<T> b(a.size());
  // Bottom-up merge sort: each pass merges runs of width into runs of 2 * width.
  for (size_t width = 1; width < a.size(); width *= 2) {
    for (size_t lo = 0; lo < a.size(); lo += 2 * width) {
      const size_t mid = std::min(lo + width, a.size());
      const size_t hi = std::min(lo + 2 * width, a.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) b[k++] = less(a[j], a[i]) ? a[j++] : a[i++];
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
    }
    std::swap(a, b);
  }
  return a;
}

}  // namespace rt
