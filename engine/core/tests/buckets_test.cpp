/*
 * Checks the buckets given to hands on the turn and river against slow, direct reference
 * computations. make_spot sets up a small flop game, mostly from random_ranges, and its source()
 * is what the tested functions take. brute_force compares hands pair by pair on one complete
 * board, and turn_oracle adds its results up over the rivers into a mean equity and a spread.
 * Strengths that lie too close to a bucket boundary are left out of the comparison. The
 * abstraction fills its turn entries on first use, which some tests observe through peek().
 */
#include "core/solver/showdown/buckets.h"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace plo {
namespace {

// Both helpers unwrap the parse result directly, so they are meant for literal texts known to
// parse.
std::vector<Card> cards_of(const char* text) { return std::move(parse_cards(text)).value(); }
Card card_of(const char* text) { return *parse_card(text); }

CardSet mask_of(std::span<const Card> cards) {
  CardSet m = 0;
  for (const Card c : cards) m |= card_bit(c);
  return m;
}

// A flop game's ranges and indexes as the game keeps them, with its abstraction.
struct Spot {
  std::vector<Card> flop;
  std::array<Range, 2> ranges;
  std::array<HandIndex, 2> index;
  std::array<std::vector<std::uint32_t>, 2> same_hand;
  std::optional<Abstraction> abstraction;

  // Dereferences the optional, so it may be called only after make_spot has emplaced the
  // abstraction.
  BucketSource source() const { return {*abstraction, flop, ranges, index, same_hand}; }
};

std::unique_ptr<Spot> make_spot(const char* flop_text, std::array<Range, 2> ranges, AbstractionConfig config) {
  auto spot = std::make_unique<Spot>();
  spot->flop = cards_of(flop_text);
  const LiveIndex live = live_index_table(spot->flop);
  // Hands holding a flop card must go first: the indexes, the same-hand links and the row counts
  // below are all taken from the ranges' final hand positions, and removing a hand later would
  // shift them.
  for (Range& r : ranges) r.remove_dead(mask_of(spot->flop));
  spot->ranges = std::move(ranges);
  for (int p = 0; p < 2; ++p) spot->index[p] = HandIndex::build(spot->ranges[p].hands, live);
  spot->same_hand = same_hand_links(spot->ranges[0].hands, spot->ranges[1].hands);
  std::array<std::uint64_t, 2> rows{spot->ranges[0].size(), spot->ranges[1].size()};
  auto a = Abstraction::build(config, spot->flop, live, rows);
  EXPECT_TRUE(a) << a.error();
  spot->abstraction.emplace(std::move(a).value());
  return spot;
}

// Random distinct hands off the flop with weights in [0.2, 1]; player 1
// also gets some of player 0's hands so that same-hand partners occur.
std::array<Range, 2> random_ranges(const char* flop_text, std::size_t hands, std::uint32_t seed) {
  const CardSet dead = mask_of(cards_of(flop_text));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> card(0, kCardCount - 1);
  std::uniform_real_distribution<float> weight(0.2f, 1.0f);
  std::array<Range, 2> ranges;
  // One set per player: a hand may not repeat within a range but may occur in both.
  std::array<std::set<Hand>, 2> seen;
  for (int p = 0; p < 2; ++p) {
    Range& range = ranges[p];
    // Ends only because far more distinct hands exist than the tests ask for: four cards out of
    // the 49 off the flop give 211876.
    while (range.size() < hands) {
      CardSet used = dead;
      Hand h{};
      for (Card& c : h) {
        // Redraws until the card is neither on the flop nor already in this hand.
        do c = static_cast<Card>(card(rng));
        while (used & card_bit(c));
        used |= card_bit(c);
      }
      // Descending order gives the same four cards one form whatever order they were drawn in, so
      // the set recognises duplicates.
      std::sort(h.begin(), h.end(), std::greater<>());
      if (!seen[p].insert(h).second) continue;
      range.hands.push_back(h);
      range.weights.push_back(weight(rng));
    }
  }
  // Offers the first third of player 0's hands to player 1, with fresh weights. Those player 1
  // already drew are skipped, so for 60 hands player 1 ends with between 60 and 80.
  for (std::size_t i = 0; i < hands / 3; ++i) {
    if (!seen[1].insert(ranges[0].hands[i]).second) continue;
    ranges[1].hands.push_back(ranges[0].hands[i]);
    ranges[1].weights.push_back(weight(rng));
  }
  return ranges;
}

AbstractionConfig with_buckets(std::uint32_t n, bool turn_exact = false) {
  AbstractionConfig config;
  config.buckets = n;
  config.turn_exact = turn_exact;
  return config;
}

bool holds(const Hand& h, Card c) { return hand_mask(h) & card_bit(c); }

// The simple computation the lane pass replaces: for each hand of p that
// misses the board, the opponent weight it can meet and twice the weight it
// beats plus the weight it ties. Mass -1 for hands that hold a board card.
struct Meeting {
  double mass = -1.0;
  double sum = 0.0;
};

// Works in hand order, so out[h] belongs to hand h of player p. The equity is sum / (2 * mass):
// beating weight 0.5, tying 0.25 and losing to 0.25 gives mass 1, sum 1.25 and equity 0.625.
std::vector<Meeting> brute_force(const Spot& spot, int p, std::span<const Card> board) {
  const BoardEval eval = BoardEval::build(board);
  const CardSet on_board = mask_of(board);
  const Range& mine = spot.ranges[p];
  const Range& theirs = spot.ranges[1 - p];
  std::vector<Meeting> out(mine.size());
  for (std::size_t h = 0; h < mine.size(); ++h) {
    if (hand_mask(mine.hands[h]) & on_board) continue;
    const std::uint32_t v = eval.hand_value(mine.hands[h].data());
    // From here on the hand counts as playable. If every opponent hand is blocked the mass stays
    // 0, which callers can tell from the -1 of a hand that holds a board card.
    out[h].mass = 0.0;
    for (std::size_t j = 0; j < theirs.size(); ++j) {
      // Two hands can meet only if they share no card, so blocked opponents add to neither mass
      // nor sum.
      if (hand_mask(theirs.hands[j]) & (on_board | hand_mask(mine.hands[h]))) continue;
      const std::uint32_t u = eval.hand_value(theirs.hands[j].data());
      out[h].mass += theirs.weights[j];
      out[h].sum += theirs.weights[j] * (v > u ? 2.0 : v == u ? 1.0 : 0.0);
    }
  }
  return out;
}

// True where rounding alone could put a value on either side of a boundary. The references are
// summed in double and the boundaries are floats, so callers skip the bucket comparison there.
bool near_boundary(const std::vector<float>& boundaries, double x) {
  for (const float b : boundaries)
    if (std::abs(x - b) < 1e-5) return true;
  return false;
}

TEST(StrengthBucket, BoundariesAndValues) {
  AbstractionConfig ten = with_buckets(10);
  const std::vector<Card> flop = cards_of("5c6dKh");
  std::array<std::uint64_t, 2> rows{1, 1};
  const auto a = Abstraction::build(ten, flop, live_index_table(flop), rows);
  ASSERT_TRUE(a);
  const std::vector<float>& b = a->boundaries;
  struct Case {
    float value;
    std::uint32_t bucket;
  };
  // The expected buckets imply uneven boundaries: with equal tenths 0.5 would fall in bucket 4 and
  // 0.95 in bucket 9, not in 3 and 8.
  const Case cases[] = {
      {0.1f, 0}, {0.5f, 3}, {0.95f, 8}, {1.0f, 9},
      {b[0], 0},                           // equal to a boundary: that boundary's bucket
      {b[4], 4},                           // likewise
      {std::nextafter(b[4], 2.0f), 5},     // just above it: the next
      {0.0f, 0}, {-1.0f, 0},               // at or below the first boundary
      {1.5f, 9},                           // never past the last bucket
  };
  for (const Case& c : cases) EXPECT_EQ(strength_bucket(b, c.value), c.bucket) << c.value;
  const std::vector<float> one{1.0f};
  for (const float v : {0.0f, 0.7f, 1.0f}) EXPECT_EQ(strength_bucket(one, v), 0u);
}

TEST(RiverTable, EqualsTheTableOfTheFiveCardBoard) {
  const auto spot = make_spot("5c6dKh", random_ranges("5c6dKh", 60, 7), with_buckets(10));
  const Card turn = card_of("7s");
  // peek() must find nothing yet; the first river_table call below is what fills in this turn's
  // evaluation.
  EXPECT_EQ(spot->abstraction->turn_evals[turn].peek(), nullptr);
  for (const char* river : {"8c", "Kd", "Ad", "2s"}) {
    const std::array<Card, 5> board{spot->flop[0], spot->flop[1], spot->flop[2], turn, card_of(river)};
    for (const bool keep_keys : {false, true}) {
      const ShowdownTable got = river_table(spot->source(), turn, board[4], keep_keys);
      const ShowdownTable want = ShowdownTable::scored(BoardEval::build(board), spot->ranges, spot->index,
                                                       mask_of(board), keep_keys);
      EXPECT_EQ(got.order, want.order) << river;
      EXPECT_EQ(got.values, want.values) << river;
      EXPECT_EQ(got.keys, want.keys) << river;
    }
  }
  // The evaluation left behind by the river tables must equal one built directly from the four
  // cards.
  const BoardEval* four = spot->abstraction->turn_evals[turn].peek();
  ASSERT_NE(four, nullptr);
  const std::array<Card, 4> board4{spot->flop[0], spot->flop[1], spot->flop[2], turn};
  EXPECT_EQ(four->values, BoardEval::build(board4).values);
}

// Fine buckets make the check sensitive to small errors in the lane's masses
// and sums (a same-hand partner counted wrongly, a tie taken as a win).
TEST(RiverBuckets, FollowTheEquityOnTheCompleteBoard) {
  for (const std::uint32_t n : {10u, 1000u}) {
    const auto spot = make_spot("5c6dKh", random_ranges("5c6dKh", 80, 11), with_buckets(n));
    const std::vector<float>& bounds = spot->abstraction->boundaries;
    std::size_t checked = 0;
    for (const auto& [t, r] : std::vector<std::pair<const char*, const char*>>{
             {"7s", "8c"}, {"Ah", "Ad"}, {"2c", "3c"}, {"Ts", "9d"}, {"Kc", "5s"}}) {
      const Card turn = card_of(t), river = card_of(r);
      // The last argument follows the running count, so it can differ from board to board; the
      // expected buckets do not depend on it.
      const RiverData data = river_data(spot->source(), turn, river, checked % 2 == 0);
      const std::array<Card, 5> board{spot->flop[0], spot->flop[1], spot->flop[2], turn, river};
      for (int p = 0; p < 2; ++p) {
        const std::vector<Meeting> want = brute_force(*spot, p, board);
        ASSERT_EQ(data.buckets[p].size(), spot->ranges[p].size());
        for (std::size_t h = 0; h < want.size(); ++h) {
          SCOPED_TRACE(std::string(t) + r + " player " + std::to_string(p) + " hand " + std::to_string(h));
          const Hand& hand = spot->ranges[p].hands[h];
          if (holds(hand, turn) || holds(hand, river)) {
            EXPECT_EQ(data.buckets[p][h], kNoBucket);
            continue;
          }
          // A hand that meets no opponent counts as equity 0 and so belongs in the lowest bucket.
          const double equity = want[h].mass > 0 ? want[h].sum / (2 * want[h].mass) : 0.0;
          if (near_boundary(bounds, equity)) continue;
          EXPECT_EQ(data.buckets[p][h], strength_bucket(bounds, static_cast<float>(equity)));
          ++checked;
        }
      }
    }
    // Guards against passing by skipping: of at most 930 hands (five boards, 80 for player 0 and
    // up to 106 for player 1), more than 500 must really have been compared.
    EXPECT_GT(checked, 500u);
  }
}

struct TurnOracle {
  std::vector<double> mean, spread;
};

// Averages a hand's equity over the rivers, each weighted by the opponent mass met there. The
// spread is the standard deviation divided by its largest possible value for that mean, sqrt(mean
// * (1 - mean)). Two rivers of mass 2 with equities 1 and 0 give s1 = 2, s2 = 2 and w = 4, so mean
// 0.5, variance 0.25 and spread 1.
TurnOracle turn_oracle(const Spot& spot, int p, Card turn) {
  const std::size_t hands = spot.ranges[p].size();
  std::vector<double> s1(hands), s2(hands), w(hands);
  for (int r = 0; r < kCardCount; ++r) {
    const Card river = static_cast<Card>(r);
    if (river == turn || std::count(spot.flop.begin(), spot.flop.end(), river)) continue;
    const std::array<Card, 5> board{spot.flop[0], spot.flop[1], spot.flop[2], turn, river};
    const std::vector<Meeting> met = brute_force(spot, p, board);
    for (std::size_t h = 0; h < hands; ++h) {
      // Leaves out both blocked hands (-1) and hands without opponents (0), which would divide by
      // zero below.
      if (met[h].mass <= 0) continue;
      // Half the sum is equity times mass, so v * v / mass is mass times equity squared, the term
      // the variance needs.
      const double v = 0.5 * met[h].sum;
      s1[h] += v;
      s2[h] += v * v / met[h].mass;
      w[h] += met[h].mass;
    }
  }
  TurnOracle out{std::vector<double>(hands), std::vector<double>(hands)};
  for (std::size_t h = 0; h < hands; ++h) {
    if (w[h] <= 0) continue;
    out.mean[h] = s1[h] / w[h];
    // Rounding can push the difference slightly below 0, and its square root would then be NaN.
    const double var = std::max(s2[h] / w[h] - out.mean[h] * out.mean[h], 0.0);
    const double scale = (1 - out.mean[h]) * out.mean[h];
    // A mean at 0 or 1 leaves no room for variance, so the spread is set to 0 instead of dividing
    // by almost nothing.
    out.spread[h] = scale > 1e-9 ? std::min(std::sqrt(var / scale), 1.0) : 0.0;
  }
  return out;
}

TEST(TurnBuckets, StrengthThenThirdsBySpread) {
  // Three strengths put many hands in each group, which exercises the split into thirds; a
  // thousand make the strength check fine.
  for (const std::uint32_t n : {3u, 1000u}) {
    const auto spot = make_spot("5c6dKh", random_ranges("5c6dKh", 90, 23), with_buckets(n));
    const std::vector<float>& bounds = spot->abstraction->boundaries;
    for (const char* t : {"7s", "Ah"}) {
      const Card turn = card_of(t);
      const HandBuckets buckets = build_turn_buckets(spot->source(), turn);
      for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(std::string(t) + " player " + std::to_string(p) + " N " + std::to_string(n));
        const Range& range = spot->ranges[p];
        const TurnOracle oracle = turn_oracle(*spot, p, turn);
        ASSERT_EQ(buckets[p].size(), range.size());
        // Per strength: weight of each third, and the hands by third.
        std::map<std::uint32_t, std::array<double, 3>> weight;
        struct Member {
          double spread;
          std::uint32_t third;
          double weight;
          bool operator<(const Member& o) const { return spread < o.spread; }
        };
        std::map<std::uint32_t, std::vector<Member>> by_spread;
        for (std::size_t h = 0; h < range.size(); ++h) {
          if (holds(range.hands[h], turn)) {
            EXPECT_EQ(buckets[p][h], kNoBucket);
            continue;
          }
          // A turn bucket is 3 * strength + third, so bucket 7 means strength 2 and its middle
          // third.
          const std::uint32_t b = buckets[p][h];
          ASSERT_LT(b, 3 * n);
          if (!near_boundary(bounds, oracle.mean[h])) {
            EXPECT_EQ(b / 3, strength_bucket(bounds, static_cast<float>(oracle.mean[h]))) << h;
          }
          // Groups by the strength the build chose, not the oracle's, so hands near a boundary
          // still count in the group whose thirds they helped to fill.
          weight[b / 3][b % 3] += range.weights[h];
          by_spread[b / 3].push_back({oracle.spread[h], b % 3, range.weights[h]});
        }
        for (const auto& [k, thirds] : weight) {
          // Four hands of weight 1 have marks at 1.33 and 2.67. The second hand crosses the first
          // mark and the third hand the second, so the thirds weigh 2, 1 and 1.
          const double total = thirds[0] + thirds[1] + thirds[2];
          // The hand that crosses a third's mark belongs to the lower third.
          EXPECT_GE(thirds[0], total / 3 - 1e-9) << k;
          EXPECT_GE(thirds[0] + thirds[1], 2 * total / 3 - 1e-9) << k;
        }
        for (auto& [k, hands] : by_spread) {
          std::sort(hands.begin(), hands.end());
          for (std::size_t i = 1; i < hands.size(); ++i) {
            // Spreads this close may be ordered differently by the build's own rounding, so only
            // clear increases must keep the thirds in order.
            if (hands[i].spread <= hands[i - 1].spread + 1e-5) continue;
            EXPECT_LE(hands[i - 1].third, hands[i].third) << k;
          }
          // The hands below a third's top spread weigh less than its mark:
          // the mark is crossed at the top spread, not before.
          const double total = weight[k][0] + weight[k][1] + weight[k][2];
          // Only the lower two thirds end at a mark; the last one takes what is left.
          for (std::uint32_t third = 0; third < 2; ++third) {
            double top = -1.0;
            for (const Member& m : hands)
              if (m.third <= third) top = std::max(top, m.spread);
            // Hands within 1e-5 of the top are left out, since any of them may be the one that
            // crossed the mark.
            double below_top = 0.0;
            for (const Member& m : hands)
              if (m.third <= third && m.spread < top - 1e-5) below_top += m.weight;
            EXPECT_LT(below_top, (third + 1) * total / 3 + 1e-9) << k;
          }
        }
      }
    }
  }
}

TEST(TurnBuckets, ExactAndSingleBucketSettings) {
  struct Case {
    std::uint32_t buckets;
    bool turn_exact;
    bool turn_own_index;   // else strength and thirds
    bool river_own_index;  // else strength buckets
  };
  // With 0 buckets both streets keep a row per hand whatever the flag says; with 10 buckets the
  // flag exempts the turn alone.
  const Case cases[] = {
      {0, false, true, true},
      {0, true, true, true},
      {10, true, true, false},
      {1, false, false, false},
  };
  const Card turn = card_of("Qs"), river = card_of("3d");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.buckets) + (c.turn_exact ? " turnExact" : ""));
    const auto spot = make_spot("2c7d9h", random_ranges("2c7d9h", 120, 5), with_buckets(c.buckets, c.turn_exact));
    const HandBuckets turn_rows = build_turn_buckets(spot->source(), turn);
    const RiverData data = river_data(spot->source(), turn, river, false);
    std::set<std::uint32_t> thirds;
    for (int p = 0; p < 2; ++p) {
      const Range& range = spot->ranges[p];
      for (std::uint32_t h = 0; h < range.size(); ++h) {
        const bool has_turn = holds(range.hands[h], turn);
        const bool has_river = holds(range.hands[h], river);
        if (has_turn) {
          EXPECT_EQ(turn_rows[p][h], kNoBucket);
        } else if (c.turn_own_index) {
          EXPECT_EQ(turn_rows[p][h], h);
        } else {
          EXPECT_LT(turn_rows[p][h], 3u);  // N = 1: thirds only
          thirds.insert(turn_rows[p][h]);
        }
        // A hand holding only the river card keeps its turn row but has no river bucket.
        if (has_turn || has_river) {
          EXPECT_EQ(data.buckets[p][h], kNoBucket);
        } else if (c.river_own_index) {
          EXPECT_EQ(data.buckets[p][h], h);
        } else {
          EXPECT_LT(data.buckets[p][h], c.buckets);
        }
      }
    }
    if (!c.turn_own_index) {
      // Without this, a build that put every hand in the same third would pass the range check
      // above.
      EXPECT_EQ(thirds.size(), 3u);
    }
  }
}

TEST(TurnBuckets, HandsThatMeetNoOpponentFallToTheLowestRow) {
  // Both hands hold the ace of spades, so they can never meet and their mass is 0 on every river.
  // None of the turn and river cards used is in either hand, so row 0 is expected, not kNoBucket.
  std::array<Range, 2> ranges{std::move(parse_range("AsAhKsKh")).value(),
                              std::move(parse_range("AsQdQcJd")).value()};
  const auto spot = make_spot("2c7d9h", std::move(ranges), with_buckets(10));
  for (const char* t : {"3c", "Qs", "Jc"}) {
    const HandBuckets turn = build_turn_buckets(spot->source(), card_of(t));
    EXPECT_EQ(turn[0][0], 0u) << t;
    EXPECT_EQ(turn[1][0], 0u) << t;
  }
  const RiverData data = river_data(spot->source(), card_of("3c"), card_of("4c"), true);
  EXPECT_EQ(data.buckets[0][0], 0u);
  EXPECT_EQ(data.buckets[1][0], 0u);
}

TEST(TurnBuckets, BuiltOnceAndSharedUnderConcurrentAccess) {
  const auto spot = make_spot("5c6dKh", random_ranges("5c6dKh", 70, 3), with_buckets(30));
  const std::array<Card, 4> turns{card_of("7s"), card_of("Ah"), card_of("2c"), card_of("Kd")};
  std::vector<const HandBuckets*> seen(128, nullptr);
  const BucketSource source = spot->source();
  // 32 calls compete for each of the four turns, and each writes only its own slot of the presized
  // vector.
  tbb::parallel_for(0, 128, [&](int i) { seen[i] = &turn_buckets(source, turns[i % 4]); });
  for (int i = 0; i < 128; ++i) {
    const Card t = turns[i % 4];
    // Equal addresses show that the callers got the one kept object; a second build handed out to
    // any of them would have another address.
    ASSERT_EQ(seen[i], spot->abstraction->turn_buckets[t].peek());
    EXPECT_NE(spot->abstraction->turn_evals[t].peek(), nullptr);
  }
  // Whoever built them, the buckets are those of a fresh sequential build.
  for (const Card t : turns) EXPECT_EQ(*spot->abstraction->turn_buckets[t].peek(), build_turn_buckets(source, t));
}

}  // namespace
}  // namespace plo
