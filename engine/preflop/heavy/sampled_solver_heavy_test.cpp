// Heads-up solves and builds too large for the sanitizer tree: the one-big-
// blind push-or-fold game against its exact equilibrium, and the walk-tree cap.
#include <gtest/gtest.h>

#include <cmath>

#include "preflop/equity.h"
#include "preflop/sampled/solver.h"
#include "preflop/tests/fixture.h"

namespace plo::preflop {
namespace {

using testing::class_of;

// The small blind folds (-sb/100) or calls all in for a showdown worth
// 2 eq - 1; the big blind can only check. It calls iff 2 eq - 1 > -sb/100.
//
// The solve runs on every core, so table updates interleave differently on
// each run and the walks' samples differ from run to run. A class's Call
// value is a weighted mean of its own showdown samples: AsAhKsKh (6 hands)
// gets about 16 a iteration here, so its value scatters by about 0.04 from run
// to run (and from seed to seed on one thread), the four-deuces class (one
// hand) by about 0.08. Those two get bounds of four such spreads; the tight
// check is the one over all classes against Monte Carlo equities.
TEST(SampledSolveKnown, PushOrFold) {
  const Classes& classes = testing::classes();
  std::vector<float> showdown;  // 2 eq - 1 per class against a random hand
  {
    const std::vector<float> ones(kClassCount, 1.0f);
    const std::vector<float> eq = equity(classes, testing::pairs(), ones, {{ones}}, 500, 41);
    for (float e : eq) showdown.push_back(2.0f * e - 1.0f);
  }

  struct Case {
    std::int32_t small_blind;
    float rake_percent;
    double call_share;
    double value0, value1;
  };
  for (const Case& k : {Case{10, 0.0f, 0.784, 0.0136, -0.0136}, Case{10, 5.0f, 0.645, -0.0245, -0.0400},
                        Case{50, 0.0f, 0.9997, 0.0, 0.0}}) {
    SampledConfig c;
    c.tree.stack = 100;
    c.tree.big_blind = 100;
    c.tree.small_blind = k.small_blind;
    c.postflop.enabled = false;
    c.rake.percent = k.rake_percent;
    c.deals = 2000;
    auto made = SampledSolver::make(c);
    ASSERT_TRUE(made) << made.error();
    SampledSolver& s = **made;
    // `value` is one iteration's sample under the current strategy: average the last ten.
    std::array<double, 2> value{0, 0};
    for (int i = 0; i < 40; ++i) {
      s.iterate();
      if (i >= 30)
        for (int seat = 0; seat < 2; ++seat) value[seat] += s.value[seat] / 10;
    }

    const std::vector<float> strategy = s.preflop_strategy(0);
    double calls = 0;
    for (std::uint32_t cls = 0; cls < kClassCount; ++cls)
      calls += s.classes->class_size[cls] * static_cast<double>(strategy[kClassCount + cls]);
    EXPECT_NEAR(calls / 270725.0, k.call_share, 0.025) << k.small_blind;
    EXPECT_NEAR(value[0], k.value0, 0.006) << k.small_blind;
    EXPECT_NEAR(value[1], k.value1, 0.006) << k.small_blind;

    const std::vector<float> values = s.preflop_action_values(0);
    const float fold = -static_cast<float>(k.small_blind) / 100.0f;
    for (std::uint32_t cls = 0; cls < kClassCount; ++cls) {
      if (!std::isnan(values[cls])) {
        ASSERT_NEAR(values[cls], fold, 0.0002) << cls;
      }
    }
    if (k.rake_percent != 0) continue;
    EXPECT_NEAR(values[kClassCount + class_of("AsAhKsKh")], 0.414, 0.16) << k.small_blind;
    EXPECT_NEAR(values[kClassCount + 0], -0.813, 0.32) << k.small_blind;
    // Every class's Call value against its showdown value, weighted by class
    // size: no offset (a hand's equity against a random hand averages one
    // half, so both means are 0) and a spread of sampling noise only (about
    // 0.045; Call values written to the wrong class or seat spread by 0.3 or more).
    double weight = 0, offset = 0, square = 0;
    for (std::uint32_t cls = 0; cls < kClassCount; ++cls) {
      const float call = values[kClassCount + cls];
      if (std::isnan(call) || std::isnan(showdown[cls])) continue;
      const double w = classes.class_size[cls], d = static_cast<double>(call) - showdown[cls];
      weight += w;
      offset += w * d;
      square += w * d * d;
    }
    ASSERT_GT(weight, 0.99 * 270725) << k.small_blind;
    EXPECT_NEAR(offset / weight, 0.0, 0.01) << k.small_blind;
    EXPECT_LT(std::sqrt(square / weight), 0.1) << k.small_blind;
  }
}

// Fresh unchained deals correct with the snapshot taken before the first walk.
TEST(SampledSolveKnown, SnapshotBeforeFirstWalk) {
  SampledConfig c;
  c.tree.stack = 100;
  c.tree.big_blind = 100;
  c.tree.small_blind = 10;
  c.postflop.enabled = false;
  c.boards = 2;
  c.deals = 5;
  c.chain_deals = false;
  c.control_variate = true;
  auto s = SampledSolver::make(c).value();
  s->iterate();
  ASSERT_NE(s->control_variate, nullptr);
  EXPECT_TRUE(std::isfinite(s->value[0]));
  // Exact values under uniform play: folding costs the small blind 0.1 in
  // every class; calling is worth 2 eq - 1 when the big blind checks.
  const auto& fold = s->control_variate->values[0][1];
  ASSERT_EQ(fold.size(), kClassCount);
  for (float v : fold) ASSERT_NEAR(v, -0.1f, 1e-5f);
  const auto& call = s->control_variate->values[0][2];
  ASSERT_EQ(call.size(), kClassCount);
  EXPECT_NEAR(call[class_of("AsAhKsKh")], 0.414, 0.02);
  EXPECT_NEAR(call[0], -0.813, 0.03);
}

TEST(SampledLayoutKnown, WalkTreeCap) {
  SampledConfig c;
  c.tree.stack = 40000;
  c.tree.raises = {33, 50, 66, 75, 100};
  c.tree.max_raises = 6;
  c.postflop.bet = {33, 50, 75, 100};
  c.postflop.raise = {50, 100};
  c.postflop.max_raises = 4;
  const char* sentence = "The betting tree exceeds 50000000 nodes. Use fewer bet sizes or a lower raise cap.";
  auto e = SampledSolver::estimate(c);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), sentence);
}

}  // namespace
}  // namespace plo::preflop
