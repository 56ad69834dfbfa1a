#pragma once
// Small games built from spot JSON, and a byte image of their solver state,
// shared by the solver tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/solver/game.h"

namespace plo::testing {

// The game of a spot; fails the current test (and returns null) on refusal.
std::unique_ptr<Game> make_game(const std::string& json);

// Every four-card hand of `cards` (two characters a card), space-separated:
// a range of a few hundred hands from a dozen cards.
std::string hands_of(const std::string& cards);

// Every store's regrets and sums (codes and scales when packed), chains
// included, in node order: equal images mean bit-identical solver state.
std::vector<std::uint8_t> store_image(const Game& game);

// Checks a measure against the four walks it stands for (average and best
// response per player, from the root), to the last bit.
void expect_separate_walks_give(Game& game, const Quality& q);

}  // namespace plo::testing
