// What a built heads-up solver answers about its preflop decisions. Lists are
// action-major over the classes: entry a x 16,432 + c.
#include <cmath>
#include <limits>

#include "preflop/sampled/solver.h"

namespace plo::preflop {
namespace {

constexpr std::uint64_t kClasses = kClassCount;

}  // namespace

// The result is ascending, and since preflop decisions are numbered in walk order, position k
// holds the decision whose record has preflop == k.
std::vector<std::uint32_t> SampledSolver::preflop_nodes() const {
  std::vector<std::uint32_t> out;
  out.reserve(preflop_decisions);
  for (std::uint32_t i = 0; i < records.size(); ++i)
    if (records[i].preflop >= 0) out.push_back(i);
  return out;
}

// Average strategy: each class's accumulated sums divided by their total, so sums 3 and 1 give
// 0.75 and 0.25. A class with no positive total gets 1/n for each action.
std::vector<float> SampledSolver::preflop_strategy(std::uint32_t node) const {
  const sampled::Record& r = records.at(node);
  PLO_CHECK(r.preflop >= 0);
  const int n = r.actions;
  std::vector<float> out(std::size_t(n) * kClasses);
  for (std::uint64_t c = 0; c < kClasses; ++c) {
    // Cells are stored class by class, stride apart, while the output is action-major, so the
    // indices swap here.
    const std::uint64_t row = r.base + c * r.stride;
    float total = -0.0f;
    for (int a = 0; a < n; ++a) total += sums.get(row + a);
    for (int a = 0; a < n; ++a)
      out[a * kClasses + c] = total > 0 ? sums.get(row + a) / total : 1.0f / static_cast<float>(n);
  }
  return out;
}

// Regret matching over one row: negative regrets count as zero and the rest are scaled to sum to
// 1, so 3, -1, 1 becomes 0.75, 0, 0.25. With no positive regret the row is uniform, which also
// avoids dividing by zero.
void SampledSolver::current(std::uint64_t entry, int actions, float* out) const {
  PLO_CHECK(actions >= 1 && actions <= sampled::kMaxActions);
  float plus[sampled::kMaxActions];
  float total = 0;
  for (int a = 0; a < actions; ++a) {
    const float x = regrets.get(entry + a);
    plus[a] = x > 0 ? x : 0.0f;
    total += plus[a];
  }
  if (total > 0) {
    const float inv = 1.0f / total;
    for (int a = 0; a < actions; ++a) out[a] = plus[a] * inv;
  } else {
    for (int a = 0; a < actions; ++a) out[a] = 1.0f / static_cast<float>(actions);
  }
}

std::vector<float> SampledSolver::preflop_current(std::uint32_t node) const {
  const sampled::Record& r = records.at(node);
  PLO_CHECK(r.preflop >= 0);
  const int n = r.actions;
  std::vector<float> out(std::size_t(n) * kClasses);
  float row[sampled::kMaxActions];
  for (std::uint64_t c = 0; c < kClasses; ++c) {
    current(r.base + c * r.stride, n, row);
    for (int a = 0; a < n; ++a) out[a * kClasses + c] = row[a];
  }
  return out;
}

std::vector<float> SampledSolver::preflop_values(std::uint32_t node) const {
  const sampled::Record& r = records.at(node);
  PLO_CHECK(r.preflop >= 0);
  std::vector<float> out(kClasses);
  // Values hold one cell per class and are indexed by the preflop decision number, not by the
  // record's table base.
  const std::uint64_t base = static_cast<std::uint64_t>(r.preflop) * kClasses;
  for (std::uint64_t c = 0; c < kClasses; ++c) out[c] = preflop_value_cells.get(base + c);
  return out;
}

std::vector<float> SampledSolver::preflop_action_values(std::uint32_t node) const {
  // This call goes first because it checks the node, which the unchecked records[node] below
  // relies on.
  const std::vector<float> values = preflop_values(node);
  return action_values.get(static_cast<std::size_t>(records[node].preflop), values);
}

// Regrets and the iteration count stay, so the current strategy survives while averaging restarts.
// At iteration 200 the next mark is due at 205.
void SampledSolver::reset_average() {
  sums.clear();
  preflop_value_cells.clear();
  action_values.clear();
  action_values.set_valid(true);
  marks.clear();
  settling.reset();
  next_mark = iteration + 5;
}

}  // namespace plo::preflop
