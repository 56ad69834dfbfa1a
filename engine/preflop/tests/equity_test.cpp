#include "preflop/equity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <tbb/task_arena.h>

#include "core/cards.h"

namespace plo::preflop {
namespace {

const Classes& table() {
  static const Classes c = Classes::build();
  return c;
}
const std::vector<ComboPairs>& pairs() {
  static const std::vector<ComboPairs> p = combo_pairs(table().hands);
  return p;
}

std::uint16_t class_of(const char* text) {
  Result<std::vector<Card>> cards = parse_cards(text);
  Hand4 h{(*cards)[0], (*cards)[1], (*cards)[2], (*cards)[3]};
  std::sort(h.begin(), h.end());
  return table().class_of[hand_index(h)];
}

TEST(Equity, NaNWithoutHeroWeightOrWithoutOpponentWeight) {
  std::vector<float> hero(kClassCount, 0.0f);
  hero[class_of("AsAhKsKh")] = 1.0f;
  const std::vector<std::vector<float>> ones{std::vector<float>(kClassCount, 1.0f)};
  const std::vector<float> e = equity(table(), pairs(), hero, ones, 50, 1);
  EXPECT_FALSE(std::isnan(e[class_of("AsAhKsKh")]));
  EXPECT_TRUE(std::isnan(e[class_of("2c3d7h8s")]));
  const std::vector<std::vector<float>> none{std::vector<float>(kClassCount, -1.0f)};
  for (float x : equity(table(), pairs(), hero, none, 50, 1)) ASSERT_TRUE(std::isnan(x));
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
  EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(float)), 0);
}

TEST(Equity, QuadDeucesNeverWin) {
  std::vector<float> hero(kClassCount, 0.0f);
  for (const char* h : {"AsAhKsKh", "AsAhKdKc", "AsAdKsKh"}) hero[class_of(h)] = 1.0f;
  std::vector<float> deuces(kClassCount, 0.0f);
  deuces[0] = 1.0f;
  const std::vector<float> e = equity(table(), pairs(), hero, {{deuces}}, 2000, 5);
  for (const char* h : {"AsAhKsKh", "AsAhKdKc", "AsAdKsKh"}) EXPECT_EQ(e[class_of(h)], 1.0f) << h;
}

}  // namespace
}  // namespace plo::preflop
