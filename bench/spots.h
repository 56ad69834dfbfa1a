#pragma once
// Building the reference spots the benchmarks share.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/solver/game.h"

namespace bench {

// Every `step`-th hand of the full range on `board_text`, from `offset`, as
// range text: a spread of every kind of hand at a chosen size.
inline std::string spread_range(const std::string& board_text, std::size_t step, std::size_t offset) {
  const std::vector<plo::Card> board = plo::parse_cards(board_text).value();
  plo::CardSet dead = 0;
  for (plo::Card c : board) dead |= plo::card_bit(c);
  const plo::Range all = plo::Range::full(dead);
  std::string text;
  for (std::size_t i = offset; i < all.size(); i += step) {
    for (plo::Card c : all.hands[i]) text += plo::card_text(c);
    text += ' ';
  }
  return text;
}

// The game of a spot; a refusal ends the benchmark with its sentence.
inline std::unique_ptr<plo::Game> make_game(const std::string& json) {
  auto config = plo::read_spot_config(json);
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    std::exit(1);
  }
  auto game = plo::Game::create(*config);
  if (!game) {
    std::fprintf(stderr, "%s\n", game.error().c_str());
    std::exit(1);
  }
  return std::move(game).value();
}

}  // namespace bench
