// Saving, opening and warm-starting the real heads-up solver: the pieces
// that come back, the next iteration after a load, the book at the end and
// the warm start between storages.
#include "preflop/saved/sampled_file.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "fake_solve.h"

namespace plo::preflop::saved {
namespace {

using testing::file_bytes;
using testing::put_bytes;
using testing::Scratch;

SaveOptions fixed() { return SaveOptions{testing::fixed_clock}; }

// Ten big blinds, one raise size and a coarse postflop game.
SampledConfig small_spot(Precision p) {
  SampledConfig c;
  c.tree.stack = 1000;
  c.tree.raises = {100.0};
  c.tree.max_raises = 2;
  c.postflop.grain.kind = Grain::Kind::kCoarse;
  c.postflop.max_raises = 1;
  c.boards = 2;
  c.deals = 12;
  c.precision = p;
  return c;
}

std::unique_ptr<SampledSolver> solved(const SampledConfig& c, int iterations) {
  std::unique_ptr<SampledSolver> s = SampledSolver::make(c).value();
  tbb::task_arena one(1);
  one.execute([&] {
    for (int i = 0; i < iterations; ++i) s->iterate();
  });
  return s;
}

bool same_cells(const Shared& a, const Shared& b) {
  if (a.size() != b.size()) return false;
  for (std::uint64_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a.get(i)) != std::bit_cast<std::uint32_t>(b.get(i))) return false;
  return true;
}

void expect_same_solve(const SampledSolver& a, const SampledSolver& b) {
  EXPECT_TRUE(same_cells(a.regrets, b.regrets));
  EXPECT_TRUE(same_cells(a.sums, b.sums));
  ASSERT_EQ(a.marks.size(), b.marks.size());
  for (std::size_t k = 0; k < a.marks.size(); ++k) {
    EXPECT_EQ(a.marks[k].iteration, b.marks[k].iteration);
    EXPECT_EQ(a.marks[k].strategies, b.marks[k].strategies);
  }
  ASSERT_EQ(a.preflop_value_cells.size(), b.preflop_value_cells.size());
  for (std::uint64_t i = 0; i < a.preflop_value_cells.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.preflop_value_cells.get(i)),
              std::bit_cast<std::uint32_t>(b.preflop_value_cells.get(i)));
    EXPECT_EQ(a.preflop_value_cells.weight(i), b.preflop_value_cells.weight(i));
  }
  EXPECT_EQ(a.iteration, b.iteration);
  EXPECT_EQ(a.deal_counter, b.deal_counter);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.settling.has_value(), b.settling.has_value());
  if (a.settling && b.settling) {
    EXPECT_EQ(a.settling->change, b.settling->change);
    EXPECT_EQ(a.settling->iteration, b.settling->iteration);
    EXPECT_EQ(a.settling->since, b.settling->since);
  }
  EXPECT_EQ(a.next_mark, b.next_mark);
  EXPECT_EQ(a.warm, b.warm);
  EXPECT_EQ(a.shape, b.shape);
}

TEST(SampledFile, SaveOpenSaveGivesTheSameSolveAndTheSameBytes) {
  Scratch dir;
  // 0 iterations: no marks, no settling; 4: values, no marks; 9: three marks and a settling.
  for (Precision p : {Precision::full, Precision::half_regrets, Precision::half})
    for (int iterations : {0, 4, 9}) {
      SCOPED_TRACE(std::string(precision_name(p)) + " after " + std::to_string(iterations));
      std::unique_ptr<SampledSolver> a = solved(small_spot(p), iterations);
      EXPECT_EQ(a->settling.has_value(), iterations >= 8);
      const std::string first = dir.path("a.qvpf"), second = dir.path("b.qvpf");
      Result<std::uint64_t> size = save_sampled(*a, 2.5, first, fixed());
      ASSERT_TRUE(size) << size.error();
      EXPECT_EQ(*size, file_bytes(first).size());
      // Saving leaves the solver whole, marks included.
      EXPECT_EQ(a->marks.size(), iterations >= 8 ? 3u : iterations >= 5 ? iterations - 4u : 0u);
      Result<LoadedSampled> b = load_sampled(first);
      ASSERT_TRUE(b) << b.error();
      EXPECT_EQ(b->header.seconds, 2.5);
      expect_same_solve(*a, *b->solver);
      ASSERT_TRUE(save_sampled(*b->solver, b->header.seconds, second, fixed()));
      EXPECT_EQ(file_bytes(first), file_bytes(second));
    }
}

TEST(SampledFile, AnOpenedSolveGoesOnWhereItStopped) {
  Scratch dir;
  for (Precision p : {Precision::full, Precision::half}) {
    SCOPED_TRACE(precision_name(p));
    std::unique_ptr<SampledSolver> a = solved(small_spot(p), 6);
    ASSERT_TRUE(save_sampled(*a, 1.0, dir.path("a.qvpf")));
    std::unique_ptr<SampledSolver> b = std::move(load_sampled(dir.path("a.qvpf"))->solver);
    tbb::task_arena one(1);
    one.execute([&] {
      for (int i = 0; i < 3; ++i) {
        a->iterate();
        b->iterate();
      }
    });
    expect_same_solve(*a, *b);
    EXPECT_EQ(b->iteration, 9u);
  }
}

TEST(SampledFile, TheBookClosesTheFileAndCoversEveryPreflopDecision) {
  Scratch dir;
  std::unique_ptr<SampledSolver> a = solved(small_spot(Precision::full), 2);
  ASSERT_TRUE(save_sampled(*a, 0, dir.path("a.qvpf")));
  const std::string bytes = file_bytes(dir.path("a.qvpf"));
  ASSERT_GT(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(bytes.size() - 8), "QVPFBOOK");
  std::uint64_t book = 0;
  std::memcpy(&book, bytes.data() + bytes.size() - 16, 8);
  const std::uint64_t start = bytes.size() - 16 - book;
  std::uint32_t tree_length = 0;
  std::memcpy(&tree_length, bytes.data() + start, 4);
  const std::string tree = bytes.substr(start + 4, tree_length);
  // One "at" per preflop decision of the walk tree, one move per action.
  std::size_t ats = 0, moves = 0;
  for (std::size_t at = tree.find("\"at\":"); at != std::string::npos; at = tree.find("\"at\":", at + 1)) ++ats;
  for (std::size_t at = tree.find("\"kind\":"); at != std::string::npos; at = tree.find("\"kind\":", at + 1)) ++moves;
  std::size_t actions = 0;
  for (std::uint32_t n : a->preflop_nodes()) actions += a->nodes[n].children.size();
  EXPECT_EQ(ats, a->preflop_decisions);
  EXPECT_EQ(moves, actions);
  // The root's average strategy comes first, class by class, in shares.
  const std::uint64_t classes = a->classes->class_size.size();
  const std::vector<float> root = a->preflop_strategy(0);
  const std::uint64_t root_actions = a->nodes[0].children.size();
  const char* block = bytes.data() + start + 4 + tree_length + 5 * classes;
  for (std::uint64_t c = 0; c < classes; c += 997)
    for (std::uint64_t k = 0; k < root_actions; ++k) {
      std::uint16_t share = 0;
      std::memcpy(&share, block + 2 * (c * root_actions + k), 2);
      ASSERT_EQ(share, f32_to_share(root[k * classes + c])) << c << " " << k;
    }
  EXPECT_EQ(tree.find("{\"at\":0,"), tree.find("\"at\":") - 1);
}

TEST(SampledFile, WarmStartsAcrossStorages) {
  Scratch dir;
  struct Case {
    Precision saved, fresh;
  };
  for (const Case& k : {Case{Precision::full, Precision::half}, Case{Precision::half, Precision::full},
                        Case{Precision::half_regrets, Precision::full}}) {
    SCOPED_TRACE(std::string(precision_name(k.saved)) + " into " + std::string(precision_name(k.fresh)));
    std::unique_ptr<SampledSolver> a = solved(small_spot(k.saved), 6);
    ASSERT_TRUE(save_sampled(*a, 1.0, dir.path("a.qvpf")));
    std::unique_ptr<SampledSolver> b = SampledSolver::make(small_spot(k.fresh)).value();
    // Six iterations weigh less than 300: the regrets come over unscaled.
    Result<std::uint32_t> m = warm_sampled(*b, dir.path("a.qvpf"));
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(*m, 6u);
    EXPECT_EQ(b->warm, 6u);
    EXPECT_EQ(b->iteration, 0u);
    ASSERT_EQ(a->regrets.size(), b->regrets.size());
    std::uint64_t nonzero = 0;
    for (std::uint64_t i = 0; i < a->regrets.size(); ++i) {
      const float x = a->regrets.get(i), y = b->regrets.get(i);
      nonzero += x != 0 ? 1 : 0;
      // 16-bit cells keep 8 significant bits, rounded at random.
      ASSERT_NEAR(y, x, std::abs(x) / 64 + 1e-6f) << i;
    }
    EXPECT_GT(nonzero, 0u);
  }
}

TEST(SampledFile, WarmStartRefusesAnotherTreeAndLeavesTheSolveAlone) {
  Scratch dir;
  std::unique_ptr<SampledSolver> a = solved(small_spot(Precision::full), 3);
  ASSERT_TRUE(save_sampled(*a, 1.0, dir.path("a.qvpf")));
  SampledConfig other = small_spot(Precision::full);
  other.tree.stack = 2000;
  std::unique_ptr<SampledSolver> b = SampledSolver::make(other).value();
  Result<std::uint32_t> m = warm_sampled(*b, dir.path("a.qvpf"));
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error(), kOtherLayout);
  EXPECT_EQ(b->warm, 0u);
  for (std::uint64_t i = 0; i < b->regrets.size(); ++i) ASSERT_EQ(b->regrets.get(i), 0.0f);
}

TEST(SampledFile, LoadRefusals) {
  Scratch dir;
  std::unique_ptr<SampledSolver> a = solved(small_spot(Precision::full), 1);
  ASSERT_TRUE(save_sampled(*a, 1.0, dir.path("a.qvpf")));
  const std::string bytes = file_bytes(dir.path("a.qvpf"));
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"five bytes", bytes.substr(0, 5), kShortFile},
      {"cut in the tables", bytes.substr(0, bytes.size() / 2), kShortFile},
      {"another solver's tables", testing::edit_header(bytes, "\"precision\":\"full\"", "\"precision\":\"compact\""),
       sampled::kCompactRefused},
      {"another tree", testing::edit_header(bytes, "\"stack\":1000", "\"stack\":2000"), kInvalid},
      {"not ours", std::string("QVPX0001") + bytes.substr(8), kNotHeadsUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_bytes(dir.path("b.qvpf"), c.bytes);
    Result<LoadedSampled> b = load_sampled(dir.path("b.qvpf"));
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), c.expected);
  }
  EXPECT_FALSE(load_sampled(dir.path("missing.qvpf")));
}

}  // namespace
}  // namespace plo::preflop::saved
