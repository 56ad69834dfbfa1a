#pragma once
// Exact per-class values of the heads-up preflop tree for one player against
// the opponent's strategy, with full card removal: fold terminals exactly over
// all opponent hands, showdown terminals exactly on each of a list of boards,
// then backed up to every decision.

#include <optional>
#include <span>
#include <vector>

#include "preflop/classes.h"
#include "preflop/showdown.h"
#include "preflop/tree.h"

namespace plo::preflop {

// Per node: absent, or one f64 per class (hundredths of a big blind, summed
// over the class's hands, weighted by the opponent's reach).
using NodeValues = std::vector<std::optional<std::vector<double>>>;

namespace solver {

// strategy[node]: at a decision, action-major over the classes (entry
// a x 16,432 + k); only the opponent's decisions are read. Runs its fold
// nodes and board chunks on the pool; every sum is added in a fixed order.
NodeValues terminal_values(const tree::Tree& tree, const Classes& classes, std::span<const Board> boards, int player,
                           std::span<const std::vector<float>> strategy);

namespace node_values {

// Backs the terminal values up to `node` and every decision below it:
// the player's own choices weighted by its strategy, the opponent's summed.
void fill(const tree::Tree& tree, std::size_t classes, int player, std::uint32_t node,
          std::span<const std::vector<float>> strategy, NodeValues& values);

}  // namespace node_values
}  // namespace solver
}  // namespace plo::preflop
