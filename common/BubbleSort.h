#pragma once

// The engine's in-place sort of a range by a predicate that says whether two
// neighbours may stay as they are. Stable for pairs the predicate accepts;
// a pair it refuses both ways (equal keys under a strict order) is exchanged
// whenever a pass meets it. Quadratic: meant for short display lists.

#include <iterator>
#include <utility>

namespace Common {

template <typename Iterator, typename Predicate>
void BubbleSort(Iterator first, Iterator last, Predicate inOrder) {
  auto n = std::distance(first, last);
  while (n > 1) {
    Iterator earlier = first;
    Iterator later = std::next(first);
    for (decltype(n) i = 1; i < n; ++i, ++earlier, ++later) {
      if (!inOrder(*earlier, *later)) {
        using std::swap;
        swap(*earlier, *later);
      }
    }
    --n;
  }
}

}  // namespace Common
