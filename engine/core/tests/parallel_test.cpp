// The ordered ring: adds come in unit order, each after all of its unit's
// pieces, and a slot is never taken by the next unit before its add, under
// uneven piece times at several thread counts.

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/solver/parallel.h"

namespace plo {
namespace {

struct Case {
  std::size_t units, items, ring;
  int threads;
};

TEST(OrderedRing, AddsInUnitOrderAfterTheUnitAndBeforeItsSlotIsReused) {
  const Case cases[] = {
      {48, 5, 16, 8},  // a turn batch's river cards at 8 threads
      {48, 1, 6, 3},   // one piece per unit (abstracted rivers)
      {10, 3, 16, 8},  // fewer units than slots
      {30, 4, 2, 4},   // a small ring: most units wait for a slot
      {20, 0, 4, 4},   // units without pieces are still added, in order
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 5; ++round) {
      std::mt19937 rng(static_cast<unsigned>(round * 131 + c.units));
      std::vector<int> delay_us(c.units * c.items);
      for (int& d : delay_us) d = static_cast<int>(rng() % 300);
      // Per slot: the unit whose results it holds (written by pieces, read by adds).
      std::vector<std::atomic<int>> slot_unit(c.ring);
      for (auto& s : slot_unit) s.store(-1);
      std::vector<std::atomic<int>> finished(c.units);
      for (auto& f : finished) f.store(0);
      std::vector<std::size_t> added;
      std::atomic<std::size_t> added_count{0};
      std::atomic<int> adding{0};
      std::atomic<bool> fault{false};
      const auto run = [&](std::size_t k, std::size_t j) {
        // The slot must be free or already this unit's: the unit before it
        // in the slot has been added.
        int holder = slot_unit[k % c.ring].load();
        if (holder != -1 && holder != static_cast<int>(k) &&
            (holder + static_cast<int>(c.ring) != static_cast<int>(k) ||
             added_count.load() <= static_cast<std::size_t>(holder)))
          fault = true;
        slot_unit[k % c.ring].store(static_cast<int>(k));
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us[k * c.items + j]));
        finished[k].fetch_add(1);
      };
      const auto add = [&](std::size_t k) {
        if (adding.fetch_add(1) != 0) fault = true;  // two adds at once
        if (finished[k].load() != static_cast<int>(c.items)) fault = true;
        if (c.items > 0 && slot_unit[k % c.ring].load() != static_cast<int>(k)) fault = true;
        added.push_back(k);
        added_count.store(added.size());
        adding.fetch_sub(1);
      };
      tbb::task_arena arena(c.threads);
      arena.execute([&] { ordered_ring(c.units, c.items, c.ring, true, run, add); });
      EXPECT_FALSE(fault.load()) << c.units << " units, ring " << c.ring << ", round " << round;
      ASSERT_EQ(added.size(), c.units);
      for (std::size_t k = 0; k < c.units; ++k) EXPECT_EQ(added[k], k);
    }
  }
}

}  // namespace
}  // namespace plo
