/*
 * Checks how values are computed at the ends of a preflop tree and carried back to its decisions.
 * terminal_values gives one total per hand class at each terminal the opponent reaches, and fill
 * then works upwards from such values, leaving a node empty when nothing below it has a result.
 * Strategies are flat arrays with one block of classes per action, so action a of class k is at a
 * * classes + k. The small cases are worked by hand, the larger one is compared with a direct sum
 * over hands.
 */
#include "preflop/solver.h"

#include <gtest/gtest.h>

#include "preflop/tests/fixture.h"

#include "core/eval.h"

namespace plo::preflop {
namespace {

const Classes& table() { return testing::classes(); }

// Node 0 (player 0) -> fold node 1, opponent node 2 -> terminals 3 and 4.
tree::Tree small_tree() {
  tree::Tree t;
  t.nodes.resize(5);
  t.nodes[0].kind = tree::NodeKind::kDecision;
  t.nodes[0].who = 0;
  t.nodes[0].children = {1, 2};
  t.nodes[1].kind = tree::NodeKind::kFold;
  t.nodes[2].kind = tree::NodeKind::kDecision;
  t.nodes[2].who = 1;
  t.nodes[2].children = {3, 4};
  t.nodes[3].kind = tree::NodeKind::kShowdown;
  t.nodes[4].kind = tree::NodeKind::kShowdown;
  return t;
}

TEST(NodeValues, BacksUpOwnChoicesWeightedAndOpponentsSummed) {
  const tree::Tree t = small_tree();
  std::vector<std::vector<float>> strategy(5);
  // Two classes, two actions: class 0 folds 0.25 and goes on 0.75, class 1 does each with 0.5.
  strategy[0] = {0.25f, 0.5f, 0.75f, 0.5f};
  strategy[2] = {0.1f, 0.2f, 0.3f, 0.4f};  // never read: the opponent's choices are in the values
  NodeValues v(5);
  v[1] = std::vector<double>{-50, -50};
  v[3] = std::vector<double>{100, 100};
  v[4] = std::vector<double>{300, -120};
  solver::node_values::fill(t, 2, 0, 0, strategy, v);
  ASSERT_TRUE(v[2] && v[0]);
  // The opponent's branches are added without weights: 100 + 300 = 400 and 100 - 120 = -20.
  EXPECT_EQ(*v[2], (std::vector<double>{400, -20}));
  // Own choices are weighted: 0.25 * -50 + 0.75 * 400 = 287.5, and 0.5 * -50 + 0.5 * -20 = -35.
  EXPECT_EQ(*v[0], (std::vector<double>{287.5, -35}));

  NodeValues w(5);
  w[3] = std::vector<double>{100, 100};
  w[4] = std::vector<double>{300, -120};
  // With the fold node empty, its branch adds nothing: 0.75 * 400 = 300 and 0.5 * -20 = -10.
  solver::node_values::fill(t, 2, 0, 0, strategy, w);
  EXPECT_EQ(*w[0], (std::vector<double>{300, -10}));

  // No terminal has a value, so both decisions have to stay empty rather than become zero.
  NodeValues none(5);
  solver::node_values::fill(t, 2, 0, 0, strategy, none);
  EXPECT_FALSE(none[0] || none[2]);
}

CardSet mask_of(const Hand4& h) { return card_bit(h[0]) | card_bit(h[1]) | card_bit(h[2]) | card_bit(h[3]); }

// Stack 100 = the big blind: the small blind folds or calls all in, then showdown.
// Seen from the big blind, whose opponent's call reaches only a few classes.
TEST(TerminalValues, MatchBruteForceWithCardRemoval) {
  const Classes& c = table();
  TreeConfig config;
  config.stack = 100;
  Result<tree::Tree> t = tree::Tree::build(config);
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(t->nodes.size(), 4u);  // root, fold, the big blind's check, showdown

  const std::uint16_t callers[] = {16371, 1050, 0, 9000};
  const float call[] = {1.0f, 0.5f, 0.25f, 0.75f};
  std::vector<std::vector<float>> strategy(4);
  strategy[2].assign(kClassCount, 1.0f);
  strategy[0].assign(2 * kClassCount, 0.0f);
  // Every class folds at first; the loop below then moves the callers' share from the fold block
  // to the call block. Class 1050 ends with 0.5 in each.
  for (std::uint32_t k = 0; k < kClassCount; ++k) strategy[0][k] = 1.0f;
  for (int i = 0; i < 4; ++i) {
    strategy[0][callers[i]] = 1.0f - call[i];
    strategy[0][kClassCount + callers[i]] = call[i];
  }
  const std::vector<Board> boards = {Board::build(c, {0, 13, 26, 39, 51}), Board::build(c, {48, 49, 44, 12, 30})};
  const NodeValues v = solver::terminal_values(*t, c, boards, 1, strategy);
  // Decision nodes are left for fill; this call sets terminals.
  ASSERT_FALSE(v[0] || v[2]);
  ASSERT_TRUE(v[1] && v[3]);

  // Opponent hands that reach the showdown, with their weight.
  std::vector<std::pair<std::uint32_t, double>> opponents;
  for (int i = 0; i < 4; ++i)
    for (std::uint32_t h : c.members[callers[i]]) opponents.emplace_back(h, call[i]);

  // Mixes classes that also call, 0, 1050 and 16371, with others, so card removal is tested
  // against the opponent's own copies of a class too.
  for (std::uint32_t k : {0u, 5u, 1050u, 16371u, 16000u, 12345u}) {
    double fold = 0, showdown = 0;
    // Results are totals over the hands of a class, not averages, so nothing is divided by the
    // class size.
    for (std::uint32_t h : c.members[k]) {
      const CardSet mine = mask_of(c.hands[h]);
      fold += 194580.0;  // every disjoint opponent hand folds with weight 1 ...
      for (const auto& [o, w] : opponents)
        if (!(mask_of(c.hands[o]) & mine)) fold -= w;  // ... except the callers' share
      for (const Board& b : boards) {
        CardSet dead = 0;
        for (Card x : b.cards) dead |= card_bit(x);
        // A hand that uses a board card cannot be held on that board and adds nothing for it.
        if (mine & dead) continue;
        const BoardEval eval = BoardEval::build(b.cards);
        const std::uint32_t s = eval.hand_value(c.hands[h].data());
        for (const auto& [o, w] : opponents) {
          // The opponent's hand has to avoid both the board and the hand it faces.
          if (mask_of(c.hands[o]) & (mine | dead)) continue;
          const std::uint32_t so = eval.hand_value(c.hands[o].data());
          showdown += s > so ? w : s < so ? -w : 0.0;
        }
      }
    }
    // If nobody called, each hand would give 194580 * 50 / 194580 = 50, the small blind won.
    EXPECT_NEAR((*v[1])[k], fold * 50 / 194580.0, 1e-9) << k;
    EXPECT_NEAR((*v[3])[k], showdown * 100 / (2 * 81307.6910148675), 1e-9) << k;
  }
}

TEST(TerminalValues, UnreachedTerminalsHaveNoResult) {
  const Classes& c = table();
  TreeConfig config;
  config.stack = 10000;
  Result<tree::Tree> t = tree::Tree::build(config);
  ASSERT_TRUE(t.ok());
  std::vector<std::vector<float>> strategy(t->nodes.size());
  // Weights of 1 for every action do not add up to 1 per class; they keep the opponent's reach at
  // exactly 1 along each line, which makes the expected values simple.
  for (std::size_t i = 0; i < t->nodes.size(); ++i) strategy[i].assign(t->nodes[i].actions.size() * kClassCount, 1.0f);
  // After the limp the big blind never raises.
  const std::uint32_t bb = t->nodes[0].children[1];
  for (std::uint32_t k = 0; k < kClassCount; ++k) strategy[bb][kClassCount + k] = 0.0f;
  // No boards are passed: the fold value checked at the end does not depend on one.
  const NodeValues v = solver::terminal_values(*t, c, {}, 0, strategy);
  const std::uint32_t raise = t->nodes[bb].children[1];
  for (std::size_t i = 0; i < v.size(); ++i)
    if (t->nodes[i].kind == tree::NodeKind::kDecision) {
      ASSERT_FALSE(v[i]) << i;
    }
  // Walks the whole subtree under the raise, since a reach of zero has to carry on to every node
  // below it.
  std::vector<std::uint32_t> below{raise};
  while (!below.empty()) {
    const std::uint32_t i = below.back();
    below.pop_back();
    ASSERT_FALSE(v[i]) << i;
    for (std::uint32_t ch : t->nodes[i].children) below.push_back(ch);
  }
  // The big blind folding to the open, with reach 1: size x 100 for every class.
  const std::uint32_t fold = t->nodes[t->nodes[0].children[2]].children[0];
  ASSERT_EQ(t->nodes[fold].kind, tree::NodeKind::kFold);
  ASSERT_TRUE(v[fold]);
  // Samples every 101st class. Each hand wins the big blind of 100, so a class of 12 hands would
  // read 1200.
  for (std::uint32_t k = 0; k < kClassCount; k += 101) EXPECT_NEAR((*v[fold])[k], c.class_size[k] * 100.0, 1e-6) << k;
}

}  // namespace
}  // namespace plo::preflop
