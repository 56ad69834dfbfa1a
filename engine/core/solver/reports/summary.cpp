// Line summaries: a pre-order walk over the first street's decisions under
// the average strategies. Only reads the game: every node is located from
// the root without values, and its paths deal no card.

#include "core/solver/reports/summary.h"

#include <cmath>
#include <limits>

#include "core/solver/game.h"

namespace plo {

std::vector<float> range_frequencies(const NodeView& view) {
  if (view.kind != NodeKind::kDecision) return {};
  const int p = view.player;
  const std::vector<float>& reach = view.reach[p];
  const std::vector<std::uint32_t>& score = view.score[p];
  const std::size_t hands = reach.size();
  const std::size_t actions = view.actions.size();
  PLO_CHECK(score.size() == hands && view.strategy.size() == actions * hands);
  std::vector<float> frequency(actions, 0.0f);
  double mass = 0;
  for (std::size_t h = 0; h < hands; ++h)
    if (score[h] != 0) mass += static_cast<double>(reach[h]);
  if (!(mass > 0)) return frequency;
  for (std::size_t a = 0; a < actions; ++a) {
    const float* row = view.strategy.data() + a * hands;
    double sum = 0;
    for (std::size_t h = 0; h < hands; ++h)
      if (score[h] != 0) sum += static_cast<double>(row[h]) * static_cast<double>(reach[h]);
    frequency[a] = static_cast<float>(sum / mass);
  }
  return frequency;
}

float weighted_mean(std::span<const float> values, std::span<const float> mass, std::span<const float> reach) {
  PLO_CHECK(values.size() == mass.size() && values.size() == reach.size());
  double sum = 0, weight = 0;
  for (std::size_t h = 0; h < values.size(); ++h) {
    const double w = static_cast<double>(mass[h]) * static_cast<double>(reach[h]);
    if (!(w > 0) || std::isnan(values[h])) continue;
    sum += w * static_cast<double>(values[h]);
    weight += w;
  }
  return weight > 0 ? static_cast<float>(sum / weight) : std::numeric_limits<float>::quiet_NaN();
}

Status Game::summarize(std::vector<std::uint64_t>& path, float reached, std::vector<LineSummary>& lines) const {
  std::vector<float> frequency;
  {
    // The view (two full ranges of arrays) is let go before the walk goes
    // deeper, so a summary holds one view at a time.
    std::vector<PathStep> steps;
    steps.reserve(path.size());
    for (std::uint64_t a : path) steps.push_back(PathStep::action(static_cast<std::uint32_t>(a)));
    auto located = locate_with(steps, false);
    if (!located) return fail(located.error());
    NodeView& view = *located;
    // The first street ends at its first chance, fold or showdown node.
    if (view.kind != NodeKind::kDecision) return ok();
    frequency = range_frequencies(view);
    lines.push_back(LineSummary{path, view.player, view.pot, view.street_commit, std::move(view.actions), frequency,
                                reached});
  }

  for (std::size_t a = 0; a < frequency.size(); ++a) {
    path.push_back(a);
    const Status below = summarize(path, reached * frequency[a], lines);
    path.pop_back();
    if (!below) return below;
  }
  return ok();
}

}  // namespace plo
