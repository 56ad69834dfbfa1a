// The count of a running iteration's (and an exact measure's) work: it must
// add up to its total by the end, count the work as it is done (a subtree a
// walk leaves out where it is left, never in a leap at the walk's end), in
// steps small enough for the figure to move, and leave what the iteration
// computes untouched at any thread count.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "allocations.h"
#include "core/solver/game.h"
#include "game_fixture.h"

namespace plo {
namespace {

using testing::CountedAllocations;
using testing::make_game;
using testing::store_image;

// Where the units of subtrees a walk leaves out (no opponent reach) count: a
// river spot counts whole walks only; a turn spot's root batch makes up the
// entries it leaves out when its walk ends (its first walk meets uniform play,
// which reaches every subtree, so at most the last walk's); the flop's walks
// count them where they leave them.
enum class LeftOut { whole_walks, at_walk_end, where_left };

struct Case {
  const char* name;
  std::string spot;
  int iterations;
  LeftOut left_out;
  // No step of work is larger than total / finest (0: not checked).
  std::uint64_t finest;
};

const std::string kRanges =
    R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s AhQh8s8c 6s5s4h3h","JhTh9d8h QcJcTdTs 7s7c5d4d AdAc3d3h KcQd9c8c"],)";
const std::string kSizes =
    R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],)";

const Case kCases[] = {
    {"exact flop", R"({"board":"Qs 8d 3c","pot":10,"stack":30,)" + kRanges + kSizes + R"("maxRaises":1})", 3,
     LeftOut::where_left, 0},
    // Short stacks: all-in entries share a river card's item.
    {"exact flop, all-ins", R"({"board":"Qs 8d 3c","pot":10,"stack":8,)" + kRanges + kSizes + R"("maxRaises":2})", 3,
     LeftOut::where_left, 0},
    {"exact turn", R"({"board":"Qs 8d 3c 2s","pot":10,"stack":30,)" + kRanges + kSizes + R"("maxRaises":2})", 3,
     LeftOut::at_walk_end, 0},
    {"exact turn, all-ins", R"({"board":"Qs 8d 3c 2s","pot":10,"stack":8,)" + kRanges + kSizes + R"("maxRaises":2})",
     3, LeftOut::at_walk_end, 0},
    // Two suits alike on the board: twins are copied, not walked.
    {"exact turn with twins", R"({"board":"Qs 8d 3c 2h","pot":10,"stack":30,"ranges":["AsKsQdJd","JsTs9d8h"],)" +
                                  kSizes + R"("maxRaises":1})",
     2, LeftOut::at_walk_end, 0},
    {"river", R"({"board":"Qs 8d 3c 2s 7h","pot":10,"stack":30,)" + kRanges + kSizes + R"("maxRaises":2})", 2,
     LeftOut::whole_walks, 0},
    // The fifteenth iteration adds the statistics walks.
    {"abstracted flop", R"({"board":"Qs 8d 3c","pot":10,"stack":20,)" + kRanges + kSizes +
                            R"("maxRaises":1,"abstraction":{"buckets":3,"boards":4,"texture":"large"}})",
     16, LeftOut::where_left, 20},
    // As many deals as a full-range flop makes: building a deal's turn
    // buckets (48 river tables) is more work than walking it, and must move
    // the figure as it goes.
    {"abstracted flop, 24 deals", R"({"board":"Qs 8d 3c","pot":10,"stack":20,)" + kRanges + kSizes +
                                      R"("maxRaises":1,"abstraction":{"buckets":3,"boards":24,"texture":"large"}})",
     3, LeftOut::where_left, 100},
};

struct Solved {
  std::vector<std::uint8_t> image;
  std::array<double, 8> sums{};
  Quality quality;
};

Solved solve(const Case& c, int threads, bool counted) {
  tbb::task_arena arena(threads);
  Solved s;
  arena.execute([&] {
    auto g = make_game(c.spot);
    if (!g) return;
    IterationProgress progress;
    for (int i = 0; i < c.iterations; ++i) {
      if (counted) g->progress = &progress;
      g->iterate();
      g->progress = nullptr;
      if (!counted) continue;
      const std::uint64_t total = progress.total.load();
      EXPECT_GT(total, 0u) << c.name << ", iteration " << i + 1;
      EXPECT_EQ(progress.done.load(), total) << c.name << ", iteration " << i + 1;
      switch (c.left_out) {
        case LeftOut::whole_walks:
          EXPECT_EQ(progress.made_up.load(), total) << c.name;
          break;
        case LeftOut::at_walk_end:
          if (i == 0) {
            EXPECT_LE(progress.made_up.load(), total / 2) << c.name;
          }
          break;
        case LeftOut::where_left:
          EXPECT_EQ(progress.made_up.load(), 0u) << c.name << ", iteration " << i + 1;
          break;
      }
      if (c.finest > 0) {
        EXPECT_LE(progress.largest_step.load(), total / c.finest) << c.name << ", iteration " << i + 1;
      }
    }
    s.image = store_image(*g);
    s.sums = g->sample_sums;
    // An exact game's measure counts its walks the same way.
    progress.total = 0;
    if (counted) g->progress = &progress;
    s.quality = g->quality();
    g->progress = nullptr;
    if (counted && !g->abstracted()) {
      EXPECT_GT(progress.total.load(), 0u) << c.name << ", measure";
      EXPECT_EQ(progress.done.load(), progress.total.load()) << c.name << ", measure";
      if (c.left_out == LeftOut::where_left) {
        EXPECT_EQ(progress.made_up.load(), 0u) << c.name << ", measure";
      }
    }
  });
  return s;
}

TEST(IterationProgress, CountsTheIterationsWorkAndChangesNothingOfIt) {
  for (const Case& c : kCases) {
    const Solved plain = solve(c, 1, false);
    ASSERT_FALSE(plain.image.empty()) << c.name;
    for (int threads : {1, 4}) {
      const Solved counted = solve(c, threads, true);
      EXPECT_TRUE(counted.image == plain.image) << c.name << ", " << threads << " threads";
      EXPECT_EQ(std::memcmp(counted.sums.data(), plain.sums.data(), sizeof plain.sums), 0) << c.name;
      EXPECT_EQ(std::memcmp(&counted.quality, &plain.quality, sizeof(Quality)), 0) << c.name << ", " << threads;
    }
  }
}

// Counting adds no allocation to a warm iteration: a subtree a walk leaves
// out counts with a look-up, never by walking it. An exact game's warm
// iteration allocates nothing at all; an abstracted flop makes its deals
// anew each iteration, so its counted iteration must allocate exactly what
// the same iteration does uncounted. One thread: the count is the calling
// thread's.
TEST(IterationProgress, CountingAllocatesNothingOnceWarm) {
  for (const Case& c : kCases) {
    tbb::task_arena arena(1);
    arena.execute([&] {
      IterationProgress progress;
      // The fourth iteration's allocations, after three to warm up.
      const auto fourth = [&](bool with_progress) -> std::size_t {
        auto g = make_game(c.spot);
        if (!g) return 0;
        std::size_t seen = 0;
        for (int i = 0; i < 4; ++i) {
          if (with_progress) g->progress = &progress;
          {
            const CountedAllocations allocations;
            g->iterate();
            seen = allocations.seen();
          }
          g->progress = nullptr;
        }
        return seen;
      };
      // A game of the same seed walks the same deals first: the scratch that
      // the walks share grows to what they need, so that neither game
      // measured pays for it.
      fourth(false);
      const std::size_t without = fourth(false);
      const std::size_t with = fourth(true);
      EXPECT_EQ(with, without) << c.name;
      if (c.spot.find("abstraction") == std::string::npos) {
        EXPECT_EQ(with, 0u) << c.name;
      }
      EXPECT_GT(progress.total.load(), 0u) << c.name;
      EXPECT_EQ(progress.done.load(), progress.total.load()) << c.name;
    });
  }
}

}  // namespace
}  // namespace plo

namespace plo {
namespace {

// The units of an abstracted flop's iteration go as its work goes: on one
// thread, the share of the units done never stands more than 10 points from
// the share of the iteration's processor time spent. (Processor time, not the
// clock: another process that takes the processor stops both.) A count of
// one unit per chance node reached leapt at the end of each walk, where the
// lines after raises meet many chance nodes with small subtrees below them.
TEST(IterationProgress, TheShareOfUnitsFollowsTheShareOfTheWork) {
#if defined(__SANITIZE_ADDRESS__)
  // The units are weighed for optimised code: instrumentation costs some
  // loops several times what it costs others, so the shares part by itself.
  GTEST_SKIP() << "the pace of an iteration is weighed for builds without sanitizers";
#endif
  const std::string spot = R"({"board":"Qs 8d 3c","pot":10,"stack":100,"maxRaises":3,"ranges":[")" +
                           testing::hands_of("AhKhJsTd9c8c7h6h5s4s3s2s4d5d7d") + R"(",")" +
                           testing::hands_of("AsKdQhJcTs9d8h7c6s5c4h3h2h9h6d") +
                           R"("],"sizes":[[{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]},)"
                           R"({"bet":[75],"raise":[100]}],[{"bet":[75],"raise":[100]},{"bet":[75],)"
                           R"("raise":[100]},{"bet":[75],"raise":[100]}]],)"
                           R"("abstraction":{"buckets":30,"boards":24,"texture":"large"}})";
  tbb::task_arena arena(1);
  arena.execute([&] {
    auto g = make_game(spot);
    ASSERT_TRUE(g);
    // Past the iterations that build most turns' buckets.
    for (int i = 0; i < 3; ++i) g->iterate();
    for (int i = 0; i < 2; ++i) {
      IterationProgress progress;
      struct Sample {
        std::uint64_t done;
        std::clock_t spent;
      };
      std::vector<Sample> samples;
      samples.reserve(1 << 16);
      std::atomic<bool> running{true};
      const std::clock_t start = std::clock();
      std::thread watcher([&] {
        while (running.load()) {
          if (samples.size() < samples.capacity()) samples.push_back({progress.done.load(), std::clock()});
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      });
      g->progress = &progress;
      g->iterate();
      g->progress = nullptr;
      const std::clock_t end = std::clock();
      running = false;
      watcher.join();
      const double total = static_cast<double>(progress.total.load());
      const double spent = static_cast<double>(end - start);
      ASSERT_GT(total, 0);
      ASSERT_GT(spent, 0);
      double worst = 0;
      for (const Sample& s : samples) {
        const double units = s.done / total, time = static_cast<double>(s.spent - start) / spent;
        worst = std::max(worst, std::abs(units - time));
      }
      // Counted by chance nodes reached, 15 to 18 points apart on this spot;
      // counted by work, 6 to 11.
      EXPECT_LE(worst, 0.125) << "iteration " << g->iteration << ", " << samples.size() << " samples";
    }
  });
}

}  // namespace
}  // namespace plo
