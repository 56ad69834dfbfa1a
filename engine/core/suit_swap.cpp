#include "core/suit_swap.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace plo {

namespace {

constexpr std::uint32_t kMissing = 0xFFFFFFFFu;

// Position of every hand by combination number; both ranges of a game hold
// each hand at most once.
std::vector<std::uint32_t> position_table(const Range& range) {
  std::vector<std::uint32_t> where(kHandCombos, kMissing);
  for (std::size_t i = 0; i < range.hands.size(); ++i)
    where[hand_combo_index(range.hands[i])] = static_cast<std::uint32_t>(i);
  return where;
}

std::uint32_t board_ranks_of_suit(std::span<const Card> board, int suit) {
  std::uint32_t ranks = 0;
  for (const Card c : board) {
    PLO_CHECK(c < kCardCount);
    if (suit_of(c) == suit) ranks |= 1u << rank_of(c);
  }
  return ranks;
}

// The mirror permutation of one range under the exchange of suits a and b,
// or an empty vector when some hand's mirror is missing or weighs otherwise.
std::vector<std::uint32_t> mirror_map(const Range& range, const std::vector<std::uint32_t>& where, int a, int b) {
  std::vector<std::uint32_t> map(range.hands.size());
  for (std::size_t i = 0; i < range.hands.size(); ++i) {
    Hand m;
    for (int k = 0; k < 4; ++k) m[k] = exchange_suits(range.hands[i][k], a, b);
    std::sort(m.begin(), m.end(), std::greater<Card>());
    const std::uint32_t j = where[hand_combo_index(m)];
    // Exact comparison on purpose: a NaN weight never matches.
    if (j == kMissing || range.weights[j] != range.weights[i]) return {};
    map[i] = j;
  }
  return map;
}

}  // namespace

std::vector<SuitSwap> find_swaps(std::span<const Card> board, const Range& range0, const Range& range1) {
  PLO_CHECK(range0.hands.size() == range0.weights.size() && range1.hands.size() == range1.weights.size());
  const std::array<std::vector<std::uint32_t>, 2> where = {position_table(range0), position_table(range1)};
  const std::array<const Range*, 2> ranges = {&range0, &range1};
  std::vector<SuitSwap> swaps;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) {
      if (board_ranks_of_suit(board, a) != board_ranks_of_suit(board, b)) continue;
      SuitSwap swap;
      swap.suits = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
      bool complete = true;
      for (int p = 0; p < 2 && complete; ++p) {
        swap.maps[p] = mirror_map(*ranges[p], where[p], a, b);
        // An empty range mirrors onto itself with an empty map.
        complete = swap.maps[p].size() == ranges[p]->hands.size();
      }
      if (complete) swaps.push_back(std::move(swap));
    }
  return swaps;
}

}  // namespace plo
