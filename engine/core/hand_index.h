#pragma once
// Per-hand lookup tables for card removal: live numbers of the cards off the
// board, each hand's packed key, two-card and three-card indexes, the links
// between identical hands of the two players, and the hands holding each card.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/range.h"

namespace plo {

// For each card code its position among the cards off the board, counted in
// ascending code order; kBoardCard for a board card.
using LiveIndex = std::array<std::uint8_t, kCardCount>;
inline constexpr std::uint8_t kBoardCard = 255;

// "No identical hand in the other range."
inline constexpr std::uint32_t kNoHand = 0xFFFFFFFFu;

LiveIndex live_index_table(std::span<const Card> board);

// 52 minus the board length.
std::uint64_t live_count_of(std::span<const Card> board);

// C(live_count, 3): the number of three-card indexes over live numbers.
std::uint64_t triple_count_of(std::uint64_t live_count);

// Three-card index over live numbers a > b > c: C(a,3) + C(b,2) + c.
constexpr std::uint32_t triple_index_of(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return a * (a - 1) * (a - 2) / 6 + b * (b - 1) / 2 + c;
}

struct HandIndex {
  // c0 << 24 | c1 << 16 | c2 << 8 | c3 for the cards c0 > c1 > c2 > c3.
  std::vector<std::uint32_t> keys;
  // Two-card indexes of (c2,c3), (c1,c3), (c0,c3), (c1,c2), (c0,c2), (c0,c1).
  std::vector<std::array<std::uint16_t, 6>> pair_index;
  // Three-card indexes over live numbers of the triples without c0, c1, c2,
  // c3 in turn: (c1,c2,c3), (c0,c2,c3), (c0,c1,c3), (c0,c1,c2).
  std::vector<std::array<std::uint16_t, 4>> triple_index;

  // One entry per hand in order. Every card must be live (no board card).
  static HandIndex build(std::span<const Hand> hands, const LiveIndex& live);
};

// For each hand of each player, the index of the same four cards in the other
// player's range, or kNoHand.
std::array<std::vector<std::uint32_t>, 2> same_hand_links(std::span<const Hand> hands0,
                                                           std::span<const Hand> hands1);

// For each card code, the ascending indexes of the hands that hold it, kept
// as one flat array with 53 offsets so that a card's list is one span.
struct CardHolders {
  std::array<std::uint32_t, kCardCount + 1> start{};
  std::vector<std::uint32_t> hands;

  std::span<const std::uint32_t> operator[](Card c) const {
    PLO_CHECK(c < kCardCount);
    return {hands.data() + start[c], hands.data() + start[c + 1]};
  }

  static CardHolders build(std::span<const Hand> hands);
};

}  // namespace plo
