#pragma once
// Ranges of four-card hands with weights, and the reading of range text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/cards.h"
#include "core/result.h"

namespace plo {

// Four card codes, highest first.
using Hand = std::array<Card, 4>;

// Number of four-card hands from 52 cards: C(52, 4).
inline constexpr std::uint32_t kHandCombos = 270725;

constexpr CardSet hand_mask(const Hand& h) {
  return card_bit(h[0]) | card_bit(h[1]) | card_bit(h[2]) | card_bit(h[3]);
}

// Dense number of a hand in [0, kHandCombos): C(c0,4) + C(c1,3) + C(c2,2) + c3.
// The hand must hold four distinct codes below 52 in descending order; lookup
// tables indexed by it replace hash maps from hand to position.
std::uint32_t hand_combo_index(const Hand& h);

struct Range {
  std::vector<Hand> hands;
  std::vector<float> weights;  // one per hand

  std::size_t size() const { return hands.size(); }

  // Every hand of live cards (outside `dead`) with weight 1, in lexicographic
  // order of the ascending codes (lowest card changing slowest).
  static Range full(CardSet dead);

  // Keeps, in order, the hands of weight above 0 that hold no card of `dead`.
  void remove_dead(CardSet dead);
};

// True for exactly eight bytes: rank, suit, rank, suit, ... (either case).
bool shaped_like_hand(std::string_view text);

// Reads eight bytes of card text as a hand. Fails with "'{}' is not a
// four-card hand" or "'{}' uses the same card twice".
Result<Hand> parse_hand(std::string_view text);

// Reads a weight; `token_text` is what a failure quotes
// ("'{}' has an invalid weight"). Trailing "%" signs are ignored.
Result<float> parse_weight(std::string_view weight_text, std::string_view token_text);

// Reads range text: hands with optional weights, per cent or fractions,
// separated by white space, ",", ";" or "|". Hands keep the order of their
// first kept appearance; a repeated hand keeps its larger weight.
Result<Range> parse_range(std::string_view text);

}  // namespace plo
