#pragma once
// Pairs of suits that play the same role on the board and in both ranges, so
// that the game on a card of one suit mirrors the game on its twin.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/range.h"

namespace plo {

struct SuitSwap {
  // Per player: entry i is the index of the mirror of hand i (suits exchanged)
  // in that player's range. Each map is a permutation and its own inverse.
  std::array<std::vector<std::uint32_t>, 2> maps;
  std::array<std::uint8_t, 2> suits;  // a < b
};

// The card of the same rank in the other suit when `card` has suit a or b.
constexpr Card exchange_suits(Card card, int a, int b) {
  const int s = suit_of(card);
  if (s == a) return make_card(rank_of(card), b);
  if (s == b) return make_card(rank_of(card), a);
  return card;
}

// Every exchangeable suit pair, in the order (c,d), (c,h), (c,s), (d,h),
// (d,s), (h,s): the board holds the same ranks in both suits and each
// player's range holds the mirror of every hand with the identical weight.
std::vector<SuitSwap> find_swaps(std::span<const Card> board, const Range& range0, const Range& range1);

}  // namespace plo
