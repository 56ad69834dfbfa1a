/*
 * Ranks the hands that miss a board from weakest to strongest, so that a caller can compare a hand
 * with all others in one pass. Each hand is scored by the best of its six card pairs, whose values
 * are first squeezed into small dense ranks. A counting sort by rank then fills the hand order
 * and, beside it, the end of each tie group.
 */
#include "preflop/showdown.h"

#include <algorithm>

#include "core/eval.h"

namespace plo::preflop {

std::vector<ComboPairs> combo_pairs(std::span<const Hand4> hands) {
  std::vector<ComboPairs> out(hands.size());
  for (std::size_t i = 0; i < hands.size(); ++i) {
    const Hand4& h = hands[i];
    out[i] = {static_cast<std::uint16_t>(pair_index(h[0], h[1])), static_cast<std::uint16_t>(pair_index(h[0], h[2])),
              static_cast<std::uint16_t>(pair_index(h[0], h[3])), static_cast<std::uint16_t>(pair_index(h[1], h[2])),
              static_cast<std::uint16_t>(pair_index(h[1], h[3])), static_cast<std::uint16_t>(pair_index(h[2], h[3]))};
  }
  return out;
}

Board Board::build(const Classes& classes, const std::array<Card, 5>& cards) {
  const BoardEval eval = BoardEval::build(cards);
  CardSet dead = 0;
  for (Card c : cards) dead |= card_bit(c);
  // Pair values to dense ranks: a hand's strength rank is the largest of its
  // six, and a counting sort over the ranks (stable in hand order) gives the
  // order with ties by ascending hand index, without comparing hands.
  std::vector<std::uint32_t> sorted(eval.values);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::uint16_t> pair_rank(kPairCount);
  for (int p = 0; p < kPairCount; ++p)
    pair_rank[p] = static_cast<std::uint16_t>(std::lower_bound(sorted.begin(), sorted.end(), eval.values[p]) - sorted.begin());
  const std::size_t ranks = sorted.size();
  // 0xFFFF marks a hand that shares a card with the board; real ranks stay below kPairCount.
  std::vector<std::uint16_t> rank_of_hand(classes.hands.size(), 0xFFFF);
  std::vector<std::uint32_t> start(ranks + 1, 0);
  for (std::uint32_t i = 0; i < classes.hands.size(); ++i) {
    const Hand4& h = classes.hands[i];
    if ((card_bit(h[0]) | card_bit(h[1]) | card_bit(h[2]) | card_bit(h[3])) & dead) continue;
    std::uint16_t best = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) best = std::max(best, pair_rank[pair_index(h[a], h[b])]);
    rank_of_hand[i] = best;
    // Counted one slot up, so that after the running sum start[r] is the first position of rank r
    // and start[r + 1] one past its last: groups of 2 and 3 hands give 0, 2, 5.
    ++start[best + 1];
  }
  for (std::size_t r = 0; r < ranks; ++r) start[r + 1] += start[r];
  Board b;
  b.cards = cards;
  b.order.resize(start[ranks]);
  b.ends.resize(start[ranks]);
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::uint32_t i = 0; i < classes.hands.size(); ++i) {
    const std::uint16_t r = rank_of_hand[i];
    if (r == 0xFFFF) continue;
    b.ends[next[r]] = start[r + 1];
    b.order[next[r]++] = i;
  }
  return b;
}

}  // namespace plo::preflop
