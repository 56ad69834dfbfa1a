/*
 * Tests the hand evaluator from the bottom up. First eval5, which values five packed cards, is
 * checked against hand-written values and, over all five-card hands, against a slow rule-by-rule
 * evaluator. Then BoardEval, the table of the best value for each pair of hole cards on a board,
 * is checked against a brute force that itself calls eval5, so a fault in eval5 should be looked
 * for in the Eval5 tests first. Tables made by extend must equal tables built from scratch. Bad
 * card codes and boards must end the program.
 */
#include "core/eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace plo {
namespace {

// Text that does not parse fails the test and gives an empty vector, so the caller goes on without
// reading a missing result.
std::vector<Card> cards(std::string_view text) {
  Result<std::vector<Card>> parsed = parse_cards(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? std::move(parsed).value() : std::vector<Card>{};
}

// Puts one card in each byte, the first in the lowest: As Kd is 51 | 45 << 8. With fewer than five
// cards the upper bytes stay 0, which is also the code of the 2c.
std::uint64_t pack(std::span<const Card> five) {
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < five.size(); ++i) packed |= std::uint64_t{five[i]} << (8 * i);
  return packed;
}

std::uint32_t value_of(std::string_view text) { return eval5(pack(cards(text))); }

// Categories run from 0 for high card through pair, two pair, three of a kind, straight, flush,
// full house and four of a kind to 8 for a straight flush. The tie-break must stay below 1 << 20,
// so that a plain integer comparison looks at the category first. Ranks count from 0 for a deuce
// to 12 for an ace.
constexpr std::uint32_t make_value(std::uint32_t category, std::uint32_t tie_break) {
  return category << 20 | tie_break;
}

// Plain evaluator that follows the rules step by step with rank counters, kept
// as the oracle for the bit-mask version.
std::uint32_t reference_eval5(const std::array<Card, 5>& five) {
  int count[13] = {};
  std::uint32_t mask = 0;
  for (const Card c : five) {
    ++count[rank_of(c)];
    mask |= 1u << rank_of(c);
  }
  // Five different ranks rule out any pair, so only straights, flushes and high cards are left
  // here.
  if (std::popcount(mask) == 5) {
    bool flush = true;
    for (const Card c : five) flush = flush && suit_of(c) == suit_of(five[0]);
    int top = -1;
    // Bits 0 to 3 and bit 12 are 2-3-4-5 and the ace. The ace plays low, so the top is the five
    // (3), one below the six-high straight (4).
    if (mask == 0x100F) {
      top = 3;
    } else {
      const int low = std::countr_zero(mask);
      // Shifting the lowest rank down to bit 0 leaves 0x1F only for five ranks in a row: 2-3-4-5-6
      // has low 0 and top 4.
      if ((mask >> low) == 0x1F) top = low + 4;
    }
    if (top >= 0) return make_value(flush ? 8 : 4, static_cast<std::uint32_t>(top));
    // The rank mask is its own tie-break, since the highest differing rank decides. A-K-Q-J-9 sets
    // bits 12, 11, 10, 9 and 7, which is 0x1E80.
    return make_value(flush ? 5 : 0, mask);
  }
  std::uint32_t singles[3] = {}, pairs[2] = {};
  int single_count = 0, pair_count = 0, three = -1, four = -1;
  // Going from the ace down fills singles and pairs in falling order, which the shifts below need
  // to put the more important rank in the higher bits.
  for (int r = 12; r >= 0; --r) {
    switch (count[r]) {
      case 1: singles[single_count++] = static_cast<std::uint32_t>(r); break;
      case 2: pairs[pair_count++] = static_cast<std::uint32_t>(r); break;
      case 3: three = r; break;
      case 4: four = r; break;
      default: break;
    }
  }
  if (four >= 0) return make_value(7, static_cast<std::uint32_t>(four) << 4 | singles[0]);
  if (three >= 0) {
    if (pair_count > 0) return make_value(6, static_cast<std::uint32_t>(three) << 4 | pairs[0]);
    return make_value(3, static_cast<std::uint32_t>(three) << 8 | singles[0] << 4 | singles[1]);
  }
  if (pair_count == 2) return make_value(2, pairs[0] << 8 | pairs[1] << 4 | singles[0]);
  // All that is left is one pair with three kickers. Aces with K-Q-3 give 12, 11, 10 and 1, four
  // bits each.
  return make_value(1, pairs[0] << 12 | singles[0] << 8 | singles[1] << 4 | singles[2]);
}

struct ValueCase {
  const char* hand;
  std::uint32_t value;
};

TEST(Eval5, ExactValues) {
  const ValueCase cases[] = {
      {"7c 5d 4h 3s 2c", make_value(0, 0b101111)},  // the weakest hand: 47
      {"Ah Kd Qs Jc 9h", make_value(0, 0x1E80)},
      {"As Ad Kh Qc 3d", make_value(1, 12 << 12 | 11 << 8 | 10 << 4 | 1)},
      {"9s 9d 4h 4c Kd", make_value(2, 7 << 8 | 2 << 4 | 11)},
      {"5s 5d 5h Ac 2d", make_value(3, 3 << 8 | 12 << 4 | 0)},
      {"As 2d 3h 4c 5d", make_value(4, 3)},
      {"6s 2d 3h 4c 5d", make_value(4, 4)},
      {"Ts Jd Qh Kc Ad", make_value(4, 12)},
      {"Ah 9h 7h 4h 2h", make_value(5, 0x10A5)},
      {"3s 3d 3h Kc Kd", make_value(6, 1 << 4 | 11)},
      {"Ks Kd Kh 3c 3d", make_value(6, 11 << 4 | 1)},
      {"8s 8d 8h 8c 2d", make_value(7, 6 << 4 | 0)},
      {"2s 2d 2h 2c Ad", make_value(7, 0 << 4 | 12)},
      {"5c 4c 3c 2c Ac", make_value(8, 3)},
      {"As Ks Qs Js Ts", make_value(8, 12)},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(value_of(c.hand), c.value) << c.hand;
}

struct OrderCase {
  const char* better;
  const char* worse;
};

TEST(Eval5, Ordering) {
  const OrderCase cases[] = {
      {"6s 2d 3h 4c 5d", "As 2d 3h 4c 5d"},  // six-high straight beats the wheel
      {"As 2d 3h 4c 5d", "Ah Kd Qs Jc 9h"},
      {"As Ad Kh Qc 3d", "Ah Ac Kd Jh Ts"},  // kickers decide
      {"2s 2d 3h 3c 4d", "As Ad Kh Qc Jd"},
      {"2s 2d 2h 3c 4d", "As Ad Kh Kc Qd"},
      {"7h 5h 4h 3h 2h", "As Kd Qh Jc Td"},
      {"2s 2d 2h 3c 3d", "Ah Qh 9h 7h 5h"},
      {"2s 2d 2h 2c 3d", "As Ad Ah Kc Kd"},
      {"5c 4c 3c 2c Ac", "As Ad Ah Ac Kd"},
      {"Ks Kd Kh 2c 2d", "Qs Qd Qh Ac Ad"},
  };
  for (const OrderCase& c : cases) EXPECT_GT(value_of(c.better), value_of(c.worse)) << c.better << " vs " << c.worse;
}

TEST(Eval5, SuitsOnlyMatterForFlushesAndOrderNotAtAll) {
  EXPECT_EQ(value_of("As Kd Qh 9c 4s"), value_of("Ad Ks Qc 9h 4d"));
  EXPECT_EQ(value_of("As 2d 3h 4c 5d"), value_of("Ac 2h 3s 4d 5c"));

  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::array<Card, 52> deck;
    for (int i = 0; i < 52; ++i) deck[i] = static_cast<Card>(i);
    std::shuffle(deck.begin(), deck.end(), rng);
    std::array<Card, 5> five;
    std::copy_n(deck.begin(), 5, five.begin());
    // Taken in shuffled order, before the sort, as the value that all 120 orders must repeat.
    const std::uint32_t expected = eval5(pack(five));
    // next_permutation stops after the last order in sorting sequence, so a start from unsorted
    // cards would skip some of them.
    std::sort(five.begin(), five.end());
    do {
      ASSERT_EQ(eval5(pack(five)), expected);
    } while (std::next_permutation(five.begin(), five.end()));
  }
}

// Every five-card hand: the category counts of a 52-card deck, the number of
// distinct values (equivalence classes), and agreement with the oracle on each.
TEST(Eval5, AllHands) {
  std::array<int, 9> per_category{};
  std::vector<std::uint32_t> values;
  values.reserve(2'598'960);
  std::uint32_t lowest = ~0u;
  std::array<Card, 5> h{};
  // Each card starts one above the card before it, so every set of five comes up exactly once, in
  // rising order.
  for (h[0] = 0; h[0] < 52; ++h[0])
    for (h[1] = static_cast<Card>(h[0] + 1); h[1] < 52; ++h[1])
      for (h[2] = static_cast<Card>(h[1] + 1); h[2] < 52; ++h[2])
        for (h[3] = static_cast<Card>(h[2] + 1); h[3] < 52; ++h[3])
          for (h[4] = static_cast<Card>(h[3] + 1); h[4] < 52; ++h[4]) {
            const std::uint32_t v = eval5(pack(h));
            ASSERT_LE(category_of(v), 8u);
            ++per_category[category_of(v)];
            values.push_back(v);
            lowest = std::min(lowest, v);
            ASSERT_EQ(v, reference_eval5(h));
          }
  EXPECT_EQ(values.size(), 2'598'960u);
  // The counts follow from the deck: 10 tops in 4 suits make 40 straight flushes, 10 * (4^5 - 4) =
  // 10,200 the other straights, and 4 * 1,287 - 40 = 5,108 the other flushes.
  const std::array<int, 9> expected = {1'302'540, 1'098'240, 123'552, 54'912, 10'200, 5'108, 3'744, 624, 40};
  EXPECT_EQ(per_category, expected);
  // No real hand is worth less than 47, which leaves 0 free to mark blocked pairs in the BoardEval
  // tables.
  EXPECT_EQ(lowest, 47u);
  // unique only drops equal neighbours, so the values must be sorted first.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  EXPECT_EQ(values.size(), 7'462u);
}

TEST(Eval5DeathTest, CodeAbove51StopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Four cards leave the top byte at 0, and the shift by 32 puts 52, the first code past the As,
  // there.
  EXPECT_DEATH(eval5(pack(cards("As Kd Qh Jc")) | std::uint64_t{52} << 32), "");
  EXPECT_DEATH(eval5(std::uint64_t{255}), "");
}

// Brute force: every pair of off-board cards with every three board cards.
std::vector<std::uint32_t> brute_force_table(std::span<const Card> board) {
  // Pairs that touch the board keep this 0. Each other pair gets its best value over 1, 4 or 10
  // board triples, for a board of 3, 4 or 5 cards.
  std::vector<std::uint32_t> table(kPairCount, 0);
  CardSet on_board = 0;
  for (const Card c : board) on_board |= card_bit(c);
  for (int k = 1; k < 52; ++k)
    for (int l = 0; l < k; ++l) {
      if ((on_board >> k & 1) || (on_board >> l & 1)) continue;
      std::uint32_t best = 0;
      for (std::size_t i = 0; i < board.size(); ++i)
        for (std::size_t j = i + 1; j < board.size(); ++j)
          for (std::size_t m = j + 1; m < board.size(); ++m) {
            const std::array<Card, 5> five = {static_cast<Card>(k), static_cast<Card>(l), board[i], board[j], board[m]};
            best = std::max(best, eval5(pack(five)));
          }
      table[pair_index(static_cast<Card>(k), static_cast<Card>(l))] = best;
    }
  return table;
}

// Taking the front of a shuffled deck gives distinct cards in no particular order, so the tables
// are also tried on unsorted boards.
std::vector<Card> random_board(std::mt19937& rng, int size) {
  std::array<Card, 52> deck;
  for (int i = 0; i < 52; ++i) deck[i] = static_cast<Card>(i);
  std::shuffle(deck.begin(), deck.end(), rng);
  return {deck.begin(), deck.begin() + size};
}

TEST(BoardEval, BuildMatchesBruteForceAndZeroesBoardPairs) {
  std::mt19937 rng(11);
  for (int round = 0; round < 12; ++round) {
    for (const int size : {3, 4, 5}) {
      const std::vector<Card> board = random_board(rng, size);
      const BoardEval table = BoardEval::build(board);
      ASSERT_EQ(table.values, brute_force_table(board));
      CardSet on_board = 0;
      for (const Card c : board) on_board |= card_bit(c);
      for (int k = 1; k < 52; ++k)
        for (int l = 0; l < k; ++l) {
          // The lookup goes through pair_value, so this covers its indexing as well as the stored
          // numbers. A value of 0 must mean blocked, and a playable pair has at least 47.
          const std::uint32_t v = table.pair_value(static_cast<Card>(k), static_cast<Card>(l));
          if ((on_board >> k & 1) || (on_board >> l & 1)) {
            ASSERT_EQ(v, 0u);
          } else {
            ASSERT_GE(v, 47u);
          }
        }
    }
  }
}

TEST(BoardEval, ExtendFlopTurnRiverEqualsBuild) {
  std::mt19937 rng(23);
  for (int round = 0; round < 40; ++round) {
    const std::vector<Card> river = random_board(rng, 5);
    // Both are views of the front of river, because extend takes the whole new board, old cards
    // included, and not just the added card.
    const std::span<const Card> flop(river.data(), 3), turn(river.data(), 4);
    const BoardEval flop_table = BoardEval::build(flop);
    const std::vector<std::uint32_t> flop_copy = flop_table.values;
    const BoardEval turn_table = flop_table.extend(turn);
    ASSERT_EQ(flop_table.values, flop_copy);  // the given table is not changed
    ASSERT_EQ(turn_table.values, BoardEval::build(turn).values);
    // The river table grows from the extended turn table, not from a fresh one, so a mistake
    // carried over from the first step would show here.
    ASSERT_EQ(turn_table.extend(river).values, BoardEval::build(river).values);
  }
}

// Exactly two hole cards: one spade on a three-spade board makes no flush.
TEST(BoardEval, UsesExactlyTwoHoleCards) {
  // With three spades on the board, Js Ts makes a straight flush and Js Tc only a straight. The 2s
  // 3c pair has four spades in all and stays a high card.
  const BoardEval table = BoardEval::build(cards("As Ks Qs"));
  const auto pair = [&](const char* text) {
    const std::vector<Card> p = cards(text);
    return table.pair_value(p[0], p[1]);
  };
  EXPECT_EQ(pair("Js Ts"), make_value(8, 12));
  EXPECT_EQ(pair("Js Tc"), make_value(4, 12));
  EXPECT_EQ(category_of(pair("2s 3c")), 0u);
  EXPECT_EQ(category_of(pair("2s 3s")), 5u);
  EXPECT_EQ(pair("As Kd"), 0u);

  const std::vector<Card> one_spade = cards("Jh 2s 4d 7c");
  // hand_value gets a bare pointer, so the vector must hold a full hand of four cards.
  EXPECT_EQ(category_of(table.hand_value(one_spade.data())), 0u);
  const std::vector<Card> broadway = cards("Jh Td 4d 7c");
  // Only the Jh Td pair makes the straight, so the hand's value has to be that of its best pair.
  EXPECT_EQ(table.hand_value(broadway.data()), make_value(4, 12));

  // Four of a kind on the board cannot be used: only three board cards play.
  const BoardEval quads_board = BoardEval::build(cards("9s 9d 9h 9c 2d"));
  const std::vector<Card> aces = cards("Ac Ad");
  // Three nines and both aces play: rank 7 over rank 12 in a full house. Using all four nines
  // would give category 7 instead.
  EXPECT_EQ(quads_board.pair_value(aces[0], aces[1]), make_value(6, 7 << 4 | 12));
}

// Each bad board breaks one rule: too few cards, too many, a code above 51, or a card given twice.
TEST(BoardEvalDeathTest, BadBoardsStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<Card> two = {51, 50};
  const std::vector<Card> six = {0, 1, 2, 3, 4, 5};
  const std::vector<Card> too_high = {51, 50, 52};
  const std::vector<Card> twice = {51, 50, 51};
  EXPECT_DEATH(BoardEval::build(two), "");
  EXPECT_DEATH(BoardEval::build(six), "");
  EXPECT_DEATH(BoardEval::build(too_high), "");
  EXPECT_DEATH(BoardEval::build(twice), "");

  // The boards given to extend below all start with these three cards, so what stops the program
  // is the count or the added card: none added, three added, code 60, or card 1 again.
  const BoardEval flop = BoardEval::build(std::vector<Card>{0, 1, 2});
  EXPECT_DEATH(flop.extend(std::vector<Card>{0, 1, 2}), "");
  EXPECT_DEATH(flop.extend(six), "");
  EXPECT_DEATH(flop.extend(std::vector<Card>{0, 1, 2, 60}), "");
  EXPECT_DEATH(flop.extend(std::vector<Card>{0, 1, 2, 1}), "");
}

}  // namespace
}  // namespace plo
