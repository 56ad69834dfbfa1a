#pragma once
// Line summaries of a solve: every decision of the spot's first street with
// how its player plays there as a whole range and how much of the game
// reaches it (`Game::summarize`, summary.cpp). Also the two range-level
// measures that the summary and the run-out report share.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/solver/reports/view.h"
#include "core/tree.h"

namespace plo {

// One decision of the first street, fields in the order the host writes them.
struct LineSummary {
  std::vector<std::uint64_t> path;  // action indices from the root
  std::uint8_t player = 0;
  double pot = 0;                       // chips
  std::array<double, 2> street_commit{};  // chips put in on the current street
  std::vector<Action> actions;
  std::vector<float> frequency;  // per action: the range's share of it
  float reached = 0;             // product of the range frequencies on the path; 1 at the root
};

// Per action of a decision view, how often the acting player's range takes
// it: the reach-weighted mean of the hands' strategies over the hands that
// can be there (score not 0), summed in f64 in hand order. All 0 when those
// hands carry no reach; empty when the view is not a decision.
std::vector<float> range_frequencies(const NodeView& view);

// The mean of `values` weighted by mass x reach (f64, hand order), over the
// hands whose weight is above 0 and whose value is a number; NaN when no
// hand has weight.
float weighted_mean(std::span<const float> values, std::span<const float> mass, std::span<const float> reach);

}  // namespace plo
