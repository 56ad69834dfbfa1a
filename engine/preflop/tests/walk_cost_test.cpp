#include "preflop/walk_cost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/random.h"

namespace plo::preflop {
namespace {

// A tree written out: seat -1 with one child is a street change, no
// children a fold or showdown.
struct TestNode {
  int seat = -1;
  std::vector<std::uint32_t> children;
};

void feed(const std::vector<TestNode>& tree, std::uint32_t n, WalkCounter& counter) {
  const TestNode& node = tree[n];
  if (node.children.empty()) counter.leaf();
  else if (node.seat < 0) counter.pass();
  else counter.decision(node.seat, static_cast<std::uint32_t>(node.children.size()));
  for (std::uint32_t c : node.children) feed(tree, c, counter);
}

// What a walk of `seat` visits, straight from the definition: a decision
// counts its actions.
double visits(const std::vector<TestNode>& tree, std::uint32_t n, int seat, bool most) {
  const TestNode& node = tree[n];
  if (node.children.empty()) return 1;
  if (node.seat < 0) return visits(tree, node.children[0], seat, most);
  double sum = 0, top = 0;
  for (std::uint32_t c : node.children) {
    const double v = visits(tree, c, seat, most);
    sum += v;
    top = std::max(top, v);
  }
  const double own = static_cast<double>(node.children.size());
  if (node.seat == seat) return own + sum;
  return own + (most ? top : sum / static_cast<double>(node.children.size()));
}

TEST(WalkCounter, CountsWhatEachSeatsWalkVisits) {
  // Seat 0 folds or bets; seat 1 then folds, calls, or calls into a street
  // where seat 0 checks or bets.
  const std::vector<TestNode> tree = {
      {0, {1, 2}}, {}, {1, {3, 4, 5}}, {}, {}, {-1, {6}}, {0, {7, 8}}, {}, {},
  };
  WalkCounter counter(2);
  feed(tree, 0, counter);
  const WalkNodes& w = counter.total();
  struct Case {
    int seat;
    double mean, most;
  };
  // Seat 0 tries both of its actions and one of seat 1's three, whose third
  // leads to seat 0's decision of two actions and two leaves; seat 1 the
  // other way round. A decision counts its actions, a leaf one.
  for (const Case& c : {Case{0, 2 + 1 + (3 + (1 + 1 + 4) / 3.0), 2 + 1 + (3 + 4)},
                        Case{1, 2 + (1 + 8) / 2.0, 2 + 8}}) {
    SCOPED_TRACE(c.seat);
    EXPECT_DOUBLE_EQ(w.mean[c.seat], c.mean);
    EXPECT_DOUBLE_EQ(w.most[c.seat], c.most);
  }
}

TEST(WalkCounter, AgreesWithTheDefinitionOnRandomTrees) {
  std::uint64_t state = 7;
  for (int trial = 0; trial < 200; ++trial) {
    const int seats = 2 + static_cast<int>(splitmix_next(state) % 5);
    std::vector<TestNode> tree(1);
    // Grown breadth-first to a few hundred nodes, with depth enough for
    // sampled and tried decisions to nest.
    for (std::size_t at = 0; at < tree.size() && tree.size() < 400; ++at) {
      const std::uint64_t r = splitmix_next(state);
      if (at > 0 && r % 4 == 0) continue;  // a leaf
      if (at > 0 && r % 4 == 1) {
        tree[at].seat = -1;
        tree[at].children = {static_cast<std::uint32_t>(tree.size())};
        tree.emplace_back();
        continue;
      }
      tree[at].seat = static_cast<int>((r >> 8) % static_cast<std::uint64_t>(seats));
      const std::uint32_t k = 1 + static_cast<std::uint32_t>((r >> 16) % 5);
      for (std::uint32_t i = 0; i < k; ++i) {
        tree[at].children.push_back(static_cast<std::uint32_t>(tree.size()));
        tree.emplace_back();
      }
    }
    WalkCounter counter(seats);
    feed(tree, 0, counter);
    for (int s = 0; s < seats; ++s) {
      EXPECT_NEAR(counter.total().mean[s], visits(tree, 0, s, false), 1e-9 * visits(tree, 0, s, false));
      EXPECT_EQ(counter.total().most[s], visits(tree, 0, s, true));
    }
  }
}

}  // namespace
}  // namespace plo::preflop
