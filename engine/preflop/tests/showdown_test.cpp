/*
 * Checks a store of weighted four-card hands, and the strength order of hands on a five-card
 * board, against plain recomputation. Weights go in through insert, and disjoint then has to
 * return the total weight of the hands sharing no card with the one asked about. The order that
 * Board::build makes is compared with scores taken separately from BoardEval on the same cards.
 */
#include "preflop/showdown.h"

#include <gtest/gtest.h>

#include "preflop/tests/fixture.h"

#include <algorithm>
#include <memory>
#include <random>

#include "core/eval.h"

namespace plo::preflop {
namespace {

const Classes& table() { return testing::classes(); }

TEST(Sums, OwnHandComesBackNegativeAndDisjointHandWhole) {
  auto sums = std::make_unique<Sums<2>>();
  const Hand4 h{0, 5, 9, 40};
  sums->insert(h, {0.75, 2.0});
  const auto self = sums->disjoint(h);
  // Inclusion and exclusion over shared singles, pairs and triples counts an identical hand 1 - 4
  // + 6 - 4 = -1 times.
  EXPECT_DOUBLE_EQ(self[0], -0.75);
  EXPECT_DOUBLE_EQ(self[1], -2.0);
  const auto other = sums->disjoint(Hand4{1, 2, 3, 4});
  EXPECT_DOUBLE_EQ(other[0], 0.75);
  EXPECT_DOUBLE_EQ(other[1], 2.0);
  // One shared card, 40, cancels the weight: 1 - 1 = 0.
  const auto sharing = sums->disjoint(Hand4{1, 2, 3, 40});
  EXPECT_DOUBLE_EQ(sharing[0], 0.0);
}

// Oracle: the weight of inserted hands disjoint from a probe, summed directly.
TEST(Sums, MatchesDirectSumOnRandomHands) {
  const Classes& c = table();
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint32_t> pick(0, kHandCount - 1);
  auto sums = std::make_unique<Sums<1>>();
  std::vector<std::pair<std::uint32_t, double>> inserted;
  for (int i = 0; i < 300; ++i) {
    const std::uint32_t h = pick(rng);
    const double w = static_cast<double>(rng() % 1000) / 100.0;
    sums->insert(c.hands[h], {w});
    inserted.emplace_back(h, w);
  }
  auto mask = [&](std::uint32_t h) {
    CardSet m = 0;
    for (Card x : c.hands[h]) m |= card_bit(x);
    return m;
  };
  for (int probe = 0; probe < 200; ++probe) {
    const std::uint32_t q = pick(rng);
    double want = 0;
    for (const auto& [h, w] : inserted)
      if (!(mask(h) & mask(q))) want += w;
    ASSERT_NEAR(sums->disjoint(c.hands[q])[0], want, 1e-9);
  }
}

TEST(Board, RanksLiveHandsWeakestFirstWithTieGroups) {
  const Classes& c = table();
  const std::array<Card, 5> cards{0, 9, 22, 35, 48};
  const Board b = Board::build(c, cards);
  // Five cards are on the board, which leaves C(47,4) = 178,365 hands.
  EXPECT_EQ(b.order.size(), 178365u);
  const BoardEval eval = BoardEval::build(cards);
  for (std::size_t p = 1; p < b.order.size(); ++p) {
    const std::uint32_t s0 = eval.hand_value(c.hands[b.order[p - 1]].data());
    const std::uint32_t s1 = eval.hand_value(c.hands[b.order[p]].data());
    ASSERT_LE(s0, s1);
    // ends gives each position one past the last of its tie group: a group at positions 3 to 5
    // reads 6 three times. Ties are ordered by hand index.
    if (s0 == s1) {
      ASSERT_LT(b.order[p - 1], b.order[p]);
      ASSERT_EQ(b.ends[p - 1], b.ends[p]);
    } else {
      ASSERT_EQ(b.ends[p - 1], p);
    }
  }
  EXPECT_EQ(b.ends.back(), b.order.size());
}

}  // namespace
}  // namespace plo::preflop
