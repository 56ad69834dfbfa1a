// The read-outs of one preflop decision of the multi-player solver, every
// class at once.
#include <cmath>
#include <limits>

#include "core/fatal.h"
#include "preflop/multi/solver.h"

namespace plo::preflop::multi {
namespace {
constexpr std::uint64_t kClasses = kClassCount;

// Class c's shares of k weights into the action-major `out`:
// each weight over their sum, or uniform when the sum is not above 0.
void shares(const float* w, std::size_t k, std::uint64_t c, std::vector<float>& out) {
  float total = 0;
  for (std::size_t a = 0; a < k; ++a) total += w[a];
  // Weights 3, 1, 0 become 0.75, 0.25, 0. All classes of action 0 come first in `out`, then all of
  // action 1.
  for (std::size_t a = 0; a < k; ++a) out[a * kClasses + c] = total > 0 ? w[a] / total : 1.0f / static_cast<float>(k);
}
}  // namespace

// The range test has to come first, as it guards the index into `preflop_index`, which is as long
// as `walk_nodes`. Postflop decisions and endings carry -1 and fail the check.
const WalkNode& MultiSolver::preflop_decision(std::uint32_t node) const {
  PLO_CHECK(node < walk_nodes.size() && preflop_index[node] >= 0);
  return walk_nodes[node];
}

std::vector<float> MultiSolver::preflop_strategy(std::uint32_t node) const {
  const WalkNode& w = preflop_decision(node);
  const std::size_t k = w.child_count;
  std::vector<float> out(k * kClasses);
  float s[kMaxActions];
  // Sums as stored, never clamped.
  for (std::uint64_t c = 0; c < kClasses; ++c) {
    for (std::size_t a = 0; a < k; ++a) s[a] = sums.get(w.start + c * w.stride + a);
    shares(s, k, c, out);
  }
  return out;
}

// Regret matching on the regrets as they stand now, not the average: regrets 6, -2, 2 give 0.75,
// 0, 0.25. A class with no positive regret plays uniformly.
std::vector<float> MultiSolver::preflop_current(std::uint32_t node) const {
  const WalkNode& w = preflop_decision(node);
  const std::size_t k = w.child_count;
  std::vector<float> out(k * kClasses);
  float plus[kMaxActions];
  for (std::uint64_t c = 0; c < kClasses; ++c) {
    for (std::size_t a = 0; a < k; ++a) {
      const float r = regrets.get(w.start + c * w.stride + a);
      plus[a] = r > 0 ? r : 0.0f;
    }
    shares(plus, k, c, out);
  }
  return out;
}

// A class whose stored weight is not above 0 reads as NaN, so callers must test for it before
// doing arithmetic.
std::vector<float> MultiSolver::preflop_values(std::uint32_t node) const {
  const WalkNode& w = preflop_decision(node);
  const std::uint64_t base = static_cast<std::uint64_t>(w.preflop_index) * kClasses;
  std::vector<float> out(kClasses);
  for (std::uint64_t c = 0; c < kClasses; ++c)
    out[c] = node_values.weight(base + c) > 0 ? node_values.get(base + c) : std::numeric_limits<float>::quiet_NaN();
  return out;
}

std::vector<float> MultiSolver::preflop_action_values(std::uint32_t node) const {
  const WalkNode& w = preflop_decision(node);
  return action_values.get(static_cast<std::size_t>(w.preflop_index), preflop_values(node));
}

void MultiSolver::reset_average() {
  sums.clear();
  node_values.clear();
  action_values.clear();
  action_values.set_valid(true);
  marks.clear();
  settling.reset();
  // Marks resume five iterations from now. `iterate` needs three of them before it sets `settling`
  // again.
  next_mark = iteration + 5;
}

}  // namespace plo::preflop::multi
