#pragma once
// The one way the solver splits work over the pool.

#include <cstddef>

#include <tbb/parallel_for.h>

namespace plo {

// Runs f(i) for i in [0, n): as pool tasks when `parallel`, else in order.
// Each index writes only its own results, which the caller combines in index
// order, so the split never changes a result.
template <class F>
void for_each_index(std::size_t n, bool parallel, F&& f) {
  if (parallel && n > 1) {
    tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) { f(i); });
  } else {
    for (std::size_t i = 0; i < n; ++i) f(i);
  }
}

}  // namespace plo
