// Long size lists: the actions of a node depend on the distinct amounts its
// sizes give, so a list's length, order and repeats change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/tree.h"

namespace plo {
namespace {

TreeConfig river(const std::vector<double>& bet, const std::vector<double>& raise) {
  TreeConfig c;
  c.allin_threshold = 0.15;
  c.river_allin_threshold = 0.2;
  c.node_cap = 200000;
  c.pot = 1000;
  c.stack = 10000;
  c.big_blind = 100;
  c.street = 2;
  c.raise_cap = 4;
  for (auto& player : c.sizes) player[2] = {bet, raise};
  return c;
}

void expect_same_tree(const Tree& a, const Tree& b) {
  ASSERT_EQ(a.nodes.size(), b.nodes.size());
  for (std::size_t i = 0; i < a.nodes.size(); ++i) {
    ASSERT_EQ(a.nodes[i].children, b.nodes[i].children) << i;
    ASSERT_EQ(a.nodes[i].actions.size(), b.nodes[i].actions.size()) << i;
    for (std::size_t k = 0; k < a.nodes[i].actions.size(); ++k) {
      ASSERT_EQ(a.nodes[i].actions[k].kind, b.nodes[i].actions[k].kind) << i;
      ASSERT_EQ(a.nodes[i].actions[k].amount, b.nodes[i].actions[k].amount) << i;
    }
  }
}

// The amounts a node offers for a list are those its sizes give one by one:
// each root (bets) and each reply to a bet (raises) is checked against the
// union of one-size trees, over random pots, stacks, thresholds and sizes
// (odd ones included).
TEST(TreeSizes, AListOffersTheAmountsOfItsSizesOneByOne) {
  std::mt19937_64 rng(7);
  const double odd[] = {0.0, -5.0, 1e-9, 1e300, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (int round = 0; round < 150; ++round) {
    TreeConfig c = river({}, {});
    c.pot = static_cast<std::int32_t>(1 + rng() % 5000);
    c.stack = static_cast<std::int32_t>(rng() % 20000);
    c.big_blind = static_cast<std::int32_t>(1 + rng() % 300);
    c.river_allin_threshold = (rng() % 4 == 0) ? 0.0 : static_cast<double>(rng() % 1000) / 100.0;
    c.raise_cap = 2;
    std::vector<double> sizes;
    const std::size_t n = 1 + rng() % 24;
    for (std::size_t i = 0; i < n; ++i)
      sizes.push_back(rng() % 10 == 0 ? odd[rng() % std::size(odd)] : static_cast<double>(rng() % 40000) / 100.0);
    // Player 0 bets 50% (a node per its amount), then player 1 raises.
    c.sizes[0][2].bet = sizes;
    c.sizes[1][2].raise = sizes;
    auto whole = Tree::build(c);
    ASSERT_TRUE(whole) << whole.error();

    std::vector<std::int32_t> bets, raises;
    for (const double s : sizes) {
      TreeConfig one = c;
      one.sizes[0][2].bet = {s};
      one.sizes[1][2].raise = {s};
      auto t = Tree::build(one);
      ASSERT_TRUE(t);
      for (const Action& a : t->nodes[0].actions)
        if (a.kind == ActionKind::kBet) bets.push_back(a.amount);
    }
    std::sort(bets.begin(), bets.end());
    bets.erase(std::unique(bets.begin(), bets.end()), bets.end());
    std::vector<std::int32_t> got;
    for (const Action& a : whole->nodes[0].actions)
      if (a.kind == ActionKind::kBet) got.push_back(a.amount);
    ASSERT_EQ(got, bets) << "round " << round;

    // The reply to each bet: raises from the whole list against the union
    // of one-size lists under the same bet.
    const Node& root = whole->nodes[0];
    for (std::size_t k = 0; k < root.actions.size(); ++k) {
      if (root.actions[k].kind != ActionKind::kBet) continue;
      const Node& reply = whole->nodes[root.children[k]];
      std::vector<std::int32_t> want;
      for (const double s : sizes) {
        // The same bets (the root depends on player 0's list only).
        TreeConfig one = c;
        one.sizes[1][2].raise = {s};
        auto t = Tree::build(one);
        ASSERT_TRUE(t);
        for (const Action& a : t->nodes[t->nodes[0].children[k]].actions)
          if (a.kind == ActionKind::kRaise) want.push_back(a.amount);
      }
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end()), want.end());
      std::vector<std::int32_t> have;
      for (const Action& a : reply.actions)
        if (a.kind == ActionKind::kRaise) have.push_back(a.amount);
      ASSERT_EQ(have, want) << "round " << round << " bet " << k;
    }
  }
}

// 200,000 sizes that give the amounts of 100 build the tree of the 100,
// node for node; this once took minutes, as every node went through every size.
TEST(TreeSizes, RepeatsAndOrderChangeNothing) {
  std::vector<double> hundred;
  for (int i = 1; i <= 100; ++i) hundred.push_back(i * 5.0);
  std::vector<double> long_list;
  for (int r = 0; r < 2000; ++r)
    for (double s : hundred) long_list.push_back(s);
  std::shuffle(long_list.begin(), long_list.end(), std::mt19937_64(3));
  TreeConfig short_config = river(hundred, hundred);
  TreeConfig long_config = river(long_list, long_list);
  short_config.raise_cap = long_config.raise_cap = 3;
  auto a = Tree::build(short_config);
  auto b = Tree::build(long_config);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_GT(a->nodes.size(), 10000u);
  expect_same_tree(*a, *b);
}

}  // namespace
}  // namespace plo
