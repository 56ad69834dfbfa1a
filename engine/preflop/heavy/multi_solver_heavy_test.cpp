// Multi-player solves too long for the sanitizer tree: the one-big-blind
// games of three and six players, which reduce to the heads-up push-or-fold
// game between the blinds, against its exact equilibrium.
#include <gtest/gtest.h>

#include <cmath>

#include "preflop/multi/solver.h"
#include "preflop/tests/fixture.h"

namespace plo::preflop::multi {
namespace {

constexpr std::uint64_t kC = kClassCount;

// Every seat before the blinds faces an all-in big blind and can only fold
// (worth exactly 0); the small blind folds (-sb/100) or calls for a showdown
// worth 2 eq - 1 against the big blind, who can only check. The folded hands
// are dead cards that change no equity.
TEST(MultiSolveKnown, OneBlindGamesMatchHeadsUp) {
  struct Case {
    int players;
    std::int32_t small_blind;
    double call_share, share_bound;
    double value_sb;
    std::uint32_t deals;
    int iterations;
  };
  // 40 iterations leave the average strategy 2–3 % short of the
  // equilibrium's 78.4 %, and the values (of the current strategies) about
  // 0.003 short of the equilibrium's; a value in the wrong seat or of the
  // wrong sign still lands far outside these bounds.
  for (const Case& k : {Case{3, 10, 0.784, 0.035, 0.0136, 1000, 40}, Case{6, 10, 0.784, 0.035, 0.0136, 1000, 40},
                        Case{3, 50, 0.9997, 0.025, 0.0, 500, 16}, Case{6, 50, 0.9997, 0.025, 0.0, 500, 16}}) {
    MultiConfig c;
    c.players = static_cast<std::uint8_t>(k.players);
    c.tree.stack = 100;
    c.tree.big_blind = 100;
    c.tree.small_blind = k.small_blind;
    c.postflop.enabled = false;
    c.boards = 360;
    c.deals = k.deals;
    c.precision = Precision::full;
    auto made = MultiSolver::make(c);
    ASSERT_TRUE(made) << made.error();
    MultiSolver& s = **made;
    const int sb_seat = k.players - 2, bb_seat = k.players - 1;
    // `value` is one iteration's sample under the current strategies:
    // average the last half. On the whole pool (minutes on one thread);
    // the bounds hold whatever the order of the table updates.
    std::array<double, kSeats> value{};
    const int tail = k.iterations / 2;
    for (int i = 0; i < k.iterations; ++i) {
      s.iterate();
      if (i >= k.iterations - tail)
        for (int seat = 0; seat < k.players; ++seat) value[seat] += s.value[seat] / tail;
    }
    const std::string what = std::to_string(k.players) + " players, sb " + std::to_string(k.small_blind);

    std::uint32_t sb = 0;
    for (std::uint64_t n : s.preflop_decisions)
      if (s.walk_nodes[n].actor == sb_seat) sb = static_cast<std::uint32_t>(n);
    const std::vector<float> strategy = s.preflop_strategy(sb);
    double calls = 0;
    for (std::uint64_t cls = 0; cls < kC; ++cls) {
      calls += s.classes->class_size[cls] * static_cast<double>(strategy[kC + cls]);
    }
    EXPECT_NEAR(calls / 270725.0, k.call_share, k.share_bound) << what;
    EXPECT_NEAR(value[sb_seat], k.value_sb, 0.005) << what;
    EXPECT_NEAR(value[bb_seat], -k.value_sb, 0.005) << what;
    for (int seat = 0; seat < sb_seat; ++seat) EXPECT_EQ(value[seat], 0.0) << what;
    double sum = 0;
    for (int seat = 0; seat < k.players; ++seat) sum += value[seat];
    EXPECT_NEAR(sum, 0.0, 0.004) << what;
    // Fold is worth -sb/100 for every reached class, to the code step.
    const std::vector<float> values = s.preflop_action_values(sb);
    const float fold = -static_cast<float>(k.small_blind) / 100.0f;
    if (k.small_blind == 50) {
      // The strategy follows the values: the hands whose call is worth less
      // than the fold (a few hundred) fold many times more often than the
      // rest. No single class will do: the weakest, 2c2d2h2s, sits at the
      // edge of the calling range by a margin below its sampling noise, and
      // the order of the lock-free table updates (which load changes) moves
      // its fold share anywhere from a tenth to all. The two groups' shares
      // are sums over hundreds and thousands of classes and hold run after
      // run (about 0.55 against 0.005 at 16 iterations); regrets of the
      // wrong sign make the worse action the more played and fail here.
      double worse_folds = 0, worse = 0, other_folds = 0, other = 0;
      for (std::uint64_t cls = 0; cls < kC; ++cls) {
        if (std::isnan(values[kC + cls])) continue;
        const double size = s.classes->class_size[cls];
        (values[kC + cls] < fold ? worse_folds : other_folds) += size * strategy[cls];
        (values[kC + cls] < fold ? worse : other) += size;
      }
      ASSERT_GT(worse, 50.0) << what << ": too few hands call at a loss to compare";
      EXPECT_GT(worse_folds / worse, 20 * other_folds / other)
          << what << ": hands calling at a loss fold " << worse_folds / worse << ", the rest "
          << other_folds / other;
    }
    for (std::uint64_t cls = 0; cls < kC; ++cls)
      if (!std::isnan(values[cls])) {
        ASSERT_NEAR(values[cls], fold, s.action_values.step()) << what << " class " << cls;
      }
    // Calling is worth 2 eq - 1, 0 on average over all hands (a class's code
    // follows its last few walks, so a single small class such as AsAhKsKh
    // scatters by 0.2; the average does not).
    double call_value = 0, reached = 0;
    for (std::uint64_t cls = 0; cls < kC; ++cls)
      if (!std::isnan(values[kC + cls])) {
        call_value += s.classes->class_size[cls] * static_cast<double>(values[kC + cls]);
        reached += s.classes->class_size[cls];
      }
    EXPECT_GT(reached, 0.99 * 270725) << what;
    EXPECT_NEAR(call_value / reached, 0.0, 0.01) << what;
    // The other seats' only action is worth nothing.
    for (int seat = 0; seat < sb_seat; ++seat)
      for (std::uint64_t n : s.preflop_decisions)
        if (s.walk_nodes[n].actor == seat)
          for (float v : s.preflop_values(static_cast<std::uint32_t>(n)))
            if (!std::isnan(v)) {
              ASSERT_EQ(v, 0.0f) << what;
            }
  }
}

}  // namespace
}  // namespace plo::preflop::multi
