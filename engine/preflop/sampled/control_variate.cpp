// Variance reduction of the preflop regrets: exact per-class values of every
// preflop node under frozen current strategies (240 boards, full card
// removal), and a correction after each traversal that replaces the sampled
// part of the expected regret by its exact counterpart.
#include <tbb/parallel_for.h>

#include "core/eval.h"
#include "preflop/sampled/solver.h"
#include "preflop/solver.h"

namespace plo::preflop {
namespace {

constexpr std::uint64_t kClasses = kClassCount;

}  // namespace

// Freezes the current strategy of each preflop decision and derives both seats' class values from
// it. The result is installed only at the end, so correct() reads strategies and values that
// belong together.
void SampledSolver::snapshot(std::uint64_t seed) {
  auto cv = std::make_unique<sampled::ControlVariate>();
  const std::size_t tree_nodes = tree.nodes.size();
  cv->strategies.resize(tree_nodes);
  for (std::size_t k = 0; k < tree_nodes; ++k) {
    const sampled::Node& walk = nodes[static_cast<std::size_t>(node_map[k])];
    if (walk.kind != sampled::Kind::kDecision) continue;
    const sampled::Table& t = tables[static_cast<std::size_t>(walk.table)];
    const int n = static_cast<int>(t.actions);
    std::vector<float>& s = cv->strategies[k];
    s.resize(std::size_t(n) * kClasses);
    float row[sampled::kMaxActions];
    for (std::uint64_t c = 0; c < kClasses; ++c) {
      current(t.base + c * t.stride, n, row);
      // Stored by action first, unlike the table rows, which hold one class each: action 1 of
      // class 5 sits at kClasses + 5.
      for (int a = 0; a < n; ++a) s[a * kClasses + c] = row[a];
    }
  }

  std::uint64_t state = seed ^ 0xc017a1;
  std::vector<std::array<Card, 5>> cards(sampled::kSnapshotBoards);
  // All boards are drawn in sequence from one state before the parallel build, so they depend on
  // the seed and not on thread timing.
  for (auto& b : cards) {
    const std::uint64_t packed = deal_board(state);
    for (int i = 0; i < 5; ++i) b[i] = static_cast<Card>(packed >> (8 * i));
  }
  std::vector<Board> boards(cards.size());
  tbb::parallel_for(std::size_t{0}, cards.size(), [&](std::size_t i) { boards[i] = Board::build(*classes, cards[i]); });

  const double big_blind = static_cast<double>(config.tree.big_blind);
  for (int p = 0; p < 2; ++p) {
    NodeValues values = solver::terminal_values(tree, *classes, boards, p, cv->strategies);
    solver::node_values::fill(tree, kClasses, p, 0, cv->strategies, values);
    std::vector<std::vector<float>>& out = cv->values[p];
    out.resize(tree_nodes);
    for (std::size_t k = 0; k < tree_nodes; ++k) {
      // A node without values keeps an empty list, which correct() reads as 0.
      if (!values[k]) continue;
      const std::vector<double>& x = *values[k];
      const std::size_t n = std::min<std::size_t>(x.size(), kClasses);
      out[k].resize(n);
      // From class total to value per hand, then from chips to big blinds: a total of 2400 over 12
      // hands is 200, or 2 with a big blind of 100.
      for (std::size_t c = 0; c < n; ++c)
        out[k][c] = static_cast<float>((x[c] / static_cast<double>(classes->class_size[c])) / big_blind);
    }
  }
  control_variate = std::move(cv);
}

// Returns seat i's value of this one deal below node n, in big blinds, under the frozen
// strategies, and adjusts the regrets at seat i's decisions on the way back up. weight is the
// product of the opponent's frozen probabilities on the path.
float SampledSolver::correct(const sampled::ControlVariate& cv, int i, const std::array<sampled::SeatHand, 2>& hands,
                             std::uint32_t n, float weight, std::uint64_t& state) {
  const tree::TreeNode& node = tree.nodes[n];
  const float big_blind = static_cast<float>(config.tree.big_blind);
  // With 100 and 300 put in and a big blind of 100, a fold by seat 0 is worth -1 to seat 0 and +1
  // to seat 1.
  if (node.kind == tree::NodeKind::kFold)
    return node.who == i ? -static_cast<float>(node.contributions[i]) / big_blind
                         : static_cast<float>(node.contributions[1 - i]) / big_blind;
  if (node.kind != tree::NodeKind::kDecision) {
    const std::uint32_t s = hands[i].strength, o = hands[1 - i].strength;
    if (s > o) return static_cast<float>(node.contributions[1 - i]) / big_blind;
    if (s == o) return 0.0f;
    return -static_cast<float>(node.contributions[i]) / big_blind;
  }
  const int e = node.who;
  const std::uint64_t f = hands[e].rows[0];
  const std::vector<float>& pi = cv.strategies[n];
  const std::size_t count = node.children.size();
  if (e != i) {
    float total = 0;
    for (std::size_t j = 0; j < count; ++j) {
      const float p = pi[j * kClasses + f];
      total += p * correct(cv, i, hands, node.children[j], weight * p, state);
    }
    return total;
  }
  float v[sampled::kMaxActions];
  // Seat i's own probabilities stay out of weight, so an action it rarely takes still gets its
  // full correction.
  for (std::size_t j = 0; j < count; ++j) v[j] = correct(cv, i, hands, node.children[j], weight, state);
  const sampled::Table& table = tables[static_cast<std::size_t>(nodes[static_cast<std::size_t>(node_map[n])].table)];
  const std::uint64_t row = table.base + f * table.stride;
  float sigma[sampled::kMaxActions];
  // Read once before the additions below, so all actions are measured against the same strategy.
  current(row, static_cast<int>(count), sigma);
  float m = 0, expected = 0;
  float exact[sampled::kMaxActions];
  for (std::size_t j = 0; j < count; ++j) {
    const std::vector<float>& child = cv.values[i][node.children[j]];
    exact[j] = child.empty() ? 0.0f : child[f];
    m += sigma[j] * v[j];
    expected += sigma[j] * exact[j];
  }
  // The exact values are not multiplied by weight, so they must already include the opponent's
  // reach. With sigma 0.5 each, v of 2 and 0, exact values 0.6 and 0.2 and weight 0.5, the
  // brackets give 0.2 - 0.5 = -0.3 and -0.2 + 0.5 = 0.3.
  for (std::size_t j = 0; j < count; ++j)
    regrets.add(row + j, t * ((exact[j] - expected) - weight * (v[j] - m)), state);
  // Weighted by the frozen strategy rather than sigma, to match the strategies behind the exact
  // values.
  float out = 0;
  for (std::size_t j = 0; j < count; ++j) out += pi[j * kClasses + f] * v[j];
  return out;
}

}  // namespace plo::preflop
