// Writes the fuzz targets' seed files when QUORVANTA_FUZZ_SEEDS names the
// corpus folder (engine/preflop/saved/fuzz/corpus); skipped otherwise.
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fake_solve.h"
#include "preflop/saved/multi_file.h"
#include "preflop/saved/sampled_file.h"
#include "preflop/saved/three_way.h"
#include "preflop/threeway/config.h"

namespace plo::preflop::saved {
namespace {

// A failed assertion ends the test at that point, so seeds put before it stay in the corpus and
// the later ones are not written.
TEST(Seeds, WriteFuzzSeeds) {
  const char* root = std::getenv("QUORVANTA_FUZZ_SEEDS");
  if (!root) GTEST_SKIP() << "set QUORVANTA_FUZZ_SEEDS to write the seed files";
  namespace fs = std::filesystem;
  auto put = [](const fs::path& p, const std::string& bytes) { testing::put_bytes(p.string(), bytes); };
  // The three-way file target (engine/host/fuzz/corpus/threeway_file_fuzz):
  // small solves with the two marks the next iteration compares, one of
  // them with a lock, and the first bytes of one.
  if (const char* three = std::getenv("QUORVANTA_THREE_WAY_SEEDS")) {
    // This part needs QUORVANTA_THREE_WAY_SEEDS as well as the first variable, because the skip
    // above has already returned when the first is unset.
    testing::Scratch scratch;
    for (const bool locked : {false, true}) {
      const char* spot =
          R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,)"
          R"("ranges":["AhAd7s6s,KhKd2c2s","KcQsJdTh","9h8h7c5c"],"grades":{"turn":2,"river":2},"batches":2,"walks":8})";
      std::unique_ptr<threeway::ThreeWaySolver> s =
          threeway::ThreeWaySolver::create(threeway::read_three_way_config(spot).value()).value();
      // One slot keeps TBB worker threads out of the iterations, so the way work is split between
      // threads cannot vary the solve that becomes a seed.
      tbb::task_arena one(1);
      one.execute([&] {
        for (int i = 0; i < 7; ++i) s->iterate();
      });
      if (locked) {
        threeway::Lock lock;
        lock.node = s->flop_decisions.front();
        const std::uint64_t classes = s->hands[s->steps[lock.node].seat].class_count();
        // The rows lie one after another, one per class with a cell per action. Setting cell c *
        // actions gives each class weight 1 on its first action and 0 on the rest: with three
        // actions these are cells 0, 3, 6 and so on.
        lock.rows.assign(classes * s->steps[lock.node].actions, 0.0f);
        for (std::uint64_t c = 0; c < classes; ++c) lock.rows[c * s->steps[lock.node].actions] = 1.0f;
        // The lock goes on after the seven iterations and just before the save, so the file holds
        // a lock on a solve that ran without one.
        ASSERT_TRUE(s->restore_locks({lock}).ok());
      }
      const std::string file = scratch.path("three.qv3w");
      ASSERT_TRUE(save_three_way_after(*s, 1.0, "null", file, {}).ok());
      const std::string bytes = testing::file_bytes(file);
      put(fs::path(three) / (locked ? "locked.qv3w" : "small.qv3w"), bytes);
      // The cut is taken from the unlocked solve; substr stops at the end of a shorter file, so
      // this seed has at most 1500 bytes.
      if (!locked) put(fs::path(three) / "head.qv3w", bytes.substr(0, 1500));
    }
  }
  auto folder = [&](const std::string& name) {
    const fs::path p = fs::path(root) / ("saved_" + name + "_fuzz");
    // Calling this again for the same name is harmless, since create_directories accepts a folder
    // that is already there; the shape and warm seeds rely on that.
    fs::create_directories(p);
    return p;
  };
  testing::Scratch dir;
  const std::string hu = dir.path("hu.qvpf"), mp = dir.path("mp.qvpf");
  testing::FakeHeadsUp heads_up(testing::heads_up_config(Precision::half_regrets, 64));
  // The flags turn on marks, settling and ready action values. The slice for the marks target
  // further down has a fixed length, so it depends on what this call fills in.
  heads_up.fill(1, true, true, true);
  ASSERT_TRUE(save(heads_up.parts(), 1.5, hu, testing::tiny_book).ok());
  testing::FakeMulti multi(testing::multi_config(Precision::compact, 64));
  multi.fill(2, true, false, true);
  ASSERT_TRUE(save_multi(multi.parts(), 2.5, mp, testing::tiny_book).ok());
  const std::string hub = testing::file_bytes(hu), mpb = testing::file_bytes(mp);
  // The loading targets open into real solvers: small real solves, with the
  // two marks that the next iteration compares.
  {
    SampledConfig c;
    c.tree.stack = 100;
    c.tree.big_blind = 100;
    c.tree.small_blind = 50;
    c.postflop.enabled = false;
    c.boards = 2;
    c.deals = 4;
    std::unique_ptr<SampledSolver> s = SampledSolver::make(c).value();
    tbb::task_arena one(1);
    one.execute([&] {
      for (int i = 0; i < 7; ++i) s->iterate();
    });
    ASSERT_TRUE(save_sampled(*s, 1.5, dir.path("real.qvpf")).ok());
    put(folder("load") / "push_fold", testing::file_bytes(dir.path("real.qvpf")));
  }
  {
    multi::MultiConfig c;
    c.players = 4;
    c.tree.stack = 100;
    c.tree.big_blind = 100;
    c.tree.small_blind = 50;
    c.postflop.enabled = false;
    c.boards = 2;
    c.deals = 4;
    // Compact tables are refused for heads-up solves, so the four-player solve is the one that can
    // bring them to a loading target.
    c.precision = Precision::compact;
    std::unique_ptr<multi::MultiSolver> s = multi::MultiSolver::make(c).value();
    tbb::task_arena one(1);
    one.execute([&] {
      for (int i = 0; i < 7; ++i) s->iterate();
    });
    // This overwrites the real.qvpf of the block above, whose bytes are already in the corpus by
    // now.
    ASSERT_TRUE(save_multi_solver(*s, 2.5, dir.path("real.qvpf")).ok());
    put(folder("load_multi") / "push_fold", testing::file_bytes(dir.path("real.qvpf")));
  }
  std::uint32_t h = 0;
  // The header's length is a four-byte number after the eight bytes of magic, and its text starts
  // at byte 12. With h = 500 the header seed is bytes 0 to 511 and the shape seed is bytes 12 to
  // 511, the text alone.
  std::memcpy(&h, hub.data() + 8, 4);
  put(folder("header") / "heads_up", hub.substr(0, 12 + h));
  put(folder("shape") / "heads_up", hub.substr(12, h));
  std::uint32_t m = 0;
  std::memcpy(&m, mpb.data() + 8, 4);
  put(folder("multi_header") / "multi", mpb.substr(0, 12 + m));
  put(folder("shape") / "multi", mpb.substr(12, m));
  // Marks of the heads-up file: from just after its header up to its tables.
  put(folder("marks") / "three", hub.substr(12 + h, 4 + 8 + 12 + 4 + 4 + 4 + 8 + 4 + 12));
  // Counts (7 pairs, 25 codes), then pairs and codes.
  put(folder("values") / "both", std::string("\x07\x19", 2) + std::string(7 * 8 + 25 * 2, '\x11'));
  // Saved "half", fresh compact, 100 entries, split 40, effort 900, bound 64, then the table.
  put(folder("warm") / "half",
      std::string("\x02\x03\x64\x00\x28\x00\x84\x03\x00\x00\x40\x00", 12) + std::string(200, '\x3f'));
  // Read like the seed above: saved as 3, which is compact there, 100 entries, split 40, effort
  // 16, bound 64. The 40 entries before the split take two bytes each (80) and the other 60 take
  // one byte each, followed by a four-byte 3. The explicit lengths are needed because a string
  // built from a plain literal would end at its first zero byte.
  put(folder("warm") / "compact",
      std::string("\x03\x00\x64\x00\x28\x00\x10\x00\x00\x00\x40\x00", 12) + std::string(80, '\x3f') +
          std::string(60, '\x91') + std::string("\x03\x00\x00\x00", 4));
}

}  // namespace
}  // namespace plo::preflop::saved
