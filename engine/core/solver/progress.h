#pragma once
// How far a running iteration (or an exact game's measure) is, counted by the
// pool threads as they go and read by another thread that reports it.

#include <atomic>
#include <cstdint>

namespace plo {

struct IterationProgress {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
  // Of `done`, the units of subtrees the walks did not reach and did not
  // count where they left them, made up as each walk ended.
  std::atomic<std::uint64_t> made_up{0};
  // Units of subtrees an abstracted flop's walks left out (no opponent
  // reach), taken off `total` where they were left.
  std::atomic<std::uint64_t> left_out{0};
  // The most work added to `done` at once since the count began (a subtree a
  // walk leaves out holds none and is not a step): how long the figure a
  // reader shows can stand still.
  std::atomic<std::uint64_t> largest_step{0};

  void add(std::uint64_t units) {
    done.fetch_add(units, std::memory_order_relaxed);
    std::uint64_t seen = largest_step.load(std::memory_order_relaxed);
    while (units > seen && !largest_step.compare_exchange_weak(seen, units, std::memory_order_relaxed)) {
    }
  }
};

}  // namespace plo
