#include "core/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace plo {
namespace {

using K = ActionKind;

// Pot 1000, stack 10000, big blind 100, thresholds 0.15 / 0, flop start,
// node cap 200,000, cap 4, no sizes: tests add what they need.
TreeConfig base_config() {
  TreeConfig c;
  c.allin_threshold = 0.15;
  c.river_allin_threshold = 0.0;
  c.node_cap = 200000;
  c.pot = 1000;
  c.stack = 10000;
  c.big_blind = 100;
  c.street = 0;
  c.raise_cap = 4;
  return c;
}

void set_all_sizes(TreeConfig& c, const std::vector<double>& bet,
                   const std::vector<double>& raise) {
  for (auto& player : c.sizes)
    for (auto& street : player) street = StreetSizes{bet, raise};
}

Tree build_ok(const TreeConfig& c) {
  auto tree = Tree::build(c);
  if (!tree.ok()) ADD_FAILURE() << tree.error();
  PLO_CHECK(tree.ok());
  return std::move(tree).value();
}

const Node& child(const Tree& t, const Node& n, std::size_t action) {
  PLO_CHECK(action < n.children.size());
  return t.nodes[n.children[action]];
}

std::vector<Action> acts(std::initializer_list<Action> list) { return list; }

TEST(TreeTest, NodeCountsOfReferenceSpots) {
  struct Case {
    const char* name;
    std::uint8_t street;
    std::vector<double> bet, raise;
    std::uint8_t cap;
    std::size_t nodes;
  };
  const Case cases[] = {
      {"river 75/100 cap 4", 2, {75}, {100}, 4, 21},
      {"flop 75/100 cap 4", 0, {75}, {100}, 4, 377},
      {"flop 33,75/100 cap 3", 0, {33, 75}, {100}, 3, 2109},
      {"flop 33,75,150/50,100 cap 4", 0, {33, 75, 150}, {50, 100}, 4, 9975},
  };
  for (const Case& k : cases) {
    TreeConfig c = base_config();
    c.street = k.street;
    c.raise_cap = k.cap;
    set_all_sizes(c, k.bet, k.raise);
    EXPECT_EQ(build_ok(c).nodes.size(), k.nodes) << k.name;
  }
}

// Structural invariants every consumer relies on: depth-first order, one child
// per action, leaves without children, equal commitments where a street ends,
// commitments within the stack, every node reached exactly once.
TEST(TreeTest, LayoutInvariantsHoldOnLargeTree) {
  TreeConfig c = base_config();
  set_all_sizes(c, {33, 75, 150}, {50, 100});
  const Tree t = build_ok(c);
  ASSERT_FALSE(t.nodes.empty());
  EXPECT_EQ(t.pot, 1000);
  EXPECT_EQ(t.stack, 10000);
  EXPECT_EQ(t.street, 0);
  std::vector<int> parents(t.nodes.size(), 0);
  for (std::size_t i = 0; i < t.nodes.size(); ++i) {
    const Node& n = t.nodes[i];
    EXPECT_LE(n.commit[0], t.stack);
    EXPECT_LE(n.commit[1], t.stack);
    switch (n.kind) {
      case NodeKind::kDecision:
        EXPECT_EQ(n.children.size(), n.actions.size()) << i;
        break;
      case NodeKind::kChance:
        EXPECT_EQ(n.children.size(), 1u) << i;
        EXPECT_EQ(n.commit[0], n.commit[1]) << i;
        EXPECT_TRUE(n.actions.empty());
        break;
      case NodeKind::kFold:
        EXPECT_TRUE(n.children.empty() && n.actions.empty()) << i;
        break;
      case NodeKind::kShowdown:
        EXPECT_TRUE(n.children.empty() && n.actions.empty()) << i;
        EXPECT_EQ(n.street, 2) << i;
        EXPECT_EQ(n.commit[0], n.commit[1]) << i;
        break;
    }
    // Depth-first: the first child follows its parent, each later child
    // follows the whole subtree of the one before.
    for (std::size_t a = 0; a < n.children.size(); ++a) {
      const std::uint32_t ch = n.children[a];
      ASSERT_LT(ch, t.nodes.size());
      EXPECT_GT(ch, i);
      if (a == 0) {
        EXPECT_EQ(ch, i + 1);
      } else {
        EXPECT_GT(ch, n.children[a - 1]);
      }
      ++parents[ch];
    }
  }
  EXPECT_EQ(parents[0], 0);
  for (std::size_t i = 1; i < parents.size(); ++i) EXPECT_EQ(parents[i], 1) << i;
}

TEST(TreeTest, FlopRootBetRaiseAndStreetChange) {
  TreeConfig c = base_config();
  set_all_sizes(c, {75}, {100});
  const Tree t = build_ok(c);
  const Node& root = t.nodes[0];
  EXPECT_EQ(root.kind, NodeKind::kDecision);
  EXPECT_EQ(root.player, 0);
  EXPECT_EQ(root.actions, acts({{K::kCheck, 0}, {K::kBet, 750}}));

  const Node& facing = child(t, root, 1);
  EXPECT_EQ(facing.player, 1);
  EXPECT_EQ(facing.commit, (std::array<std::int32_t, 2>{750, 0}));
  EXPECT_EQ(facing.actions, acts({{K::kFold, 0}, {K::kCall, 0}, {K::kRaise, 3250}}));

  const Node& fold = child(t, facing, 0);
  EXPECT_EQ(fold.kind, NodeKind::kFold);
  EXPECT_EQ(fold.player, 1);
  EXPECT_EQ(fold.commit, (std::array<std::int32_t, 2>{750, 0}));

  const Node& call = child(t, facing, 1);
  EXPECT_EQ(call.kind, NodeKind::kChance);
  EXPECT_EQ(call.street, 0);
  EXPECT_EQ(call.commit, (std::array<std::int32_t, 2>{750, 750}));

  const Node& reraise = child(t, facing, 2);
  EXPECT_EQ(reraise.player, 0);
  EXPECT_EQ(reraise.commit, (std::array<std::int32_t, 2>{750, 3250}));

  const Node& check = child(t, root, 0);
  EXPECT_EQ(check.player, 1);
  const Node& chance = child(t, check, 0);
  EXPECT_EQ(chance.kind, NodeKind::kChance);
  EXPECT_EQ(chance.street, 0);
  ASSERT_EQ(chance.children.size(), 1u);
  const Node& turn = child(t, chance, 0);
  EXPECT_EQ(turn.kind, NodeKind::kDecision);
  EXPECT_EQ(turn.player, 0);
  EXPECT_EQ(turn.street, 1);
}

// Amounts on the turn are street totals: a raise after a called flop bet is
// measured from the turn's starting commitment, not from the tree's start.
TEST(TreeTest, AmountsAreStreetTotalsAfterEarlierStreets) {
  TreeConfig c = base_config();
  set_all_sizes(c, {75}, {100});
  const Tree t = build_ok(c);
  const Node& turn = child(t, child(t, child(t, t.nodes[0], 1), 1), 0);
  ASSERT_EQ(turn.street, 1);
  EXPECT_EQ(turn.commit, (std::array<std::int32_t, 2>{750, 750}));
  // pot 2500: bet 1875, then raise pot after calling 1000 + 2 x 2625 = 6250,
  // capped at 10000 - 2625 = 7375 -> increment 6250, street total 1875 + 6250.
  EXPECT_EQ(turn.actions, acts({{K::kCheck, 0}, {K::kBet, 1875}}));
  const Node& facing = child(t, turn, 1);
  EXPECT_EQ(facing.commit, (std::array<std::int32_t, 2>{2625, 750}));
  EXPECT_EQ(facing.actions, acts({{K::kFold, 0}, {K::kCall, 0}, {K::kRaise, 8125}}));
  EXPECT_EQ(child(t, facing, 2).commit, (std::array<std::int32_t, 2>{2625, 8875}));
}

TEST(TreeTest, RootActionsFollowSizingRules) {
  struct Case {
    const char* name;
    std::int32_t pot, stack;
    double threshold;
    std::vector<double> bet;
    std::vector<Action> actions;
  };
  const Case cases[] = {
      {"snap and cap", 1000, 900, 0.15, {50, 75, 100}, {{K::kCheck, 0}, {K::kBet, 500}, {K::kBet, 900}}},
      {"small bet raised to big blind", 1000, 10000, 0.15, {2}, {{K::kCheck, 0}, {K::kBet, 100}}},
      {"no snap while pot below behind", 1000, 10000, 10.0, {75}, {{K::kCheck, 0}, {K::kBet, 750}}},
      {"equal amounts merge, order free", 1000, 10000, 0.15, {75, 50, 75.04, 50},
       {{K::kCheck, 0}, {K::kBet, 500}, {K::kBet, 750}}},
      {"empty bet list", 1000, 10000, 0.15, {}, {{K::kCheck, 0}}},
      // 0.5 per cent of 100100 is exactly 500.5; halves round away from zero.
      {"halves away from zero", 100100, 1000000, 0.15, {0.5}, {{K::kCheck, 0}, {K::kBet, 501}}},
      // Sizes above the cap of min(behind, pot) stop at the pot.
      {"pot-limit cap", 1000, 10000, 0.15, {300}, {{K::kCheck, 0}, {K::kBet, 1000}}},
      // A bet below the big blind and above the stack becomes the stack.
      {"big blind above the stack", 1000, 50, 0.0, {1}, {{K::kCheck, 0}, {K::kBet, 50}}},
  };
  for (const Case& k : cases) {
    TreeConfig c = base_config();
    c.pot = k.pot;
    c.stack = k.stack;
    c.allin_threshold = k.threshold;
    c.sizes[0][0].bet = k.bet;
    EXPECT_EQ(build_ok(c).nodes[0].actions, k.actions) << k.name;
  }
}

TEST(TreeTest, RiverUsesItsOwnThreshold) {
  // Pot 1000, stack 900, bet 50% = 500: (1000 + 1000) x th >= 400 snaps at 0.2.
  struct Case {
    std::uint8_t street;
    double flop_threshold, river_threshold;
    std::int32_t amount;
  };
  const Case cases[] = {
      {0, 0.2, 0.0, 900}, {0, 0.0, 0.2, 500}, {1, 0.2, 0.0, 900},
      {2, 0.2, 0.0, 500}, {2, 0.0, 0.2, 900},
  };
  for (const Case& k : cases) {
    TreeConfig c = base_config();
    c.stack = 900;
    c.street = k.street;
    c.allin_threshold = k.flop_threshold;
    c.river_allin_threshold = k.river_threshold;
    c.sizes[0][k.street].bet = {50};
    const Tree t = build_ok(c);
    EXPECT_EQ(t.nodes[0].actions, acts({{K::kCheck, 0}, {K::kBet, k.amount}}))
        << int(k.street) << " " << k.flop_threshold << " " << k.river_threshold;
  }
}

TEST(TreeTest, SizesArePerPlayerAndStreet) {
  TreeConfig c = base_config();
  c.sizes[0][0].bet = {50};
  c.sizes[1][0].bet = {100};
  c.sizes[0][1].bet = {25};
  c.sizes[1][0].raise = {50};
  c.sizes[0][0].raise = {100};
  const Tree t = build_ok(c);
  const Node& root = t.nodes[0];
  EXPECT_EQ(root.actions, acts({{K::kCheck, 0}, {K::kBet, 500}}));
  // Player 1 facing player 0's bet uses player 1's flop raise list.
  const Node& facing = child(t, root, 1);
  EXPECT_EQ(facing.actions, acts({{K::kFold, 0}, {K::kCall, 0}, {K::kRaise, 1500}}));
  // Player 1 after a check uses player 1's flop bet list.
  const Node& after_check = child(t, root, 0);
  EXPECT_EQ(after_check.actions, acts({{K::kCheck, 0}, {K::kBet, 1000}}));
  // Facing that bet player 0 uses its own flop raise list.
  EXPECT_EQ(child(t, after_check, 1).actions,
            acts({{K::kFold, 0}, {K::kCall, 0}, {K::kRaise, 4000}}));
  // The turn uses the turn lists.
  const Node& turn = child(t, child(t, after_check, 0), 0);
  ASSERT_EQ(turn.street, 1);
  EXPECT_EQ(turn.actions, acts({{K::kCheck, 0}, {K::kBet, 250}}));
  EXPECT_EQ(child(t, turn, 0).actions, acts({{K::kCheck, 0}}));
}

TEST(TreeTest, RaiseBelowLastIncrementBecomesMinimum) {
  TreeConfig c = base_config();
  c.sizes[0][0].bet = {75};
  c.sizes[1][0].raise = {10};
  const Tree t = build_ok(c);
  EXPECT_EQ(child(t, t.nodes[0], 1).actions,
            acts({{K::kFold, 0}, {K::kCall, 0}, {K::kRaise, 1500}}));
}

TEST(TreeTest, RaiseCapCountsBetsAndRaisesTogether) {
  struct Case {
    std::uint8_t cap;
    int depth;  // bets and raises before the decision that only folds or calls
  };
  for (const Case k : {Case{1, 1}, Case{2, 2}, Case{3, 3}}) {
    TreeConfig c = base_config();
    c.stack = 1000000;
    c.raise_cap = k.cap;
    set_all_sizes(c, {50}, {50});
    const Tree t = build_ok(c);
    const Node* n = &t.nodes[0];
    for (int i = 0; i < k.depth; ++i) {
      ASSERT_GE(n->actions.size(), 2u);
      const Action last = n->actions.back();
      EXPECT_EQ(last.kind, i == 0 ? K::kBet : K::kRaise);
      n = &child(t, *n, n->actions.size() - 1);
    }
    EXPECT_EQ(n->actions, acts({{K::kFold, 0}, {K::kCall, 0}})) << int(k.cap);
  }
}

TEST(TreeTest, AllInBetLeavesFoldOrCall) {
  TreeConfig c = base_config();
  c.stack = 900;
  set_all_sizes(c, {100}, {100});
  const Tree t = build_ok(c);
  ASSERT_EQ(t.nodes[0].actions, acts({{K::kCheck, 0}, {K::kBet, 900}}));
  const Node& facing = child(t, t.nodes[0], 1);
  EXPECT_EQ(facing.actions, acts({{K::kFold, 0}, {K::kCall, 0}}));
  // Calling an all-in deals out the remaining streets with no decisions.
  const Node& flop_end = child(t, facing, 1);
  EXPECT_EQ(flop_end.kind, NodeKind::kChance);
  EXPECT_EQ(flop_end.street, 0);
  const Node& turn_end = child(t, flop_end, 0);
  EXPECT_EQ(turn_end.kind, NodeKind::kChance);
  EXPECT_EQ(turn_end.street, 1);
  const Node& showdown = child(t, turn_end, 0);
  EXPECT_EQ(showdown.kind, NodeKind::kShowdown);
  EXPECT_EQ(showdown.commit, (std::array<std::int32_t, 2>{900, 900}));
}

TEST(TreeTest, RaiseSnapsAllInNearTheStack) {
  // Facing 750 with 2000 behind: the 10% raise becomes the 750 minimum; the pot
  // after calling (2500) is at least what is left behind (1250), and
  // (2500 + 2 x 750) x threshold against 1250 - 750 = 500 decides the snap.
  struct Case {
    double threshold;
    std::int32_t raise_to;
  };
  for (const Case k : {Case{0.15, 2000}, Case{0.125, 2000}, Case{0.12, 1500}}) {
    TreeConfig c = base_config();
    c.stack = 2000;
    c.allin_threshold = k.threshold;
    c.sizes[0][0].bet = {75};
    c.sizes[1][0].raise = {10};
    const Tree t = build_ok(c);
    EXPECT_EQ(child(t, t.nodes[0], 1).actions,
              acts({{K::kFold, 0}, {K::kCall, 0}, {K::kRaise, k.raise_to}}))
        << k.threshold;
  }
}

TEST(TreeTest, SmallTreesHaveExactShape) {
  struct Case {
    const char* name;
    std::uint8_t street;
    std::int32_t stack;
    std::vector<NodeKind> kinds;
  };
  const Case cases[] = {
      {"stack 0 on the flop", 0, 0, {NodeKind::kChance, NodeKind::kChance, NodeKind::kShowdown}},
      {"stack 0 on the river", 2, 0, {NodeKind::kShowdown}},
      {"river without sizes", 2, 10000,
       {NodeKind::kDecision, NodeKind::kDecision, NodeKind::kShowdown}},
      {"turn without sizes", 1, 10000,
       {NodeKind::kDecision, NodeKind::kDecision, NodeKind::kChance, NodeKind::kDecision,
        NodeKind::kDecision, NodeKind::kShowdown}},
  };
  for (const Case& k : cases) {
    TreeConfig c = base_config();
    c.street = k.street;
    c.stack = k.stack;
    const Tree t = build_ok(c);
    std::vector<NodeKind> kinds;
    for (const Node& n : t.nodes) kinds.push_back(n.kind);
    EXPECT_EQ(kinds, k.kinds) << k.name;
  }
  TreeConfig c = base_config();
  c.stack = 0;
  const Tree t = build_ok(c);
  EXPECT_EQ(t.nodes[0].street, 0);
  EXPECT_EQ(t.nodes[1].street, 1);
  EXPECT_EQ(t.nodes[2].street, 2);
}

TEST(TreeTest, RefusesBadConfigurationsInOrder) {
  struct Case {
    const char* name;
    std::int32_t pot, stack;
    std::uint8_t street;
    std::string message;
  };
  const Case cases[] = {
      {"pot 0 before negative stack", 0, -1, 7, "The pot must be greater than zero."},
      {"negative pot", -5, 100, 0, "The pot must be greater than zero."},
      {"stack before street", 1000, -1, 3, "The stack cannot be negative."},
      {"street", 1000, 100, 3, "Unknown street."},
  };
  for (const Case& k : cases) {
    TreeConfig c = base_config();
    c.pot = k.pot;
    c.stack = k.stack;
    c.street = k.street;
    auto t = Tree::build(c);
    ASSERT_FALSE(t.ok()) << k.name;
    EXPECT_EQ(t.error(), k.message) << k.name;
  }
}

TEST(TreeTest, NodeCapIsInclusive) {
  TreeConfig c = base_config();
  c.street = 2;
  set_all_sizes(c, {75}, {100});
  c.node_cap = 21;  // the tree has exactly 21 nodes
  EXPECT_EQ(build_ok(c).nodes.size(), 21u);
  c.node_cap = 20;
  auto t = Tree::build(c);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), "The betting tree exceeds 20 nodes. Use fewer bet sizes or a lower raise cap.");
}

TEST(TreeTest, DefaultNodeCapRefusesHugeTree) {
  TreeConfig c = base_config();
  c.raise_cap = 8;
  c.stack = 1000000;
  set_all_sizes(c, {25, 50, 75, 100, 150}, {33, 50, 100});
  auto t = Tree::build(c);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(),
            "The betting tree exceeds 200000 nodes. Use fewer bet sizes or a lower raise cap.");
}

// The count that sizes a tree without building it gives the node count the
// build gives, or the build's own refusal, on every kind of spot: streets,
// all-in snaps, stacks that run out, raise caps, lopsided and huge sizes, and
// trees just over their cap.
TEST(TreeTest, SizeCountsWhatBuildBuilds) {
  struct Case {
    const char* name;
    std::uint8_t street;
    std::int32_t pot, stack;
    std::vector<double> bet, raise;
    std::uint8_t cap;
    double threshold;
    std::uint64_t node_cap;
  };
  const Case cases[] = {
      {"flop 33,75,150/50,100 cap 4", 0, 1000, 10000, {33, 75, 150}, {50, 100}, 4, 0.15, 200000},
      {"turn, deep", 1, 1000, 100000, {25, 50, 100}, {33, 100}, 5, 0.0, 200000},
      {"river", 2, 1000, 10000, {50, 100}, {100}, 3, 0.15, 200000},
      {"short stack snapping all in", 0, 1000, 1500, {33, 75}, {100}, 4, 0.5, 200000},
      {"stack 0", 0, 1000, 0, {50}, {100}, 4, 0.15, 200000},
      {"no sizes", 0, 1000, 10000, {}, {}, 4, 0.15, 200000},
      {"cap 0", 0, 1000, 10000, {50}, {100}, 0, 0.15, 200000},
      {"sizes past the stack", 0, 1000, 3000, {10, 400, 1000}, {5, 300}, 6, 0.0, 200000},
      {"huge pot", 0, 2000000000, 2000000000, {50, 100}, {100}, 3, 0.2, 200000},
      {"over the cap", 0, 1000, 10000, {33, 75, 150}, {50, 100}, 4, 0.15, 9974},
      {"over the default cap", 0, 1000, 1000000, {25, 50, 75, 100, 150}, {33, 50, 100}, 8, 0.15, 200000},
      {"bad street", 3, 1000, 100, {50}, {100}, 4, 0.15, 200000},
      {"bad pot", 0, 0, 100, {50}, {100}, 4, 0.15, 200000},
  };
  for (const Case& k : cases) {
    TreeConfig c = base_config();
    c.street = k.street;
    c.pot = k.pot;
    c.stack = k.stack;
    c.raise_cap = k.cap;
    c.allin_threshold = k.threshold;
    c.node_cap = k.node_cap;
    set_all_sizes(c, k.bet, k.raise);
    c.sizes[1][0] = StreetSizes{{80}, {60}};  // the second player's own flop sizes
    const Result<Tree> built = Tree::build(c);
    const Result<std::uint64_t> counted = Tree::size(c);
    ASSERT_EQ(counted.ok(), built.ok()) << k.name;
    if (built) EXPECT_EQ(*counted, built->nodes.size()) << k.name;
    else EXPECT_EQ(counted.error(), built.error()) << k.name;
  }
}

// Sums that pass the i32 range must neither wrap nor trap: the pot after
// calling and the snap test are computed in 64 bits.
TEST(TreeTest, LargeAmountsDoNotOverflow) {
  TreeConfig c = base_config();
  c.pot = 2'000'000'000;
  c.stack = 2'000'000'000;
  c.raise_cap = 2;
  set_all_sizes(c, {25, 1e300}, {100});
  const Tree t = build_ok(c);
  // The huge size saturates, stops at the cap and is the whole stack.
  EXPECT_EQ(t.nodes[0].actions,
            acts({{K::kCheck, 0}, {K::kBet, 500'000'000}, {K::kBet, 2'000'000'000}}));
  // Facing 5e8 the pot after calling is 3e9, beyond i32: the raise is capped
  // at the 1.5e9 left behind, which is all in.
  EXPECT_EQ(child(t, t.nodes[0], 1).actions,
            acts({{K::kFold, 0}, {K::kCall, 0}, {K::kRaise, 2'000'000'000}}));
  EXPECT_EQ(child(t, t.nodes[0], 2).actions, acts({{K::kFold, 0}, {K::kCall, 0}}));
}

TEST(TreeTest, ActionJson) {
  std::string out;
  append_actions_json(out, acts({{K::kFold, 0},
                                 {K::kCheck, 0},
                                 {K::kCall, 0},
                                 {K::kBet, 750},
                                 {K::kRaise, 3250}}));
  EXPECT_EQ(out,
            R"([{"kind":"fold"},{"kind":"check"},{"kind":"call"},)"
            R"({"kind":"bet","amount":750},{"kind":"raise","amount":3250}])");
  out = "x";
  append_action_json(out, {K::kBet, -3});
  EXPECT_EQ(out, R"(x{"kind":"bet","amount":-3})");
  out.clear();
  append_actions_json(out, {});
  EXPECT_EQ(out, "[]");
}

// ---- Long size lists: a node's actions depend on the distinct amounts its
// sizes give, so a list's length, order and repeats change nothing.

// The base spot on the river, with a river all-in threshold of its own.
TreeConfig river() {
  TreeConfig c = base_config();
  c.street = 2;
  c.river_allin_threshold = 0.2;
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
    TreeConfig c = river();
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
  TreeConfig short_config = river();
  TreeConfig long_config = river();
  set_all_sizes(short_config, hundred, hundred);
  set_all_sizes(long_config, long_list, long_list);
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
