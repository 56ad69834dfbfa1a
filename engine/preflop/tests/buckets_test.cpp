#include "preflop/buckets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/cards.h"
#include "core/solver/game.h"
#include "preflop/showdown.h"
#include "preflop/tables.h"

namespace plo::preflop {
namespace {

std::vector<Card> cards_of(const char* text) { return *parse_cards(text); }

std::array<Card, 5> board_of(const char* text) {
  const std::vector<Card> c = cards_of(text);
  return {c[0], c[1], c[2], c[3], c[4]};
}

std::array<Card, 4> hand_of(const char* text) {
  std::vector<Card> c = cards_of(text);
  std::sort(c.begin(), c.end());
  return {c[0], c[1], c[2], c[3]};
}

Grain grain(Grain::Kind kind) {
  Grain g;
  g.kind = kind;
  return g;
}

Grain graded(FlopTexture f, TurnTexture t, RiverTexture r, int strength, int river) {
  Grain g;
  g.kind = Grain::Kind::kGraded;
  g.grades = {f, t, r, static_cast<std::uint8_t>(strength), static_cast<std::uint8_t>(river)};
  return g;
}

TEST(FlopClasses, FirstFlopAndCount) {
  const std::vector<std::uint16_t>& fc = flop_classes();
  ASSERT_EQ(fc.size(), kTripleCount);
  EXPECT_EQ(fc[triple_index(0, 1, 2)], 0);
  EXPECT_EQ(*std::max_element(fc.begin(), fc.end()), 1754);
  // Suit images share a class.
  const std::vector<Card> a = cards_of("Ah7h2c");
  const std::vector<Card> b = cards_of("2sAd7d");
  std::array<Card, 3> x{a[0], a[1], a[2]}, y{b[0], b[1], b[2]};
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  EXPECT_EQ(fc[triple_index(x[0], x[1], x[2])], fc[triple_index(y[0], y[1], y[2])]);
}

// Groups and buckets stay inside the counts that size the solvers' tables.
TEST(BoardData, GroupsAndBucketsWithinTheirCounts) {
  const Grain grains[] = {grain(Grain::Kind::kCoarse), grain(Grain::Kind::kFine), grain(Grain::Kind::kEquity),
                          graded(FlopTexture::kSmall, TurnTexture::kMedium, RiverTexture::kSmall, 28, 128),
                          graded(FlopTexture::kPerfect, TurnTexture::kLarge, RiverTexture::kLarge, 1, 1),
                          graded(FlopTexture::kSmall, TurnTexture::kNone, RiverTexture::kNone, 5, 7)};
  std::uint64_t state = 4242;
  for (const Grain& g : grains) {
    const GrainCounts counts = grain_counts(g);
    for (int b = 0; b < 6; ++b) {
      std::array<Card, 5> board{};
      CardSet used = 0;
      for (Card& c : board) {
        do c = draw_card(state);
        while (used & card_bit(c));
        used |= card_bit(c);
      }
      const BoardData d = BoardData::build(board, g, nullptr);
      ASSERT_LT(d.flop_group, counts.groups[0]);
      ASSERT_LT(d.turn_group, counts.groups[1]);
      ASSERT_LT(d.river_group, counts.groups[2]);
      for (int h = 0; h < 200; ++h) {
        const std::array<Card, 4> hand = BoardData::random_hand(used, state);
        const HandBuckets hb = d.hand(hand.data());
        ASSERT_LT(hb.flop, counts.rows[0]);
        ASSERT_LT(hb.turn, counts.rows[1]);
        ASSERT_LT(hb.river, counts.rows[2]);
      }
    }
  }
}

TEST(BoardData, SameBoardSameData) {
  const std::array<Card, 5> board = board_of("Kh9h4c2dTs");
  for (const Grain& g : {grain(Grain::Kind::kFine), grain(Grain::Kind::kEquity)}) {
    const BoardData a = BoardData::build(board, g, nullptr);
    const BoardData b = BoardData::build(board, g, nullptr);
    EXPECT_EQ(a.cut_points, b.cut_points);
    EXPECT_EQ(a.means, b.means);
    EXPECT_EQ(a.spreads, b.spreads);
    EXPECT_EQ(a.river_group, b.river_group);
    const std::array<Card, 4> h = hand_of("AhQh9s8s");
    EXPECT_EQ(a.hand(h.data()).turn, b.hand(h.data()).turn);
  }
  const BoardData e = BoardData::build(board, grain(Grain::Kind::kEquity), nullptr);
  EXPECT_EQ(e.runout_boards[0].size(), 16u);
  EXPECT_EQ(e.runout_boards[1].size(), 16u);
  EXPECT_EQ(e.means[0].size(), 512u);
  EXPECT_TRUE(std::is_sorted(e.means[0].begin(), e.means[0].end()));
  const BoardData f = BoardData::build(board, grain(Grain::Kind::kFine), nullptr);
  EXPECT_TRUE(f.runout_boards[0].empty() && f.means[0].empty());
}

TEST(BoardData, ExpectedWithoutUsableRunout) {
  Runout r;
  r.values.assign(kPairCount, 1);
  r.strengths.assign(1024, 1);
  const std::array<Card, 4> h = hand_of("AsKsQsJs");
  r.drawn = card_bit(h[0]);
  const std::vector<Runout> runouts(3, r);
  EXPECT_EQ(BoardData::expected(runouts, h.data()), (std::pair<float, float>{0.5f, 0.0f}));
  Runout clear = r;
  clear.drawn = 0;
  // Ties with every sample: midrank 512 / 1024.
  EXPECT_EQ(BoardData::expected(std::vector<Runout>{clear}, h.data()), (std::pair<float, float>{0.5f, 0.0f}));
}

TEST(Draws, StraightsAndFlushDraws) {
  // Flop 9 8 7 (ranks 7, 6, 5).
  const StraightDraws flop = StraightDraws::build(static_cast<std::uint16_t>(1 << 7 | 1 << 6 | 1 << 5));
  auto ranks = [](std::initializer_list<int> rs) {
    std::uint16_t m = 0;
    for (int r : rs) m |= static_cast<std::uint16_t>(1 << r);
    return m;
  };
  EXPECT_EQ(flop.of(ranks({9, 8, 1, 2})), 0);    // J T: made straight
  EXPECT_EQ(flop.of(ranks({12, 11, 0, 1})), 0);  // A K: nothing
  EXPECT_EQ(flop.of(ranks({10, 9})), 1);         // Q J: only a ten completes
  EXPECT_EQ(flop.of(ranks({10, 9, 3, 2})), 1);   // Q J 5 4: a ten or a six
  // A made straight stays class 0 whatever could come.
  EXPECT_EQ(flop.of(ranks({4, 3, 10, 9})), 0);   // 6 5 with Q J

  // Monotone flop: no flush-draw class for anybody.
  const BoardData mono = BoardData::build(board_of("Kh9h4h2dTs"), grain(Grain::Kind::kFine), nullptr);
  for (const char* h : {"AhQh3c3d", "5h6h7c8c", "AsKsQsJs"}) EXPECT_EQ(mono.hand(hand_of(h).data()).flop % 3, 0) << h;

  // Turn board with two clubs and two diamonds: clubs decide first.
  const BoardData two = BoardData::build(board_of("Kc9c4d2dTs"), grain(Grain::Kind::kFine), nullptr);
  // Ace of clubs is the best club off the board; 3d3c... hand with Ac Qc Ad 5d: nut club draw -> 2.
  EXPECT_EQ(two.hand(hand_of("AcQcAd5d").data()).turn % 3, 2);
  // Qc 8c with Ad 5d: clubs first, not the nut club: 1 although the diamonds are nut.
  EXPECT_EQ(two.hand(hand_of("Qc8cAd5d").data()).turn % 3, 1);
}

TEST(BoardData, RiverBlockerByGrain) {
  const std::array<Card, 5> board = board_of("Kh9h4h2dTs");
  const std::array<Card, 4> blocker = hand_of("Ah3c3d5s");
  const std::array<Card, 4> plain = hand_of("Qs3c3d5s");
  const BoardData coarse = BoardData::build(board, grain(Grain::Kind::kCoarse), nullptr);
  const BoardData fine = BoardData::build(board, grain(Grain::Kind::kFine), nullptr);
  EXPECT_EQ(fine.river_outs[2], make_card(12, 2));
  EXPECT_EQ(fine.hand(blocker.data()).river % 2, 1);
  EXPECT_EQ(fine.hand(plain.data()).river % 2, 0);
  EXPECT_EQ(coarse.hand(blocker.data()).river, coarse.hand(plain.data()).river);
}

TEST(Cuts, TiedRunsStayOnOneSide) {
  // Levels 2: one cut at the quantile (1/2)^2... scale: k = floor(q^2 x 2).
  std::vector<std::uint32_t> s(4096, 5);
  std::fill(s.begin() + 3000, s.end(), 9);
  // Run of 5 covers [0, 3000): midpoint 1500/4096, squared x 2 < 1: no cut before it;
  // its end 3000/4096 squared x 2 = 1.07: one cut at 6 (above the run).
  EXPECT_EQ(cuts(s, 2), (std::vector<std::uint32_t>{6}));
  std::vector<std::uint32_t> t(4096, 5);
  std::fill(t.begin(), t.begin() + 2000, 1);
  // Run of 5 covers [2000, 4096): midpoint 3048/4096, squared x 2 = 1.1: the cut is 5 itself.
  EXPECT_EQ(cuts(t, 2), (std::vector<std::uint32_t>{5}));
  std::vector<std::uint32_t> top(4096, 0xFFFFFFFFu);
  EXPECT_EQ(cuts(top, 3).size(), 2u);
  EXPECT_TRUE(cuts(s, 1).empty());
}

TEST(StreetBuckets, LevelsOutsAndDeterminism) {
  const std::vector<Card> turn = cards_of("Kh9h4c2d");
  const StreetBuckets a = StreetBuckets::build(turn, 2);
  const StreetBuckets b = StreetBuckets::build(turn, 2);
  EXPECT_EQ(a.cut_points, b.cut_points);
  EXPECT_EQ(a.cut_points.size(), 1u);
  const std::vector<Card> river = cards_of("Kh9h4c2dTs");
  const StreetBuckets r = StreetBuckets::build(river, 2);
  EXPECT_EQ(r.outs, (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
  std::uint64_t state = 17;
  CardSet dead = 0;
  for (Card c : river) dead |= card_bit(c);
  for (int i = 0; i < 500; ++i) {
    const std::array<Card, 4> h = BoardData::random_hand(dead, state);
    ASSERT_LT(a.of(h.data()).first, 18);
    ASSERT_LT(r.of(h.data()).first, 4);
    ASSERT_EQ(r.of(h.data()).first % 2, 0);
  }
}

TEST(RunoutClass, KindsAndSuitSymmetry) {
  const std::vector<Card> x = cards_of("Kh9h4cKd2s");
  const std::vector<Card> y = cards_of("Ks9s4dKc2h");
  EXPECT_EQ(runout_class(x), runout_class(y));
  EXPECT_EQ(runout_class(x) / 40, 1u);  // the turn pairs the flop
  const std::vector<Card> z = cards_of("Kh9h4c7d7s");
  EXPECT_EQ(runout_class(z) / 8 % 5, 1u);  // the river pairs the turn
  for (const char* t : {"2c3d4h5s6c", "AsKsQsJsTs", "7h7d7c2s2h"}) ASSERT_LT(runout_class(cards_of(t)), 200u);
}

TEST(BoardData, FlopTableReplacesTheFlopRunouts) {
  // An all-zero table for the board's flop: every flop mean and spread is 0.
  const std::array<Card, 5> board = board_of("Kh9h4c2dTs");
  const Flop canon = canonical_flop(board.data()).first;
  std::vector<std::uint8_t> bytes(kFlopMagic, kFlopMagic + 8);
  bytes.insert(bytes.end(), {1, 0, 0, 0});
  bytes.insert(bytes.end(), canon.begin(), canon.end());
  bytes.resize(bytes.size() + kFlopEntryBytes, 0);
  auto table = std::make_shared<const FlopTable>(*FlopTable::parse(bytes));
  const BoardData d = BoardData::build(board, grain(Grain::Kind::kEquity), table);
  EXPECT_TRUE(d.runout_boards[0].empty());
  EXPECT_EQ(d.runout_boards[1].size(), 16u);
  EXPECT_EQ(d.means[0].front(), 0.0f);
  EXPECT_EQ(d.means[0].back(), 0.0f);
  // Every hand ties every sample: midrank 256 / 512 -> E = 15, S = 2.
  EXPECT_EQ(d.hand(hand_of("AsQs3c3d").data()).flop, 15 * 4 + 2);
}

}  // namespace
}  // namespace plo::preflop
