#pragma once
// Five-card evaluator and per-board tables of two-card holdings under the
// Omaha rule (exactly two hole cards with exactly three board cards).

#include <cstdint>
#include <span>
#include <vector>

#include "core/cards.h"

namespace plo {

// Value of five distinct cards packed in the five low bytes of `cards`
// (byte 0 first, any order). Bits 20+ hold the category, 0..19 the
// tie-break; a larger value is a better hand. Never 0 for a real hand.
std::uint32_t eval5(std::uint64_t cards);

inline constexpr std::uint32_t category_of(std::uint32_t value) { return value >> 20; }

// For one board: the best five-card value of every two-card holding, indexed
// by pair_index; 0 for pairs that hold a board card. Built once, then only read.
struct BoardEval {
  std::vector<std::uint32_t> values;  // kPairCount entries

  // A board of three, four or five distinct cards; anything else stops the program.
  static BoardEval build(std::span<const Card> board);

  // The table of `longer_board` (four or five cards, last one new), from this
  // table of the board without its last card. This table is not changed.
  BoardEval extend(std::span<const Card> longer_board) const;

  std::uint32_t pair_value(Card a, Card b) const { return values[pair_index(a, b)]; }

  // Omaha value of a four-card hand that holds no board card: the best of its
  // six pairs.
  std::uint32_t hand_value(const Card* hand) const {
    std::uint32_t best = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const std::uint32_t v = values[pair_index(hand[i], hand[j])];
        best = v > best ? v : best;
      }
    return best;
  }
};

}  // namespace plo
