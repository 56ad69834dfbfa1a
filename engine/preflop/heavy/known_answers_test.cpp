// Known answers that take whole-board or many-board enumeration: seconds in
// Release, too slow for the sanitizer tree.
#include <gtest/gtest.h>

#include <algorithm>

#include <tbb/parallel_for.h>

#include "core/cards.h"
#include "core/random.h"
#include "preflop/equity.h"
#include "preflop/solver.h"
#include "preflop/tests/fixture.h"

namespace plo::preflop {
namespace {

using testing::class_of;
using testing::pairs;
const Classes& table() { return testing::classes(); }

// The hero vector gives weight to just the three classes checked; the opponent's vector of ones is
// a uniformly random hand. The second call passes two such opponents, so the same aces and kings
// drop from 0.707 to 0.548.
TEST(EquityKnown, AgainstAnyHand) {
  std::vector<float> hero(kClassCount, 0.0f);
  for (const char* h : {"AsAhKsKh", "2c3d7h8s", "2c2d2h2s"}) hero[class_of(h)] = 1.0f;
  const std::vector<float> ones(kClassCount, 1.0f);
  const std::vector<float> one = equity(table(), pairs(), hero, {{ones}}, 100000, 2024);
  EXPECT_NEAR(one[class_of("AsAhKsKh")], 0.707, 0.005);
  EXPECT_NEAR(one[class_of("2c3d7h8s")], 0.358, 0.005);
  EXPECT_NEAR(one[class_of("2c2d2h2s")], 0.093, 0.005);
  const std::vector<float> two = equity(table(), pairs(), hero, {{ones, ones}}, 100000, 2024);
  EXPECT_NEAR(two[class_of("AsAhKsKh")], 0.548, 0.005);
}

// Exactly two hole cards play, so four deuces always play as a bare pair: no straight or flush,
// and no fifth deuce to come. Aces make the better pair with the same three board cards, which is
// why their equity is compared with exactly 1 and needs no sampling tolerance.
TEST(EquityKnown, AgainstQuadDeuces) {
  std::vector<float> hero(kClassCount, 0.0f);
  std::vector<std::uint16_t> aakk;
  for (std::uint32_t k = 0; k < kClassCount; ++k) {
    const Hand4& h = table().hands[table().first[k]];
    // Rank 11 is the king and 12 the ace. The test relies on a class's representative hand being
    // stored in ascending rank, kings first; it picks up every suit pattern of the holding, not
    // one class.
    if (rank_of(h[0]) == 11 && rank_of(h[1]) == 11 && rank_of(h[2]) == 12 && rank_of(h[3]) == 12) {
      hero[k] = 1.0f;
      aakk.push_back(static_cast<std::uint16_t>(k));
    }
  }
  ASSERT_FALSE(aakk.empty());
  const std::uint16_t jt98 = class_of("JdTd9c8c");
  hero[jt98] = 1.0f;
  std::vector<float> deuces(kClassCount, 0.0f);
  deuces[0] = 1.0f;
  const std::vector<float> e = equity(table(), pairs(), hero, {{deuces}}, 100000, 77);
  for (std::uint16_t k : aakk) EXPECT_EQ(e[k], 1.0f) << k;
  EXPECT_NEAR(e[jt98], 0.860773, 0.003);
}

TEST(TerminalValuesKnown, AcesAndKingsAllInPreflop) {
  const Classes& c = table();
  TreeConfig config;
  config.stack = 100;  // blinds 50/100: the small blind folds or calls all in
  Result<tree::Tree> t = tree::Tree::build(config);
  ASSERT_TRUE(t.ok());
  std::vector<std::array<Card, 5>> cards(4000);
  std::uint64_t state = 12345;
  for (auto& b : cards) {
    CardSet used = 0;
    for (Card& x : b) {
      // Redraws until the card is new to this board, so the five cards are distinct.
      do x = static_cast<Card>(splitmix_next(state) % 52);
      while (used & card_bit(x));
      used |= card_bit(x);
    }
  }
  std::vector<Board> boards(cards.size());
  tbb::parallel_for(std::size_t{0}, cards.size(), [&](std::size_t i) { boards[i] = Board::build(c, cards[i]); });
  std::vector<std::vector<float>> strategy(t->nodes.size());
  // Every action gets weight 1 rather than a share of a mix, so no class is thinned out on its way
  // to the showdown.
  for (std::size_t i = 0; i < t->nodes.size(); ++i) strategy[i].assign(t->nodes[i].actions.size() * kClassCount, 1.0f);
  const NodeValues v = solver::terminal_values(*t, c, boards, 0, strategy);
  const std::uint32_t showdown = t->nodes.size() - 1;
  ASSERT_EQ(t->nodes[showdown].kind, tree::NodeKind::kShowdown);
  ASSERT_TRUE(v[showdown]);
  const std::uint16_t k = class_of("AsAhKsKh");
  // The node value is summed over the hands of the class and counted in chips: dividing by the
  // class size and by the stack of 100 leaves 2 eq - 1, and 2 * 0.707 - 1 = 0.414.
  EXPECT_NEAR((*v[showdown])[k] / c.class_size[k] / 100.0, 0.414, 0.02);
}

}  // namespace
}  // namespace plo::preflop
