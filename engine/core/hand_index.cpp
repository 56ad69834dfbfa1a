/*
 * Turns hands of four descending card codes into integer tables. The result of live_index_table
 * feeds HandIndex::build, which numbers triples among the cards off the board but pairs by raw
 * card code. same_hand_links and CardHolders::build need only the hand lists, and their entries
 * are positions in those lists, so reordering a list makes them stale.
 */
#include "core/hand_index.h"

namespace plo {

LiveIndex live_index_table(std::span<const Card> board) {
  CardSet on_board = 0;
  for (const Card c : board) {
    PLO_CHECK(c < kCardCount);
    on_board |= card_bit(c);
  }
  LiveIndex live{};
  std::uint8_t next = 0;
  // With codes 0 and 2 on the board, codes 1, 3 and 4 become 0, 1 and 2.
  for (int c = 0; c < kCardCount; ++c)
    live[c] = (on_board & card_bit(static_cast<Card>(c))) ? kBoardCard : next++;
  return live;
}

std::uint64_t live_count_of(std::span<const Card> board) {
  PLO_CHECK(board.size() <= static_cast<std::size_t>(kCardCount));
  return static_cast<std::uint64_t>(kCardCount) - board.size();
}

std::uint64_t triple_count_of(std::uint64_t live_count) {
  return live_count < 3 ? 0 : live_count * (live_count - 1) * (live_count - 2) / 6;
}

HandIndex HandIndex::build(std::span<const Hand> hands, const LiveIndex& live) {
  HandIndex index;
  index.keys.resize(hands.size());
  index.pair_index.resize(hands.size());
  index.triple_index.resize(hands.size());
  for (std::size_t h = 0; h < hands.size(); ++h) {
    const Hand& cards = hands[h];
    const Card c0 = cards[0], c1 = cards[1], c2 = cards[2], c3 = cards[3];
    // Strict descent also rules out a repeated card, and bounding c0 bounds the other three before
    // they index live.
    PLO_CHECK(c0 < kCardCount && c0 > c1 && c1 > c2 && c2 > c3);
    index.keys[h] = (std::uint32_t{c0} << 24) | (std::uint32_t{c1} << 16) | (std::uint32_t{c2} << 8) | c3;
    const auto pair = [](Card k, Card l) { return static_cast<std::uint16_t>(plo::pair_index(k, l)); };
    index.pair_index[h] = {pair(c2, c3), pair(c1, c3), pair(c0, c3), pair(c1, c2), pair(c0, c2), pair(c0, c1)};
    const std::uint32_t l0 = live[c0], l1 = live[c1], l2 = live[c2], l3 = live[c3];
    PLO_CHECK(l0 != kBoardCard && l1 != kBoardCard && l2 != kBoardCard && l3 != kBoardCard);
    const auto triple = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
      // Even with 52 live cards the largest index is 22,099, which fits 16 bits.
      return static_cast<std::uint16_t>(triple_index_of(a, b, c));
    };
    // Live numbers rise with card codes, so l0 > l1 > l2 > l3, the order triple_index_of requires.
    index.triple_index[h] = {triple(l1, l2, l3), triple(l0, l2, l3), triple(l0, l1, l3), triple(l0, l1, l2)};
  }
  return index;
}

std::array<std::vector<std::uint32_t>, 2> same_hand_links(std::span<const Hand> hands0,
                                                           std::span<const Hand> hands1) {
  std::array<std::vector<std::uint32_t>, 2> links;
  links[0].assign(hands0.size(), kNoHand);
  links[1].assign(hands1.size(), kNoHand);
  // Inverts hands1 by combination, so matching takes one pass over each list instead of comparing
  // all pairs.
  std::vector<std::uint32_t> where1(kHandCombos, kNoHand);
  for (std::size_t j = 0; j < hands1.size(); ++j) where1[hand_combo_index(hands1[j])] = static_cast<std::uint32_t>(j);
  for (std::size_t k = 0; k < hands0.size(); ++k) {
    const std::uint32_t j = where1[hand_combo_index(hands0[k])];
    if (j == kNoHand) continue;
    links[0][k] = j;
    links[1][j] = static_cast<std::uint32_t>(k);
  }
  return links;
}

CardHolders CardHolders::build(std::span<const Hand> hands) {
  CardHolders holders;
  std::array<std::uint32_t, kCardCount> count{};
  for (const Hand& h : hands)
    for (const Card c : h) {
      PLO_CHECK(c < kCardCount);
      ++count[c];
    }
  // Running sums: counts 2, 0, 3 give offsets 0, 2, 2, 5, leaving card 1 an empty span.
  for (int c = 0; c < kCardCount; ++c) holders.start[c + 1] = holders.start[c] + count[c];
  holders.hands.resize(holders.start[kCardCount]);
  std::array<std::uint32_t, kCardCount> fill{};
  for (int c = 0; c < kCardCount; ++c) fill[c] = holders.start[c];
  // Visiting hands in order keeps each card's list ascending; fill advances while start stays
  // intact.
  for (std::size_t h = 0; h < hands.size(); ++h)
    for (const Card c : hands[h]) holders.hands[fill[c]++] = static_cast<std::uint32_t>(h);
  return holders;
}

}  // namespace plo
