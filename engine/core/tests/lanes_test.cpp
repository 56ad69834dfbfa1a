#include "core/solver/showdown/lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "allocations.h"
#include "core/solver/game.h"
#include "showdown_oracle.h"

namespace plo {
namespace {

CardSet mask_of(std::span<const Card> cards) {
  CardSet m = 0;
  for (const Card c : cards) m |= card_bit(c);
  return m;
}

// A river board and two ranges as a game keeps them: hands are free of the
// starting board's cards (the first `start_len` of the five) but may hold
// the cards dealt after it, which keeps them out of the showdown table.
struct Spot {
  std::vector<Card> board;
  std::size_t start_len = 5;
  LiveIndex live{};
  std::array<Range, 2> ranges;
  std::array<HandIndex, 2> index;
  std::array<std::vector<std::uint32_t>, 2> same_hand;
  ShowdownTable table;

  LaneHands hands() const { return {index, same_hand, live}; }
};

// Random distinct hands per range; player 1 repeats `shared` of player 0's.
Spot random_spot(std::mt19937_64& rng, std::size_t start_len, std::size_t n0, std::size_t n1, std::size_t shared,
                 bool keep_keys = true) {
  oracle::RandomDeal d = oracle::random_deal(rng, start_len, n0, n1, shared);
  Spot s;
  s.start_len = start_len;
  s.board = std::move(d.board);
  for (int p = 0; p < 2; ++p) s.ranges[p].hands = std::move(d.hands[p]);
  s.live = live_index_table(std::span(s.board).first(start_len));
  for (int p = 0; p < 2; ++p) {
    s.ranges[p].weights.assign(s.ranges[p].hands.size(), 1.0f);
    s.index[p] = HandIndex::build(s.ranges[p].hands, s.live);
  }
  s.same_hand = same_hand_links(s.ranges[0].hands, s.ranges[1].hands);
  s.table = ShowdownTable::scored(BoardEval::build(s.board), s.ranges, s.index, mask_of(s.board), keep_keys);
  return s;
}

// Non-negative reach with exact zeros, as opponent strategies make them.
std::vector<float> random_reach(std::mt19937_64& rng, std::size_t n) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> r(n);
  for (float& x : r) x = u(rng) < 0.25f ? 0.0f : u(rng);
  return r;
}

std::vector<std::vector<float>> random_lanes(std::mt19937_64& rng, std::size_t count, std::size_t n) {
  std::vector<std::vector<float>> lanes;
  for (std::size_t l = 0; l < count; ++l) lanes.push_back(random_reach(rng, n));
  return lanes;
}

std::vector<std::span<const float>> spans_of(const std::vector<std::vector<float>>& lanes) {
  return {lanes.begin(), lanes.end()};
}

std::vector<float> run_showdown(const Spot& s, std::uint64_t t, const std::vector<std::vector<float>>& lanes) {
  std::vector<float> out;
  const auto spans = spans_of(lanes);
  showdown_lanes(s.table, t, s.hands(), spans, out);
  return out;
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

struct SpotCase {
  std::size_t start_len, n0, n1, shared;
};

// A turn game whose player 0 holds AhAd3s3c, QdTs3h4h and 9c8c7c6c.
const char* const kTurnGame =
    R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"ranges":["AhAd3s3c QdTs3h4h 9c8c7c6c","KdKs8c8h Ah5c4c2d"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})";

const SpotCase kSpots[] = {{5, 150, 120, 40}, {4, 200, 160, 160}, {3, 90, 250, 30}, {5, 1, 1, 1}, {5, 300, 3, 0}};

// Masses and showdown sums of every lane against a direct comparison of
// every pair of hands, for both traversers; sums = 2 x below + tied.
TEST(ShowdownLanes, MatchTheOracle) {
  std::mt19937_64 rng(5);
  for (const SpotCase& c : kSpots) {
    const Spot s = random_spot(rng, c.start_len, c.n0, c.n1, c.shared);
    for (std::uint64_t t = 0; t < 2; ++t) {
      const std::uint64_t o = 1 - t;
      const std::vector<Hand>& own = s.ranges[t].hands;
      const std::vector<Hand>& opp = s.ranges[o].hands;
      const auto lanes = random_lanes(rng, 1 + rng() % 4, opp.size());
      const std::vector<float> out = run_showdown(s, t, lanes);
      const std::size_t a = lanes.size(), n = s.table.order[t].size();
      ASSERT_EQ(out.size(), 2 * a * n);
      for (std::size_t l = 0; l < a; ++l) {
        // Pair and triple sums are f32: a mass whose terms cancel keeps an
        // error of a few f32 roundings of the lane's whole weight.
        double total = 0;
        for (const float r : lanes[l]) total += r;
        for (std::size_t k = 0; k < n; ++k) {
          const Hand& h = own[s.table.order[t][k]];
          const std::uint32_t v = oracle::omaha_value(h, s.board);
          double mass = 0, sum = 0, scale = 0;
          for (std::size_t j = 0; j < opp.size(); ++j) {
            const double r = lanes[l][j];
            if (oracle::share_card(h, opp[j]) || (mask_of(s.board) & hand_mask(opp[j]))) continue;
            const std::uint32_t w = oracle::omaha_value(opp[j], s.board);
            mass += r;
            sum += w < v ? 2 * r : w == v ? r : 0;
            scale += r;
          }
          const double tol = 1e-5 * scale + 5e-7 * total;
          EXPECT_NEAR(out[l * n + k], mass, tol) << "mass lane " << l << " position " << k;
          EXPECT_NEAR(out[a * n + l * n + k], sum, 2 * tol) << "sum lane " << l << " position " << k;
        }
      }
    }
  }
}

// Each lane's columns are the same bits whatever lanes share the pass, and
// whether the table keeps its keys or the hand index supplies the cards.
TEST(ShowdownLanes, LanesAreIndependentBitForBit) {
  std::mt19937_64 rng(8);
  for (const SpotCase& c : kSpots) {
    Spot s = random_spot(rng, c.start_len, c.n0, c.n1, c.shared);
    const Spot no_keys = [&] {
      Spot copy = s;
      copy.table = ShowdownTable::scored(BoardEval::build(s.board), s.ranges, s.index, mask_of(s.board), false);
      return copy;
    }();
    for (std::uint64_t t = 0; t < 2; ++t) {
      const auto lanes = random_lanes(rng, 4, s.ranges[1 - t].size());
      const std::size_t n = s.table.order[t].size();
      const std::vector<float> four = run_showdown(s, t, lanes);
      const std::vector<float> four_index = run_showdown(no_keys, t, lanes);
      ASSERT_EQ(four.size(), four_index.size());
      for (std::size_t i = 0; i < four.size(); ++i) ASSERT_TRUE(same_bits(four[i], four_index[i])) << i;
      // Every lane alone, and the last three together.
      for (std::size_t l = 0; l < 4; ++l) {
        const std::vector<float> one = run_showdown(s, t, {lanes[l]});
        for (std::size_t k = 0; k < n; ++k) {
          ASSERT_TRUE(same_bits(one[k], four[l * n + k])) << "mass lane " << l;
          ASSERT_TRUE(same_bits(one[n + k], four[4 * n + l * n + k])) << "sum lane " << l;
        }
      }
      const std::vector<float> three = run_showdown(s, t, {lanes[1], lanes[2], lanes[3]});
      for (std::size_t l = 0; l < 3; ++l)
        for (std::size_t k = 0; k < n; ++k) {
          ASSERT_TRUE(same_bits(three[l * n + k], four[(l + 1) * n + k]));
          ASSERT_TRUE(same_bits(three[3 * n + l * n + k], four[4 * n + (l + 1) * n + k]));
        }
    }
  }
}

// Ranges of traverser positions filled separately, at any cut, give the
// bits of one whole pass.
TEST(ShowdownLanes, RangesOfPositionsGiveTheSameBits) {
  std::mt19937_64 rng(17);
  for (const SpotCase& c : kSpots) {
    const Spot s = random_spot(rng, c.start_len, c.n0, c.n1, c.shared);
    const auto lanes = random_lanes(rng, 3, s.ranges[1].size());
    const auto spans = spans_of(lanes);
    const std::vector<float> whole = run_showdown(s, 0, lanes);
    const std::size_t n = s.table.order[0].size();
    for (const std::size_t parts : {2u, 3u, 7u}) {
      std::vector<float> pieced(whole.size(), -1.0f);
      for (std::size_t r = 0; r < parts; ++r)
        showdown_lanes_part(s.table, 0, s.hands(), spans, n * r / parts, n * (r + 1) / parts, pieced);
      for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_TRUE(same_bits(whole[i], pieced[i])) << parts << " " << i;
    }
  }
}

// An identical hand in both ranges is neither below, tied nor above its
// partner, and counts for nothing in its mass.
TEST(ShowdownLanes, IdenticalHandCountsForNothing) {
  std::mt19937_64 rng(2);
  const Spot s = random_spot(rng, 5, 1, 1, 1);
  ASSERT_EQ(s.same_hand[0][0], 0u);
  const std::vector<float> out = run_showdown(s, 0, {{1.0f}});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
}

// The per-thread sums are handed back clean whichever way they are cleared:
// a small pass undoes its own entries, a large one clears everything.
TEST(ShowdownLanes, SumsAreClearedBetweenUses) {
  std::mt19937_64 rng(13);
  const Spot small = random_spot(rng, 5, 40, 30, 10);
  const Spot large = random_spot(rng, 4, 2000, 2000, 500);
  const auto small_lanes = random_lanes(rng, 3, small.ranges[1].size());
  const auto large_lanes = random_lanes(rng, 4, large.ranges[1].size());
  const std::vector<float> first_small = run_showdown(small, 0, small_lanes);
  const std::vector<float> first_large = run_showdown(large, 0, large_lanes);
  EXPECT_EQ(run_showdown(small, 0, small_lanes), first_small);
  EXPECT_EQ(run_showdown(large, 0, large_lanes), first_large);
  EXPECT_EQ(run_showdown(small, 0, small_lanes), first_small);
}

// Fold-only masses by hand index: every opponent hand sharing no card with
// the hand, board cards ignored.
TEST(FoldLanes, MatchTheOracleAndTheShowdownMasses) {
  std::mt19937_64 rng(21);
  for (const SpotCase& c : kSpots) {
    const Spot s = random_spot(rng, c.start_len, c.n0, c.n1, c.shared);
    for (std::uint64_t t = 0; t < 2; ++t) {
      const auto lanes = random_lanes(rng, 1 + rng() % 4, s.ranges[1 - t].size());
      const auto spans = spans_of(lanes);
      std::vector<float> out;
      fold_lanes(t, s.hands(), spans, out);
      const std::size_t a = lanes.size(), n = s.ranges[t].size();
      ASSERT_EQ(out.size(), a * n);
      for (std::size_t l = 0; l < a; ++l) {
        const std::vector<double> want =
            oracle::fold_values(s.ranges[t].hands, s.ranges[1 - t].hands, lanes[l], 1.0);
        double total = 0;
        for (const float r : lanes[l]) total += r;
        for (std::size_t h = 0; h < n; ++h) EXPECT_NEAR(out[l * n + h], want[h], 1e-5 * want[h] + 5e-7 * total);
        std::vector<float> alone;
        const std::span<const float> one[] = {lanes[l]};
        fold_lanes(t, s.hands(), one, alone);
        for (std::size_t h = 0; h < n; ++h) ASSERT_TRUE(same_bits(alone[h], out[l * n + h]));
      }
    }
  }
}

// Once their scratch has grown, the lane kernels and the grouping of a
// reused batch allocate nothing.
TEST(Lanes, AllocateNothingOnceWarm) {
  auto config = read_spot_config(kTurnGame);
  ASSERT_TRUE(config) << config.error();
  auto created = Game::create(*config);
  ASSERT_TRUE(created) << created.error();
  const Game& g = **created;
  const ShowdownTable& table = g.tables[0];
  std::mt19937_64 rng(3);
  Batch batch;
  std::vector<float> masses;
  const auto lanes = random_lanes(rng, 4, g.ranges[1].size());
  const auto spans = spans_of(lanes);
  const LaneHands hands{g.hand_index, g.same_hand, g.live_index};
  const auto run = [&] {
    batch.clear(g.ranges[1].size());
    for (std::size_t l = 0; l < 7; ++l) {
      const std::uint32_t lane = batch.open_lane();
      std::copy(lanes[l % 4].begin(), lanes[l % 4].end(), batch.reach(lane).begin());
      batch.flags[lane] = l < 5 ? 2 : 1;
    }
    // A turn game evaluates its groups on the calling thread.
    g.evaluate(table, 0, g.ranges[0].size(), batch);
    fold_lanes(0, hands, spans, masses);
  };
  run();
  std::size_t allocations = 0;
  {
    const testing::CountedAllocations counted;
    run();
    run();
    allocations = counted.seen();
  }
  EXPECT_EQ(allocations, 0u);
}

// Showdown lanes go first, in lane order, four to a group; only the group at
// the seam mixes them with fold-only lanes, whose masses are then read by
// table position (hands holding a board card get none).
TEST(Evaluate, GroupsShowdownLanesFirst) {
  auto config = read_spot_config(kTurnGame);
  ASSERT_TRUE(config) << config.error();
  auto created = Game::create(*config);
  ASSERT_TRUE(created) << created.error();
  const Game& g = **created;
  // River 9c: the third hand of player 0 holds it.
  const std::size_t runout = g.runout_index[g.live_index[*parse_card("9c")]];
  const ShowdownTable& table = g.tables[runout];
  struct Case {
    std::vector<std::uint8_t> flags;
    std::vector<std::uint32_t> widths;
    std::vector<std::uint8_t> showdown;
    std::vector<std::array<std::uint32_t, 2>> slots;
  };
  const Case cases[] = {
      // Five showdown lanes (two of them also fold), three fold-only, one unused.
      {{2, 1, 3, 0, 1, 2, 3, 2, 1},
       {4, 4},
       {1, 1},
       {{0, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 2}, {0, 2}, {0, 3}, {1, 0}, {1, 3}}},
      {{1, 2, 1, 1, 1, 2}, {4, 2}, {1, 0}, {{0, 2}, {0, 0}, {0, 3}, {1, 0}, {1, 1}, {0, 1}}},
      {{1}, {1}, {0}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    Batch batch;
    batch.clear(g.ranges[1].size());
    for (const std::uint8_t f : c.flags) {
      const std::uint32_t lane = batch.open_lane();
      std::fill(batch.reach(lane).begin(), batch.reach(lane).end(), 1.0f);
      batch.flags[lane] = f;
    }
    g.evaluate(table, 0, g.ranges[0].size(), batch);
    ASSERT_EQ(batch.groups, c.widths.size());
    EXPECT_EQ(std::vector<std::uint32_t>(batch.widths.begin(), batch.widths.end()), c.widths);
    EXPECT_EQ(std::vector<std::uint8_t>(batch.showdown.begin(), batch.showdown.end()), c.showdown);
    for (std::size_t l = 0; l < c.flags.size(); ++l) {
      if (c.flags[l] == 0) continue;
      EXPECT_EQ(batch.slots[l], c.slots[l]) << "lane " << l;
      const Batch::Mass mass = batch.mass(static_cast<std::uint32_t>(l));
      EXPECT_EQ(mass.by_position, batch.showdown[batch.slots[l][0]] != 0);
      // Against KdKs8c8h and Ah5c4c2d: AhAd3s3c meets one of them,
      // QdTs3h4h both, 9c8c7c6c one (and holds the river card).
      const std::array<float, 3> want{1.0f, 2.0f, 1.0f};
      if (mass.by_position) {
        ASSERT_EQ(mass.values.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(mass.values[k], want[table.order[0][k]]);
      } else {
        ASSERT_EQ(mass.values.size(), 3u);
        for (std::size_t h = 0; h < 3; ++h) EXPECT_EQ(mass.values[h], want[h]);
      }
    }
  }
}

}  // namespace
}  // namespace plo
