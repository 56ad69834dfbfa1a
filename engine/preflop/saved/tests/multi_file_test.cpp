// Saving, opening and warm-starting the real solver for three to six
// players: every piece comes back, the file comes back byte for byte, an
// opened solve goes on where it stopped, and a warm start is the same at any
// thread count.
#include "preflop/saved/multi_file.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <bit>
#include <cmath>
#include <string>

#include "fake_solve.h"
#include "preflop/saved/warm.h"

namespace plo::preflop::saved {
namespace {

using multi::MultiConfig;
using multi::MultiSolver;
using testing::file_bytes;
using testing::Scratch;

SaveOptions fixed() { return SaveOptions{testing::fixed_clock}; }

// Three players, one big blind each and no postflop: the preflop tables alone.
MultiConfig push_fold(Precision p) {
  MultiConfig c;
  c.players = 3;
  c.tree.stack = 100;
  c.tree.big_blind = 100;
  c.tree.small_blind = 10;
  c.postflop.enabled = false;
  c.boards = 2;
  c.deals = 4;
  c.precision = p;
  return c;
}

// Three players, ten big blinds, one raise size and a coarse postflop game,
// so a compact table has both its 16-bit and its 8-bit part.
MultiConfig short_stack(Precision p) {
  MultiConfig c;
  c.players = 3;
  c.tree.stack = 1000;
  c.tree.raises = {100.0};
  c.tree.max_raises = 1;
  c.postflop.grain.kind = Grain::Kind::kCoarse;
  c.postflop.max_raises = 1;
  c.boards = 2;
  c.deals = 4;
  c.precision = p;
  return c;
}

void run(MultiSolver& s, int iterations) {
  tbb::task_arena one(1);
  one.execute([&] {
    for (int i = 0; i < iterations; ++i) s.iterate();
  });
}

std::unique_ptr<MultiSolver> solved(const MultiConfig& c, int iterations) {
  Result<std::unique_ptr<MultiSolver>> made = MultiSolver::make(c);
  EXPECT_TRUE(made) << made.error();
  if (!made) return nullptr;
  std::unique_ptr<MultiSolver> s = std::move(made).value();
  run(*s, iterations);
  return s;
}

// Index of the first cell that differs, or the size when all are equal.
std::uint64_t first_difference(const Shared& a, const Shared& b) {
  if (a.size() != b.size()) return 0;
  for (std::uint64_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a.get(i)) != std::bit_cast<std::uint32_t>(b.get(i))) return i;
  return a.size();
}

void expect_same_solve(MultiSolver& a, MultiSolver& b) {
  EXPECT_EQ(a.config, b.config);
  EXPECT_EQ(first_difference(a.regrets, b.regrets), a.regrets.size());
  EXPECT_EQ(first_difference(a.sums, b.sums), a.sums.size());
  ASSERT_EQ(a.regrets.compact_part() != nullptr, b.regrets.compact_part() != nullptr);
  if (a.regrets.compact_part()) {
    EXPECT_EQ(a.regrets.compact_part()->power(), b.regrets.compact_part()->power());
  }
  EXPECT_EQ(a.marks, b.marks);
  ASSERT_EQ(a.node_values.size(), b.node_values.size());
  for (std::uint64_t i = 0; i < a.node_values.size(); ++i)
    ASSERT_EQ(a.node_values.raw().load(i), b.node_values.raw().load(i)) << i;
  EXPECT_EQ(a.action_values.valid(), b.action_values.valid());
  ASSERT_EQ(a.action_values.size(), b.action_values.size());
  for (std::uint64_t i = 0; i < a.action_values.size(); ++i)
    ASSERT_EQ(a.action_values.codes().load(i), b.action_values.codes().load(i)) << i;
  EXPECT_EQ(a.iteration, b.iteration);
  EXPECT_EQ(a.deals, b.deals);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.settling, b.settling);
  EXPECT_EQ(a.next_mark, b.next_mark);
  EXPECT_EQ(a.warm, b.warm);
  EXPECT_EQ(a.shape, b.shape);
}

std::string name_of(Precision p) { return std::string(precision_name(p)); }

TEST(MultiFile, SaveOpenSaveGivesTheSameSolveAndTheSameBytes) {
  Scratch dir;
  struct Case {
    const char* spot;
    MultiConfig (*config)(Precision);
    int iterations;
    std::size_t marks;
    bool settled;
  };
  // 0: nothing learned; 4: values, no marks yet; 9: marks at 5, 6 and 8 and a settling.
  const Case cases[] = {
      {"push or fold", push_fold, 0, 0, false},
      {"push or fold", push_fold, 4, 0, false},
      {"push or fold", push_fold, 9, 3, true},
      {"short stack", short_stack, 9, 3, true},
  };
  for (const Case& k : cases)
    for (Precision p : {Precision::full, Precision::half, Precision::compact}) {
      SCOPED_TRACE(std::string(k.spot) + ", " + name_of(p) + " after " + std::to_string(k.iterations));
      std::unique_ptr<MultiSolver> a = solved(k.config(p), k.iterations);
      ASSERT_TRUE(a);
      ASSERT_EQ(a->marks.size(), k.marks);
      ASSERT_EQ(a->settling.has_value(), k.settled);
      const std::string first = dir.path("a.qvpf"), second = dir.path("b.qvpf");
      Result<std::uint64_t> size = save_multi_solver(*a, 2.5, first, fixed());
      ASSERT_TRUE(size) << size.error();
      EXPECT_EQ(*size, file_bytes(first).size());
      // Saving leaves the solver's marks in place.
      EXPECT_EQ(a->marks.size(), k.marks);
      Result<LoadedMulti> b = load_multi_solver(first);
      ASSERT_TRUE(b) << b.error();
      EXPECT_EQ(b->header.seconds, 2.5);
      expect_same_solve(*a, *b->solver);
      Result<std::uint64_t> again = save_multi_solver(*b->solver, b->header.seconds, second, fixed());
      ASSERT_TRUE(again) << again.error();
      EXPECT_TRUE(file_bytes(first) == file_bytes(second));
    }
}

TEST(MultiFile, AnOpenedSolveGoesOnWhereItStopped) {
  Scratch dir;
  struct Case {
    const char* spot;
    MultiConfig (*config)(Precision);
    Precision precision;
  };
  const Case cases[] = {
      {"push or fold", push_fold, Precision::full},
      {"short stack", short_stack, Precision::half},
      {"short stack", short_stack, Precision::compact},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.spot) + ", " + name_of(k.precision));
    std::unique_ptr<MultiSolver> a = solved(k.config(k.precision), 6);
    ASSERT_TRUE(a);
    ASSERT_TRUE(save_multi_solver(*a, 1.0, dir.path("a.qvpf")));
    Result<LoadedMulti> loaded = load_multi_solver(dir.path("a.qvpf"));
    ASSERT_TRUE(loaded) << loaded.error();
    std::unique_ptr<MultiSolver> b = std::move(loaded->solver);
    // Across the next mark (8) and its settling.
    run(*a, 3);
    run(*b, 3);
    expect_same_solve(*a, *b);
    EXPECT_EQ(b->iteration, 9u);
    EXPECT_TRUE(b->settling.has_value());
  }
}

TEST(MultiFile, CompactWarmsFullTheSameAtAnyThreadCount) {
  Scratch dir;
  std::unique_ptr<MultiSolver> a = solved(short_stack(Precision::compact), 6);
  ASSERT_TRUE(a);
  ASSERT_TRUE(save_multi_solver(*a, 1.0, dir.path("a.qvpf")));
  std::unique_ptr<MultiSolver> warmed[2];
  const int threads[2] = {1, 8};
  for (int t = 0; t < 2; ++t) {
    warmed[t] = solved(short_stack(Precision::full), 0);
    ASSERT_TRUE(warmed[t]);
    Result<std::uint32_t> m = fail("not run");
    tbb::task_arena arena(threads[t]);
    arena.execute([&] { m = warm_multi_solver(*warmed[t], dir.path("a.qvpf")); });
    ASSERT_TRUE(m) << m.error();
    // Six iterations weigh little: they come over whole and unscaled.
    EXPECT_EQ(*m, 6u);
    EXPECT_EQ(warmed[t]->warm, 6u);
    EXPECT_EQ(warmed[t]->iteration, 0u);
  }
  EXPECT_EQ(first_difference(warmed[0]->regrets, warmed[1]->regrets), warmed[0]->regrets.size());
  // The full table holds what the compact one held, in both of its parts.
  ASSERT_EQ(a->regrets.size(), warmed[0]->regrets.size());
  const std::uint64_t split = a->regrets.compact_part()->split();
  ASSERT_LT(split, a->regrets.size());
  std::uint64_t nonzero[2] = {0, 0};
  for (std::uint64_t i = 0; i < a->regrets.size(); ++i) {
    ASSERT_EQ(warmed[0]->regrets.get(i), a->regrets.get(i)) << i;
    nonzero[i < split ? 0 : 1] += a->regrets.get(i) != 0 ? 1 : 0;
  }
  EXPECT_GT(nonzero[0], 0u);
  EXPECT_GT(nonzero[1], 0u);
  // Warming takes the regrets only: the averages start afresh.
  for (std::uint64_t i = 0; i < warmed[0]->sums.size(); ++i) ASSERT_EQ(warmed[0]->sums.get(i), 0.0f);
  EXPECT_TRUE(warmed[0]->marks.empty());
  // And the two go on alike.
  run(*warmed[0], 2);
  run(*warmed[1], 2);
  expect_same_solve(*warmed[0], *warmed[1]);
}

// A 16-bit table rounds each warmed 32-bit value at random (16-bit and 8-bit
// values fit as they are); the generators belong to fixed chunks of the
// table, so the rounding is the same at any thread count.
TEST(MultiFile, FullWarmsHalfTheSameAtAnyThreadCount) {
  Scratch dir;
  std::unique_ptr<MultiSolver> a = solved(short_stack(Precision::full), 6);
  ASSERT_TRUE(a);
  ASSERT_TRUE(save_multi_solver(*a, 1.0, dir.path("a.qvpf")));
  // Many chunks, so eight threads do split the work.
  ASSERT_GT(a->regrets.size(), 16u * 4096u);
  std::unique_ptr<MultiSolver> warmed[2];
  const int threads[2] = {1, 8};
  for (int t = 0; t < 2; ++t) {
    warmed[t] = solved(short_stack(Precision::half), 0);
    ASSERT_TRUE(warmed[t]);
    Result<std::uint32_t> m = fail("not run");
    tbb::task_arena arena(threads[t]);
    arena.execute([&] { m = warm_multi_solver(*warmed[t], dir.path("a.qvpf")); });
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(*m, 6u);
  }
  EXPECT_EQ(first_difference(warmed[0]->regrets, warmed[1]->regrets), warmed[0]->regrets.size());
  for (std::uint64_t i = 0; i < a->regrets.size(); ++i) {
    const float x = a->regrets.get(i);
    // 16-bit cells keep 8 significant bits.
    ASSERT_NEAR(warmed[0]->regrets.get(i), x, std::abs(x) / 64 + 1e-6f) << i;
  }
}

TEST(MultiFile, WarmStartRefusesAnotherTreeAndLeavesTheSolveAlone) {
  Scratch dir;
  std::unique_ptr<MultiSolver> a = solved(push_fold(Precision::full), 3);
  ASSERT_TRUE(a);
  ASSERT_TRUE(save_multi_solver(*a, 1.0, dir.path("a.qvpf")));
  // Another blind alone keeps the tree's shape; a raise and a postflop game do not.
  std::unique_ptr<MultiSolver> b = solved(short_stack(Precision::full), 0);
  ASSERT_TRUE(b);
  Result<std::uint32_t> m = warm_multi_solver(*b, dir.path("a.qvpf"));
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error(), kOtherLayout);
  EXPECT_EQ(b->warm, 0u);
  for (std::uint64_t i = 0; i < b->regrets.size(); ++i) ASSERT_EQ(b->regrets.get(i), 0.0f);
}

}  // namespace
}  // namespace plo::preflop::saved
