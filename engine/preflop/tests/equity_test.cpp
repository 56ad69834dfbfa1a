/*
 * Checks the equity of hero classes against one or two opponent ranges. Ranges are weight vectors
 * with one entry per class, and the result is read by the same class numbers. The tests cover
 * missing weight, independence from the thread count and a matchup whose exact answer is known.
 */
#include "preflop/equity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <tbb/task_arena.h>

#include "core/cards.h"
#include "preflop/tests/fixture.h"

namespace plo::preflop {
namespace {

using testing::class_of;
using testing::pairs;
const Classes& table() { return testing::classes(); }

TEST(Equity, NaNWithoutHeroWeightOrWithoutOpponentWeight) {
  std::vector<float> hero(kClassCount, 0.0f);
  hero[class_of("AsAhKsKh")] = 1.0f;
  const std::vector<std::vector<float>> ones{std::vector<float>(kClassCount, 1.0f)};
  const std::vector<float> e = equity(table(), pairs(), hero, ones, 50, 1);
  EXPECT_FALSE(std::isnan(e[class_of("AsAhKsKh")]));
  EXPECT_TRUE(std::isnan(e[class_of("2c3d7h8s")]));
  // Negative weights count as no weight, just like zeros.
  const std::vector<std::vector<float>> none{std::vector<float>(kClassCount, -1.0f)};
  for (float x : equity(table(), pairs(), hero, none, 50, 1)) ASSERT_TRUE(std::isnan(x));
  // One empty range is enough to make every result NaN, even though the first opponent can hold
  // anything.
  const std::vector<std::vector<float>> second_empty{ones[0], std::vector<float>(kClassCount, 0.0f)};
  for (float x : equity(table(), pairs(), hero, second_empty, 50, 1)) ASSERT_TRUE(std::isnan(x));
}

TEST(Equity, SameBitsAtAnyThreadCount) {
  std::vector<float> hero(kClassCount, 0.0f);
  for (std::uint32_t k = 0; k < kClassCount; k += 37) hero[k] = 1.0f;
  const std::vector<std::vector<float>> opponents{std::vector<float>(kClassCount, 1.0f),
                                                  std::vector<float>(kClassCount, 0.5f)};
  std::vector<float> one, four;
  tbb::task_arena(1).execute([&] { one = equity(table(), pairs(), hero, opponents, 300, 99); });
  tbb::task_arena(4).execute([&] { four = equity(table(), pairs(), hero, opponents, 300, 99); });
  ASSERT_EQ(one.size(), four.size());
  // Compares bytes because classes without hero weight are NaN, and NaN never equals itself under
  // ==.
  EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(float)), 0);
}

TEST(Equity, QuadDeucesNeverWin) {
  std::vector<float> hero(kClassCount, 0.0f);
  for (const char* h : {"AsAhKsKh", "AsAhKdKc", "AsAdKsKh"}) hero[class_of(h)] = 1.0f;
  std::vector<float> deuces(kClassCount, 0.0f);
  // Class 0 is the four deuces. Two hole cards must play, so this hand always plays a pair of
  // deuces with three board cards; hero's aces with the same three beat it. No runout loses or
  // ties, so exactly 1 is expected.
  deuces[0] = 1.0f;
  const std::vector<float> e = equity(table(), pairs(), hero, {{deuces}}, 2000, 5);
  for (const char* h : {"AsAhKsKh", "AsAhKdKc", "AsAdKsKh"}) EXPECT_EQ(e[class_of(h)], 1.0f) << h;
}

}  // namespace
}  // namespace plo::preflop
