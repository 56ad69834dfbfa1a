#include "core/suit_swap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace plo {
namespace {

std::vector<Card> cards_of(const char* text) {
  Result<std::vector<Card>> r = parse_cards(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? *r : std::vector<Card>{};
}

Range full_off(const std::vector<Card>& board) {
  CardSet dead = 0;
  for (const Card c : board) dead |= card_bit(c);
  return Range::full(dead);
}

Range parsed(const char* text) {
  Result<Range> r = parse_range(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? *r : Range{};
}

using SuitPairs = std::vector<std::pair<int, int>>;

SuitPairs pairs_of(const std::vector<SuitSwap>& swaps) {
  SuitPairs out;
  for (const SuitSwap& s : swaps) out.emplace_back(s.suits[0], s.suits[1]);
  return out;
}

constexpr int kC = 0, kD = 1, kH = 2, kS = 3;

TEST(FindSwaps, BoardSuitPatterns) {
  struct Case {
    const char* board;
    SuitPairs want;
  } cases[] = {
      {"As Ks 7s", {{kC, kD}, {kC, kH}, {kD, kH}}},
      {"As Ks 7h", {{kC, kD}}},
      {"As Kd 7h", {}},
      {"As Ah Kc", {{kH, kS}}},
      {"As Ah Kc Kd", {{kC, kD}, {kH, kS}}},
      {"9c 9d 9h 9s", {{kC, kD}, {kC, kH}, {kC, kS}, {kD, kH}, {kD, kS}, {kH, kS}}},
      {"As Ks 7s 2d", {{kC, kH}}},
  };
  for (const Case& c : cases) {
    const std::vector<Card> board = cards_of(c.board);
    const Range r = full_off(board);
    EXPECT_EQ(pairs_of(find_swaps(board, r, r)), c.want) << c.board;
  }
}

TEST(FindSwaps, MapsAreInvolutionsOntoTheMirroredHand) {
  const std::vector<Card> board = cards_of("As Ks 7s");
  const Range r0 = full_off(board);
  Range r1 = parsed("Ac Ad Kc Kd, Ah Ad Kh Kd, Ac Ah Kc Kh, 2c2d2h3s@40, 2c2d2h3s, QcJhTd9s@25");
  // Every suit permutation of the last hand with the same weight, so that
  // every exchange of clubs, diamonds and hearts holds for it.
  Range extra = parsed("QcJdTh9s@25 QdJcTh9s@25 QdJhTc9s@25 QhJcTd9s@25 QhJdTc9s@25");
  for (std::size_t i = 0; i < extra.size(); ++i) {
    r1.hands.push_back(extra.hands[i]);
    r1.weights.push_back(extra.weights[i]);
  }
  // 2c2d2h3s maps onto itself under every exchange of c, d and h.
  const std::vector<SuitSwap> swaps = find_swaps(board, r0, r1);
  ASSERT_EQ(pairs_of(swaps), (SuitPairs{{kC, kD}, {kC, kH}, {kD, kH}}));
  const std::array<const Range*, 2> ranges = {&r0, &r1};
  for (const SuitSwap& s : swaps)
    for (int p = 0; p < 2; ++p) {
      const Range& r = *ranges[p];
      ASSERT_EQ(s.maps[p].size(), r.size());
      for (std::size_t i = 0; i < r.size(); ++i) {
        const std::uint32_t j = s.maps[p][i];
        ASSERT_LT(j, r.size());
        ASSERT_EQ(s.maps[p][j], i);
        Hand m;
        for (int k = 0; k < 4; ++k) m[k] = exchange_suits(r.hands[i][k], s.suits[0], s.suits[1]);
        std::sort(m.begin(), m.end(), std::greater<Card>());
        ASSERT_EQ(r.hands[j], m);
        ASSERT_EQ(r.weights[j], r.weights[i]);
      }
    }
}

TEST(FindSwaps, OneHandBreaksASwap) {
  const std::vector<Card> board = cards_of("As Ks 7s");
  const Range full = full_off(board);
  struct Case {
    const char* name;
    const char* range1;
    SuitPairs want;
  } cases[] = {
      // The mirror under (c,d) and (c,h) is missing; under (d,h) the hand maps to itself.
      {"missing mirror", "QcJc9c8c", {{kD, kH}}},
      // Present, but with another weight.
      {"other weight", "QcJc9c8c QdJd9d8d@50 QhJh9h8h", {{kC, kH}}},
      {"same weights", "QcJc9c8c@50 QdJd9d8d@50 QhJh9h8h@50", {{kC, kD}, {kC, kH}, {kD, kH}}},
  };
  for (const Case& c : cases) {
    Range r1 = parsed(c.range1);
    EXPECT_EQ(pairs_of(find_swaps(board, full, r1)), c.want) << c.name;
    // The same range for player 0 breaks the same swaps.
    EXPECT_EQ(pairs_of(find_swaps(board, r1, full)), c.want) << c.name;
  }
}

TEST(FindSwaps, NanWeightNeverMatches) {
  const std::vector<Card> board = cards_of("As Ks 7s");
  Range r = full_off(board);
  // The hand is its own mirror under every exchange of c, d and h; with NaN
  // it matches nothing, itself included.
  const Hand self = *parse_hand("2c2d2h3s");
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r.hands[i] == self) r.weights[i] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(find_swaps(board, r, full_off(board)).empty());
}

TEST(ExchangeSuits, SwapsOnlyTheTwoSuits) {
  EXPECT_EQ(exchange_suits(*parse_card("Ah"), kC, kH), *parse_card("Ac"));
  EXPECT_EQ(exchange_suits(*parse_card("2c"), kC, kH), *parse_card("2h"));
  EXPECT_EQ(exchange_suits(*parse_card("Ts"), kC, kH), *parse_card("Ts"));
}

}  // namespace
}  // namespace plo
