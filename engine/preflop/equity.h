#pragma once
// Preflop equity of every hand class of a range against one to five opposing
// ranges, by Monte Carlo over random boards.

#include <cstdint>
#include <span>
#include <vector>

#include "preflop/classes.h"
#include "preflop/showdown.h"

namespace plo::preflop {

// Weights are per class (16,432 each). Returns one f32 per class: the share
// of the pot won at showdown, or NaN for classes never dealt (no hero weight,
// or an opponent range without positive weight). Boards run on the pool in
// fixed chunks added in chunk order, so a seed gives the same bits at any
// thread count.
std::vector<float> equity(const Classes& classes, std::span<const ComboPairs> pairs, std::span<const float> hero,
                          std::span<const std::vector<float>> opponents, std::uint64_t boards, std::uint64_t seed);

}  // namespace plo::preflop
