#pragma once
// The one way the solver splits work over the pool.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <type_traits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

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

// Units 0..count-1 (river cards, say), each of `items` independent pieces of
// work whose results go to the unit's slot, unit k using slot k % ring:
// run(k, j) for every piece, then add(k) once unit k and every unit before
// it are done, in unit order, never two adds at once. When `parallel`, the
// pieces are pool tasks and unit k + ring starts as soon as unit k is added
// (it takes over k's slot), so no thread waits for a whole group of units,
// and the adds, in unit order, give the same sums at any thread count.
// Otherwise unit by unit in order.
inline constexpr std::size_t kMostRingUnits = 64;

template <class Run, class Add>
class OrderedRing {
 public:
  OrderedRing(std::size_t count, std::size_t items, std::size_t ring, Run& run, Add& add)
      : count_(count), items_(items), ring_(ring), run_(run), add_(add) {
    if (count > kMostRingUnits) throw std::length_error("too many units for the ring");
    for (std::size_t k = 0; k < count; ++k) {
      remaining_[k].store(items);
      done_[k].store(items == 0);
    }
  }
  void go() {
    for (std::size_t k = 0; k < std::min(ring_, count_); ++k) start(k);
    if (items_ == 0) add_done();
    group_.wait();
  }

 private:
  void start(std::size_t k) {
    for (std::size_t j = 0; j < items_; ++j) group_.run([this, k, j] { piece(k, j); });
  }
  void piece(std::size_t k, std::size_t j) {
    run_(k, j);
    if (remaining_[k].fetch_sub(1) != 1) return;
    done_[k].store(true);
    add_done();
  }
  // Whichever thread holds `adding_` adds every done unit in order. A thread
  // that finds it held leaves: the holder looks again after letting go, so
  // no done unit is left behind.
  void add_done() {
    for (;;) {
      if (adding_.exchange(true)) return;
      std::size_t n = next_add_.load();
      for (; n < count_ && done_[n].load(); ++n) {
        add_(n);
        next_add_.store(n + 1);
        if (n + ring_ < count_) start(n + ring_);
      }
      adding_.store(false);
      if (n >= count_ || !done_[n].load()) return;
    }
  }

  std::size_t count_, items_, ring_;
  Run& run_;
  Add& add_;
  std::array<std::atomic<std::size_t>, kMostRingUnits> remaining_;
  std::array<std::atomic<bool>, kMostRingUnits> done_;
  std::atomic<bool> adding_{false};
  std::atomic<std::size_t> next_add_{0};
  tbb::task_group group_;
};

template <class Run, class Add>
void ordered_ring(std::size_t count, std::size_t items, std::size_t ring, bool parallel, Run&& run, Add&& add) {
  if (!parallel || ring <= 1) {
    for (std::size_t k = 0; k < count; ++k) {
      for (std::size_t j = 0; j < items; ++j) run(k, j);
      add(k);
    }
    return;
  }
  OrderedRing<std::remove_reference_t<Run>, std::remove_reference_t<Add>>(count, items, ring, run, add).go();
}

}  // namespace plo
