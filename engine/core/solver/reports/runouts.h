#pragma once
// The run-out report of a chance node: for every card the deal can bring,
// how the next decision's player plays as a range, each player's equity and,
// when the card is the river, each player's value (`Game::runouts`,
// runouts.cpp).

#include <array>
#include <vector>

#include "core/cards.h"
#include "core/solver/reports/view.h"

namespace plo {

struct RunoutRow {
  Card card = 0;
  // Per action of the decision after the card: the acting player's range
  // frequency; empty when no decision follows the card.
  std::vector<float> frequency;
  // Each player's equity after the card, weighted over the player's hands;
  // NaN when no hand carries weight.
  std::array<float, 2> equity{};
  // Each player's value after a river card, in chips per unit of opponent
  // mass, weighted the same way; NaN for both before the river.
  std::array<float, 2> ev{};
};

struct RunoutReport {
  // The node reached with the lowest dealable card, without values: its
  // kind, player and actions describe the node that follows every card.
  NodeView view;
  std::vector<RunoutRow> rows;  // ascending card code
};

inline constexpr const char* kNoCardDealt = "No card is dealt at this point.";

}  // namespace plo
