#include "core/solver/showdown/showdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "showdown_oracle.h"

namespace plo {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<Card> cards_of(const char* text) { return std::move(parse_cards(text)).value(); }
Hand hand_of(const char* text) { return std::move(parse_hand(text)).value(); }

CardSet mask_of(std::span<const Card> cards) {
  CardSet m = 0;
  for (const Card c : cards) m |= card_bit(c);
  return m;
}

// Two ranges and their indexes as the game keeps them: hands are free of the
// starting board's cards (the first `start_len` cards of `board`) but may hold
// the cards dealt after it.
struct Spot {
  std::vector<Card> board;  // five cards
  std::size_t start_len = 5;
  std::array<Range, 2> ranges;
  std::array<HandIndex, 2> index;
  std::array<std::vector<std::uint32_t>, 2> same_hand;

  std::span<const Card> start_board() const { return std::span(board).first(start_len); }
};

void finish(Spot& s) {
  const LiveIndex live = live_index_table(s.start_board());
  for (int p = 0; p < 2; ++p) {
    s.ranges[p].weights.assign(s.ranges[p].hands.size(), 1.0f);
    s.index[p] = HandIndex::build(s.ranges[p].hands, live);
  }
  s.same_hand = same_hand_links(s.ranges[0].hands, s.ranges[1].hands);
}

Spot fixed_spot(const char* board, std::size_t start_len, std::vector<const char*> hands0,
                std::vector<const char*> hands1) {
  Spot s;
  s.board = cards_of(board);
  s.start_len = start_len;
  for (const char* h : hands0) s.ranges[0].hands.push_back(hand_of(h));
  for (const char* h : hands1) s.ranges[1].hands.push_back(hand_of(h));
  finish(s);
  return s;
}

// Random hands off the starting board, distinct within each range; player 1
// repeats `shared` of player 0's hands, at random places in its order.
Spot random_spot(std::mt19937_64& rng, std::size_t start_len, std::size_t n0, std::size_t n1, std::size_t shared) {
  oracle::RandomDeal d = oracle::random_deal(rng, start_len, n0, n1, shared);
  Spot s;
  s.start_len = start_len;
  s.board = std::move(d.board);
  for (int p = 0; p < 2; ++p) s.ranges[p].hands = std::move(d.hands[p]);
  finish(s);
  return s;
}

// Mostly positive reach, with zeros, negatives and NaN that must all count as 0.
std::vector<float> random_reach(std::mt19937_64& rng, std::size_t n) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> r(n);
  for (float& x : r) {
    const float kind = u(rng);
    x = kind < 0.15f ? 0.0f : kind < 0.2f ? -0.5f : kind < 0.22f ? std::numeric_limits<float>::quiet_NaN() : u(rng);
  }
  return r;
}

ShowdownTable table_of(const Spot& s, bool keep_keys) {
  return ShowdownTable::scored(BoardEval::build(s.board), s.ranges, s.index, mask_of(s.board), keep_keys);
}

// The kernels round each value to f32 after f64 sums; judge them against the
// compatible reach times the largest amount, plus a floor for the
// cancellation in total - (card terms) when almost nothing is compatible.
void expect_close(std::span<const float> got, const std::vector<double>& want, const Spot& s, std::uint64_t t,
                  std::span<const float> reach, double amount, const std::string& what) {
  const std::vector<double> scale = oracle::compatible_reach(s.ranges[t].hands, s.ranges[1 - t].hands, reach);
  double total = 0.0;
  for (const float r : reach) total += r > 0.0f ? r : 0.0f;
  ASSERT_EQ(got.size(), want.size());
  int bad = 0;
  for (std::size_t i = 0; i < got.size() && bad < 5; ++i) {
    const double tol = 1e-5 * std::abs(amount) * scale[i] + 1e-12 * std::abs(amount) * total;
    if (!(std::abs(got[i] - want[i]) <= tol)) {
      ADD_FAILURE() << what << " hand " << i << ": got " << got[i] << ", oracle " << want[i];
      ++bad;
    }
  }
}

struct SpotCase {
  std::size_t start_len, n0, n1, shared;
};

const SpotCase kSpots[] = {
    {3, 120, 90, 30}, {4, 200, 200, 100}, {5, 60, 150, 60}, {5, 1, 1, 1}, {3, 250, 4, 0}, {4, 40, 40, 40},
};

TEST(ShowdownTable, SortsLiveHandsByValueThenIndex) {
  std::mt19937_64 rng(11);
  for (const SpotCase& c : kSpots)
    for (int rep = 0; rep < 3; ++rep) {
      const Spot s = random_spot(rng, c.start_len, c.n0, c.n1, c.shared);
      const ShowdownTable table = table_of(s, rep == 1);
      for (int p = 0; p < 2; ++p) {
        const oracle::SortedHands want = oracle::sorted_hands(s.ranges[p].hands, s.board);
        EXPECT_EQ(table.order[p], want.order);
        EXPECT_EQ(table.values[p], want.values);
      }
      ASSERT_EQ(table.keys.has_value(), rep == 1);
      if (table.keys)
        for (int p = 0; p < 2; ++p) {
          ASSERT_EQ((*table.keys)[p].size(), table.order[p].size());
          for (std::size_t k = 0; k < table.order[p].size(); ++k)
            EXPECT_EQ((*table.keys)[p][k], s.index[p].keys[table.order[p][k]]);
        }
    }
}

TEST(FoldValues, MatchTheOracle) {
  std::mt19937_64 rng(22);
  for (const SpotCase& c : kSpots)
    for (int rep = 0; rep < 3; ++rep) {
      const Spot s = random_spot(rng, c.start_len, c.n0, c.n1, c.shared);
      for (std::uint64_t t = 0; t < 2; ++t)
        for (const double payoff : {1.0, -12.5, 37.25}) {
          const std::vector<float> reach = random_reach(rng, s.ranges[1 - t].size());
          std::vector<float> out(s.ranges[t].size(), 99.0f);
          fold_values(t, s.index, s.same_hand, reach, payoff, out);
          const std::vector<double> want =
              oracle::fold_values(s.ranges[t].hands, s.ranges[1 - t].hands, reach, payoff);
          expect_close(out, want, s, t, reach, payoff, "fold");
        }
    }
}

struct Amounts {
  std::int32_t commit, pot;
  double rake, cap;
};

const Amounts kAmounts[] = {
    {0, 1000, 0.0, kInf},       // checked down, no rake
    {2500, 1000, 0.05, kInf},   // uncapped rake
    {2500, 1000, 0.05, kNaN},   // a cap that is not a number does not bind
    {2500, 1000, 0.05, 1.0},    // binding cap: full rake would be 3
    {2500, 1000, 0.05, 10.0},   // cap above the rake
    {100, 4000, 0.1, 0.5},
};

TEST(ShowdownValues, MatchTheOracle) {
  std::mt19937_64 rng(33);
  for (const SpotCase& c : kSpots)
    for (int rep = 0; rep < 2; ++rep) {
      const Spot s = random_spot(rng, c.start_len, c.n0, c.n1, c.shared);
      const ShowdownTable table = table_of(s, rep == 0);
      for (std::uint64_t t = 0; t < 2; ++t)
        for (const Amounts& a : kAmounts) {
          const std::vector<float> reach = random_reach(rng, s.ranges[1 - t].size());
          std::vector<float> out(s.ranges[t].size(), 99.0f);
          showdown_values(table, t, s.index, s.same_hand, reach, a.commit, a.pot, a.rake, a.cap, out);
          const oracle::ShowdownAmounts amounts = oracle::showdown_amounts(a.commit, a.pot, a.rake, a.cap);
          const std::vector<double> want =
              oracle::showdown_values(s.ranges[t].hands, s.ranges[1 - t].hands, reach, s.board, amounts);
          const double largest = std::max({std::abs(amounts.win), std::abs(amounts.tie), std::abs(amounts.lose)});
          expect_close(out, want, s, t, reach, largest,
                       "showdown commit " + std::to_string(a.commit) + " rake " + std::to_string(a.rake));
        }
    }
}

// Flop 2c 7d 9h, turn Js, river Kc. Player 0: AA (index 0), the same AA value with other
// suits (1), a hand holding the river Kc (2). Player 1: a set of kings, the
// hand identical to player 0's hand 1, and eights. Reach 4, 1, 2: for hand 0
// 2 below, 1 tied, 4 above; hand 1's tie is its identical hand, which counts
// for nothing.
Spot tie_spot() {
  return fixed_spot("2c 7d 9h Js Kc", 3, {"AcAd3c4d", "AhAs3h4s", "KcQc2d3d"}, {"KdKhTd6d", "AhAs3h4s", "8c8d5h6s"});
}

TEST(ShowdownValues, TiesAndIdenticalHands) {
  const Spot s = tie_spot();
  const ShowdownTable table = table_of(s, true);
  // Hands 0 and 1 of player 0 share one value and so one group; the tie
  // partner of player 1 has that value too.
  ASSERT_EQ(table.order[0], (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(table.values[0][0], table.values[0][1]);
  EXPECT_EQ(table.order[1], (std::vector<std::uint32_t>{2, 1, 0}));
  EXPECT_EQ(table.values[1][1], table.values[0][0]);

  const std::vector<float> reach = {4.0f, 1.0f, 2.0f};
  struct Case {
    double rake, cap;
    std::array<float, 3> want;  // win W, tie T, lose L: 2W + T - 4L and 2W - 4L
  };
  const Case cases[] = {
      {0.0, kInf, {30.0f, 20.0f, 0.0f}},   // 30, 10, -10
      {0.05, kInf, {25.0f, 16.0f, 0.0f}},  // R = 2: 28, 9, -10
      {0.05, kNaN, {25.0f, 16.0f, 0.0f}},
      {0.05, 1.0, {27.5f, 18.0f, 0.0f}},   // R = 1: 29, 9.5, -10
  };
  for (const Case& c : cases) {
    std::vector<float> out(3, 99.0f);
    showdown_values(table, 0, s.index, s.same_hand, reach, 1000, 2000, c.rake, c.cap, out);
    EXPECT_EQ(out, std::vector<float>(c.want.begin(), c.want.end())) << c.rake << " cap " << c.cap;
    const std::vector<double> oracle = oracle::showdown_values(
        s.ranges[0].hands, s.ranges[1].hands, reach, s.board, oracle::showdown_amounts(1000, 2000, c.rake, c.cap));
    EXPECT_EQ(oracle, std::vector<double>(c.want.begin(), c.want.end()));
  }
}

TEST(FoldValues, IdenticalHandCountsForNothingAndBoardIsIgnored) {
  const Spot s = tie_spot();
  const std::vector<float> reach = {4.0f, 1.0f, 2.0f};
  std::vector<float> out(3, 99.0f);
  fold_values(0, s.index, s.same_hand, reach, 1.0, out);
  // Hand 1 loses only its identical hand; hand 2 holds a board card and still
  // gets the full compatible weight.
  EXPECT_EQ(out, (std::vector<float>{7.0f, 6.0f, 7.0f}));
  fold_values(0, s.index, s.same_hand, reach, -2.5, out);
  EXPECT_EQ(out, (std::vector<float>{-17.5f, -15.0f, -17.5f}));

  const std::vector<float> own = {1.0f, 8.0f, 0.5f};
  std::vector<float> back(3, 99.0f);
  fold_values(1, s.index, s.same_hand, own, 1.0, back);
  // Player 1's AA loses only its identical hand (reach 8); the others share
  // no card with any player-0 hand.
  EXPECT_EQ(back, (std::vector<float>{9.5f, 1.5f, 9.5f}));
}

TEST(TerminalValues, ZeroReachGivesZeroEverywhere) {
  std::mt19937_64 rng(44);
  const Spot s = random_spot(rng, 3, 150, 150, 50);
  const ShowdownTable table = table_of(s, false);
  for (std::uint64_t t = 0; t < 2; ++t) {
    const std::vector<float> zero(s.ranges[1 - t].size(), 0.0f);
    std::vector<float> out(s.ranges[t].size(), 99.0f);
    fold_values(t, s.index, s.same_hand, zero, 5.0, out);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    std::fill(out.begin(), out.end(), 99.0f);
    showdown_values(table, t, s.index, s.same_hand, zero, 1500, 1000, 0.05, 3.0, out);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  }
}

TEST(TerminalValues, Payoffs) {
  struct Case {
    std::int32_t commit, pot;
    double rake, cap, want_rake;
  };
  const Case cases[] = {
      {1000, 2000, 0.0, kInf, 0.0},   {1000, 2000, 0.05, kInf, 2.0}, {1000, 2000, 0.05, kNaN, 2.0},
      {1000, 2000, 0.05, 1.5, 1.5},   {1000, 2000, 0.05, 2.5, 2.0},  {0, 500, 0.1, kInf, 0.5},
  };
  for (const Case& c : cases) {
    const double chips = c.commit / 100.0, pot = c.pot / 100.0;
    EXPECT_DOUBLE_EQ(pot_rake(chips, pot, c.rake, c.cap), c.want_rake);
    for (std::uint64_t folder = 0; folder < 2; ++folder) {
      EXPECT_DOUBLE_EQ(fold_payoff(folder, folder, c.commit, c.pot, c.rake, c.cap), -chips);
      EXPECT_DOUBLE_EQ(fold_payoff(1 - folder, folder, c.commit, c.pot, c.rake, c.cap), chips + pot - c.want_rake);
    }
  }
}

// The kernels must give the same values whatever ran on the thread before:
// a large call leaves high triples in use, a small one must not see them.
TEST(TerminalValues, AccumulatorIsClearedBetweenCalls) {
  std::mt19937_64 rng(55);
  const Spot big = random_spot(rng, 3, 300, 300, 0);
  const Spot small = random_spot(rng, 5, 20, 20, 5);
  const std::vector<float> reach_small = random_reach(rng, small.ranges[1].size());
  std::vector<float> first(small.ranges[0].size()), second(small.ranges[0].size());
  fold_values(0, small.index, small.same_hand, reach_small, 1.0, first);
  std::vector<float> scratch(big.ranges[0].size());
  fold_values(0, big.index, big.same_hand, random_reach(rng, big.ranges[1].size()), 1.0, scratch);
  fold_values(0, small.index, small.same_hand, reach_small, 1.0, second);
  EXPECT_EQ(first, second);
}

TEST(TerminalValuesDeathTest, BrokenInvariantsStop) {
  const Spot s = tie_spot();
  const std::vector<float> reach(3, 1.0f), long_reach(4, 1.0f);
  std::vector<float> out(3), long_out(4);
  EXPECT_DEATH(fold_values(2, s.index, s.same_hand, reach, 1.0, out), "");
  EXPECT_DEATH(fold_values(0, s.index, s.same_hand, long_reach, 1.0, out), "");
  EXPECT_DEATH(fold_values(0, s.index, s.same_hand, reach, 1.0, long_out), "");
  EXPECT_DEATH(
      {
        AccumulatorLease held;
        fold_values(0, s.index, s.same_hand, reach, 1.0, out);
      },
      "");
  const ShowdownTable table = table_of(s, false);
  const std::vector<float> short_reach(1, 1.0f);
  EXPECT_DEATH(showdown_values(table, 0, s.index, s.same_hand, short_reach, 100, 100, 0.0, kInf, out), "");
}

}  // namespace
}  // namespace plo
