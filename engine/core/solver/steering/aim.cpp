// Range aims: range-level targets toward which the regret updates of a
// player are steered while single hands stay free (the walk's side is in
// passes.cpp). Range locks make them from fixed frequencies, play profiles
// from the solver's play (profile.cpp); here is the range lock and the
// off-target figure that tells how far the play still is from its aims.

#include <cmath>
#include <limits>

#include "core/solver/game.h"

namespace plo {

namespace {

constexpr const char* kRangeShared =
    "Here hands share their play with similar hands on other boards, so the range cannot be held to "
    "frequencies. Solve the turn exactly to lock it.";

}  // namespace

Status Game::lock_range(std::span<const PathStep> path, std::span<const float> frequencies) {
  auto node = follow_actions(path);
  if (!node) return fail(node.error());
  if (!stores[*node]) return fail(kNotDecision);
  Store& store = *stores[*node];
  if (store.bucketed) return fail(kRangeShared);
  auto s = shares(frequencies, store.actions);
  if (!s) return fail(s.error());
  Aim aim;
  aim.targets.reserve(store.blocks * store.actions);
  for (std::uint64_t b = 0; b < store.blocks; ++b) aim.targets.insert(aim.targets.end(), s->begin(), s->end());
  aim.offsets.assign(aim.targets.size(), 0.0f);
  aim.measured = aim.targets;
  store.locked = false;
  store.aim = std::move(aim);
  return ok();
}

std::array<std::uint64_t, 2> Game::profiled_counts() const {
  std::array<std::uint64_t, 2> n{};
  for (std::size_t i = 0; i < stores.size(); ++i)
    if (stores[i] && stores[i]->aim && stores[i]->aim->base) ++n[tree.nodes[i].player];
  return n;
}

double Game::off_target() const {
  double sum = 0.0, weight = 0.0;
  std::vector<Seen> seen;
  for (int p = 0; p < 2; ++p) {
    bool aimed = false;
    for (std::size_t i = 0; i < stores.size() && !aimed; ++i)
      aimed = stores[i] && stores[i]->aim && tree.nodes[i].player == p;
    if (!aimed) continue;
    seen.clear();
    read_play(0, root_context(), p, ranges[p].weights, ranges[1 - p].weights, seen);
    for (const Seen& row : seen) {
      const Store& store = *stores[row.node];
      if (!store.aim) continue;
      const float* target = store.aim->targets.data() + row.block * store.actions;
      if (std::isnan(target[0]) || std::isnan(row.shares[0])) continue;
      double d = 0.0;
      for (std::uint64_t a = 0; a < store.actions; ++a)
        d += std::fabs(static_cast<double>(row.shares[a]) - static_cast<double>(target[a]));
      sum += 0.5 * d * row.weight;
      weight += row.weight;
    }
  }
  return weight > 0 ? 100.0 * sum / weight : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace plo
