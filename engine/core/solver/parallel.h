#pragma once
// The one way the solver splits work over the pool.

#include <algorithm>
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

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

// Elementwise loops over the hands of a river-start game (178,365 a side
// with full ranges) are long enough to share: f(begin, end) runs over
// [0, n) cut into fixed chunks of kHandChunk, as pool tasks when `parallel`.
// Only for loops whose entries do not depend on each other, so the split
// never changes a result.
inline constexpr std::size_t kHandChunk = 8192;

template <class F>
void for_each_chunk(std::size_t n, bool parallel, F&& f) {
  const std::size_t chunks = (n + kHandChunk - 1) / kHandChunk;
  if (parallel && chunks > 1) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t c = r.begin(); c != r.end(); ++c) f(c * kHandChunk, std::min(n, (c + 1) * kHandChunk));
    }, tbb::simple_partitioner());
  } else if (n > 0) {
    f(std::size_t{0}, n);
  }
}

}  // namespace plo
