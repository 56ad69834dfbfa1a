/*
 * Checks the numbering that lets hands be looked up by the cards they hold. Cards off the board
 * get consecutive live numbers, and HandIndex turns each hand into a packed key, six pair numbers
 * and four triple numbers, which serve as array positions for summing weights by shared cards. The
 * remaining tests cover links between equal hands of two ranges and the lists of hands that hold a
 * given card.
 */
#include "core/hand_index.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace plo {
namespace {

std::vector<Card> cards_of(const char* text) {
  Result<std::vector<Card>> r = parse_cards(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? *r : std::vector<Card>{};
}

Hand hand_of(const char* text) {
  Result<Hand> h = parse_hand(text);
  EXPECT_TRUE(h.ok()) << text;
  return h.ok() ? *h : Hand{};
}

// The order of the cards is lost and a repeated card counts once.
CardSet mask_of(const std::vector<Card>& cards) {
  CardSet m = 0;
  for (const Card c : cards) m |= card_bit(c);
  return m;
}

// Cards are numbered by rank, then clubs, diamonds, hearts, spades, so 2c is 0 and 2s is 3. With
// three deuces on the board 2s becomes live card 0, and As moves from 51 to 48.
TEST(LiveIndex, NumbersTheCardsOffTheBoard) {
  const std::vector<Card> board = cards_of("2c 2d 2h");
  const LiveIndex live = live_index_table(board);
  EXPECT_EQ(live[0], kBoardCard);
  EXPECT_EQ(live[1], kBoardCard);
  EXPECT_EQ(live[2], kBoardCard);
  EXPECT_EQ(live[3], 0);
  EXPECT_EQ(live[4], 1);
  EXPECT_EQ(live[51], 48);
  EXPECT_EQ(live_count_of(board), 49u);
  EXPECT_EQ(triple_count_of(49), 18424u);
  EXPECT_EQ(triple_count_of(52), 22100u);
  EXPECT_EQ(triple_count_of(2), 0u);

  // The order of the board text does not matter; a board in the middle of
  // the deck shifts only the cards above it.
  const LiveIndex turn = live_index_table(cards_of("Kd 5c 9h Th"));
  EXPECT_EQ(turn[11], 11);          // 4s, below every board card
  EXPECT_EQ(turn[12], kBoardCard);  // 5c
  EXPECT_EQ(turn[13], 12);          // 5d takes the place of 5c
  EXPECT_EQ(turn[51], 47);
  EXPECT_EQ(live_count_of(cards_of("Kd 5c 9h Th")), 48u);
}

TEST(HandIndex, WorkedExample) {
  const LiveIndex live = live_index_table(cards_of("2c 2d 2h"));
  const std::vector<Hand> hands = {hand_of("AsKhQdJc")};
  const HandIndex index = HandIndex::build(hands, live);
  ASSERT_EQ(index.keys.size(), 1u);
  // The key packs deck numbers, not live ones, a byte each with the highest card on top: As 51, Kh
  // 46, Qd 41 and Jc 36 are 0x33, 0x2E, 0x29 and 0x24.
  EXPECT_EQ(index.keys[0], 858663204u);
  EXPECT_EQ(index.keys[0], 0x332E2924u);
  // Pairs use deck numbers too: for a > b the index is a(a-1)/2 + b, so Qd with Jc gives 820 + 36
  // = 856.
  EXPECT_EQ(index.pair_index[0], (std::array<std::uint16_t, 6>{856, 1071, 1311, 1076, 1316, 1321}));
  // Triples use live numbers, here 48, 43, 38 and 33. For a > b > c the index is C(a,3) + C(b,2) +
  // c, so the three lowest cards give 12341 + 703 + 33 = 13077.
  EXPECT_EQ(index.triple_index[0], (std::array<std::uint16_t, 4>{13077, 18032, 18232, 18237}));
}

TEST(HandIndex, TripleIndexesNumberEveryLiveTripleOnce) {
  const LiveIndex live = live_index_table(cards_of("Qs 7d 3c"));
  // There are C(49,3) = 18,424 slots. An index inside that range for each triple, with each slot
  // hit exactly once, means no gaps and no collisions.
  std::vector<int> seen(triple_count_of(49), 0);
  for (int a = 0; a < kCardCount; ++a)
    for (int b = 0; b < a; ++b)
      for (int c = 0; c < b; ++c) {
        if (live[a] == kBoardCard || live[b] == kBoardCard || live[c] == kBoardCard) continue;
        const std::uint32_t t = triple_index_of(live[a], live[b], live[c]);
        ASSERT_LT(t, seen.size());
        ++seen[t];
      }
  for (const int n : seen) ASSERT_EQ(n, 1);
}

// The fields exist for inclusion and exclusion: the weight of the hands that
// share no card with a hand is total - (cards - pairs + triples), with an
// identical hand counting -w. Compare that with a direct count.
TEST(HandIndex, InclusionExclusionMatchesDirectCount) {
  const std::vector<Card> board = cards_of("Jh 8c 4s");
  const LiveIndex live = live_index_table(board);
  Range full = Range::full(mask_of(board));
  std::mt19937 rng(7);
  std::vector<Hand> hands;
  std::vector<double> weight;
  for (int i = 0; i < 400; ++i) {
    // Draws with replacement, so a hand may occur twice. The fixed seed repeats the same draws,
    // and whole-number weights keep the sums exact in doubles, which allows the plain equality
    // test at the end.
    hands.push_back(full.hands[rng() % full.size()]);
    weight.push_back(1 + rng() % 5);
  }
  const HandIndex index = HandIndex::build(hands, live);
  std::vector<double> cards(kCardCount), pairs(kPairCount), triples(triple_count_of(49));
  double total = 0;
  for (std::size_t h = 0; h < hands.size(); ++h) {
    total += weight[h];
    for (int k = 0; k < 4; ++k) cards[(index.keys[h] >> (8 * k)) & 0xFF] += weight[h];
    for (const std::uint16_t p : index.pair_index[h]) pairs[p] += weight[h];
    for (const std::uint16_t t : index.triple_index[h]) triples[t] += weight[h];
  }
  for (std::size_t h = 0; h < hands.size(); ++h) {
    double x = 0;
    // A hand sharing two cards is added twice and taken off once; one sharing three gives 3 - 3 +
    // 1 = 1. An identical hand gives 4 - 6 + 4 = 2, so total - x counts it as w - 2w = -w.
    for (int k = 0; k < 4; ++k) x += cards[(index.keys[h] >> (8 * k)) & 0xFF];
    for (const std::uint16_t p : index.pair_index[h]) x -= pairs[p];
    for (const std::uint16_t t : index.triple_index[h]) x += triples[t];
    double direct = 0;
    for (std::size_t o = 0; o < hands.size(); ++o) {
      // The hand itself is part of this loop and enters with a minus sign, as do its duplicates,
      // to match the formula.
      if (hands[o] == hands[h])
        direct -= weight[o];
      else if (!(hand_mask(hands[o]) & hand_mask(hands[h])))
        direct += weight[o];
    }
    ASSERT_EQ(total - x, direct) << h;
  }
}

TEST(SameHandLinks, LinkBothWays) {
  const std::vector<Hand> p0 = {hand_of("AsKhQcTd"), hand_of("9s8s7s6s"), hand_of("5c4c3c2c"),
                                hand_of("AhAdAc2d")};
  const std::vector<Hand> p1 = {hand_of("5c4c3c2c"), hand_of("KsKhKdKc"), hand_of("AsKhQcTd")};
  const auto links = same_hand_links(p0, p1);
  // Each entry is the position of the same hand in the other range: 5c4c3c2c is hand 2 of p0 and
  // hand 0 of p1, and the links point at each other. kNoHand marks a hand the other range lacks.
  EXPECT_EQ(links[0], (std::vector<std::uint32_t>{2, kNoHand, 0, kNoHand}));
  EXPECT_EQ(links[1], (std::vector<std::uint32_t>{2, kNoHand, 0}));

  const auto none = same_hand_links(p0, {});
  // Against an empty range the list keeps one entry per hand, each kNoHand, so it can still be
  // indexed by hand.
  EXPECT_EQ(none[0], (std::vector<std::uint32_t>(4, kNoHand)));
  EXPECT_TRUE(none[1].empty());
}

TEST(CardHolders, ListsEachCardsHandsAscending) {
  const std::vector<Hand> hands = {hand_of("AsKhQcTd"), hand_of("AsAhAdAc"), hand_of("5c4c3c2c"),
                                   hand_of("KhQcJd2c")};
  const CardHolders holders = CardHolders::build(hands);
  const auto list = [&](const char* card) {
    // Copies the span into a vector, because std::span has no equality operator.
    const std::span<const std::uint32_t> s = holders[*parse_card(card)];
    return std::vector<std::uint32_t>(s.begin(), s.end());
  };
  EXPECT_EQ(list("As"), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(list("Kh"), (std::vector<std::uint32_t>{0, 3}));
  EXPECT_EQ(list("Qc"), (std::vector<std::uint32_t>{0, 3}));
  EXPECT_EQ(list("2c"), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(list("Ac"), (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(list("7h").empty());
  // Each hand is listed once under each of its four cards, so four hands make 16 entries.
  EXPECT_EQ(holders.hands.size(), 16u);
}

}  // namespace
}  // namespace plo
