#pragma once
// A seat's range once the flop is known: hands off the flop with their
// weights, masks, an alias table for constant-time weighted draws, and hand
// classes under the suit permutations that leave the flop and every seat's
// weighted range unchanged.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/cards.h"
#include "core/result.h"

namespace plo::preflop::threeway {

using SuitMap = std::array<std::uint8_t, 4>;  // suit s becomes map[s]

inline Card map_card(const SuitMap& sigma, Card c) {
  return static_cast<Card>(c - (c & 3) + sigma[c & 3]);
}
CardSet map_mask(const SuitMap& sigma, CardSet mask);

struct Alias {
  std::vector<float> keep;
  std::vector<std::uint32_t> alias;
};

// Walker's alias method in Vose's form.
Alias alias_table(std::span<const float> weights);

struct Hands {
  std::vector<std::array<Card, 4>> cards;  // ascending
  std::vector<float> weights;              // above 0
  std::vector<CardSet> masks;
  std::vector<float> keep;
  std::vector<std::uint32_t> alias;
  std::vector<std::uint32_t> classes;  // class of each hand
  std::vector<float> class_weights;    // one per class

  std::size_t size() const { return cards.size(); }
  std::size_t class_count() const { return class_weights.size(); }
};

inline constexpr const char* kNoHandsLeft = "A range has no hands left once the flop's cards are taken out.";

// A blank text (white space only) stands for every hand off the flop.
Result<Hands> hands_of(std::string_view range_text, CardSet flop_mask);

// The identity first, then the other permutations that fix the flop and map
// every seat's weighted range onto itself.
std::vector<SuitMap> symmetries(CardSet flop_mask, std::span<const Hands> seats);

// Rewrites every seat's classes and class weights from the symmetry list.
void assign_classes(std::span<Hands> seats, std::span<const SuitMap> symmetry_list);

}  // namespace plo::preflop::threeway
