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
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranked;  // (strength, hand)
  ranked.reserve(kHandCount);
  for (std::uint32_t i = 0; i < classes.hands.size(); ++i) {
    const Hand4& h = classes.hands[i];
    if ((card_bit(h[0]) | card_bit(h[1]) | card_bit(h[2]) | card_bit(h[3])) & dead) continue;
    ranked.emplace_back(eval.hand_value(h.data()), i);
  }
  std::sort(ranked.begin(), ranked.end());
  Board b;
  b.cards = cards;
  b.order.resize(ranked.size());
  b.ends.resize(ranked.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= ranked.size(); ++i) {
    if (i == ranked.size() || ranked[i].first != ranked[start].first) {
      for (std::size_t j = start; j < i; ++j) b.ends[j] = static_cast<std::uint32_t>(i);
      start = i;
    }
    if (i < ranked.size()) b.order[i] = ranked[i].second;
  }
  return b;
}

}  // namespace plo::preflop
