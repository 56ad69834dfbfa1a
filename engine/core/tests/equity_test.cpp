/*
 * Checks Game::equity, the all-in share of the pot for each hand at a point of the game tree,
 * against fixed numbers, on hands that have no equity, against a full enumeration and across
 * thread counts. Spots are JSON text that make turns into a Game, and a path of actions and cards
 * picks the point to look at. The enumeration takes its board and reach from the NodeView of the
 * same path, so both sides answer the same question. Results hold one vector per player, indexed
 * like that player's range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <tbb/task_arena.h>

#include "core/eval.h"
#include "core/solver/game.h"

namespace plo {
namespace {

std::unique_ptr<Game> make(const std::string& json) {
  auto config = read_spot_config(json);
  EXPECT_TRUE(config) << config.error();
  // A spot that Game::create refuses gives null, so each test asserts on the pointer before it
  // uses the game.
  auto game = Game::create(*config);
  EXPECT_TRUE(game) << game.error();
  return game ? std::move(game).value() : nullptr;
}

// Builds a spot without a sizes entry. From a flop root, two action(0) steps lead straight to the
// turn card, as the NaN test below relies on.
std::string check_through(const std::string& board, const std::string& r0, const std::string& r1) {
  return R"({"board":")" + board + R"(","pot":10,"stack":10,"ranges":[")" + r0 + R"(",")" + r1 + R"("]})";
}

TEST(Equity, CheckThroughRootsGiveExactAllInEquity) {
  struct Case {
    const char* board;
    const char* r0;
    const char* r1;
    float e0, e1;
  };
  // With one hand each, a flop row averages 820 runouts: 52 - 3 - 8 = 41 cards are left, and 41 *
  // 40 / 2 = 820. So 0.65 is 533 of 820. A turn row has 40 rivers, and a full board is a single
  // comparison.
  const Case cases[] = {
      {"AhKh7c", "AsAdQcJc", "KsKdTh9h", 0.65f, 0.35f},
      {"2c7d9h", "AsKsQsJs", "AhKhQhJh", 0.482927f, 0.517073f},  // ties split
      {"2s7dTh", "AsAhKsKh", "QdJdTc9c", 0.537805f, 0.462195f},
      {"AhKdQc7s", "JcTc4d5d", "JdTd6h8h", 0.5f, 0.5f},          // the same straight, no flush possible
      {"AhKdQc7s2h", "JcTc4d5d", "JdTd6h8h", 0.5f, 0.5f},        // the nuts against the nuts
      {"AhKdQc7s2h", "JcTc4d5d", "3c3d4h5h", 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    auto g = make(check_through(c.board, c.r0, c.r1));
    ASSERT_TRUE(g);
    auto e = g->equity({});
    ASSERT_TRUE(e) << e.error();
    ASSERT_EQ((*e)[0].size(), 1u);
    ASSERT_EQ((*e)[1].size(), 1u);
    EXPECT_NEAR((*e)[0][0], c.e0, 1e-6) << c.board;
    EXPECT_NEAR((*e)[1][0], c.e1, 1e-6) << c.board;
  }
}

TEST(Equity, HandsThatCannotBeThereAreNaN) {
  // Player 0's second hand holds the dealt turn card; player 1's second hand
  // can face nothing, since every player-0 hand shares a card with it.
  auto g = make(check_through("AhKh7c", "AsAdQcJc QdJd9s8s", "KsKdTh9h AsQdQc2d"));
  ASSERT_TRUE(g);
  std::vector<PathStep> path = {PathStep::action(0), PathStep::action(0), PathStep::card(*parse_card("9s"))};
  auto e = g->equity(path);
  ASSERT_TRUE(e) << e.error();
  // The index is looked up because the test does not assume that a range keeps the order of its
  // text. It does rely on the As being the first stored card of the hand that holds it.
  const std::size_t held = g->ranges[0].hands[0][0] == *parse_card("As") ? 1 : 0;
  EXPECT_TRUE(std::isnan((*e)[0][held]));
  EXPECT_FALSE(std::isnan((*e)[0][1 - held]));
  const std::size_t lonely = g->ranges[1].hands[0][0] == *parse_card("As") ? 0 : 1;
  EXPECT_TRUE(std::isnan((*e)[1][lonely]));
  EXPECT_FALSE(std::isnan((*e)[1][1 - lonely]));
}

// Every runout, every pair of compatible hands, compared on the full board.
std::array<std::vector<double>, 2> brute_force(const Game& g, const NodeView& view) {
  CardSet dead = 0;
  for (Card c : view.board) dead |= card_bit(c);
  std::vector<Card> live;
  for (int c = 0; c < kCardCount; ++c)
    if (!(dead & card_bit(static_cast<Card>(c)))) live.push_back(static_cast<Card>(c));
  std::vector<std::vector<Card>> boards;
  // Works for views of three or four board cards: a turn needs one more card (48 boards), a flop
  // an unordered pair (49 * 48 / 2 = 1176 boards). Cards held by the hands are still in here and
  // are sorted out per pair below.
  if (view.board.size() == 4) {
    for (Card r : live) boards.push_back(view.board), boards.back().push_back(r);
  } else {
    for (std::size_t i = 0; i < live.size(); ++i)
      for (std::size_t j = i + 1; j < live.size(); ++j) {
        boards.push_back(view.board);
        boards.back().push_back(live[i]);
        boards.back().push_back(live[j]);
      }
  }
  std::array<std::vector<double>, 2> num, den, out;
  for (int p = 0; p < 2; ++p) num[p].assign(g.ranges[p].size(), 0), den[p].assign(g.ranges[p].size(), 0);
  for (const auto& b : boards) {
    const BoardEval eval = BoardEval::build(b);
    CardSet mask = 0;
    for (Card c : b) mask |= card_bit(c);
    for (std::size_t i = 0; i < g.ranges[0].size(); ++i) {
      const Hand& hi = g.ranges[0].hands[i];
      if (hand_mask(hi) & mask) continue;
      for (std::size_t j = 0; j < g.ranges[1].size(); ++j) {
        const Hand& hj = g.ranges[1].hands[j];
        // Hands that share a card with the board or with each other never meet, so they must add
        // to neither the sum nor the weight.
        if (hand_mask(hj) & (mask | hand_mask(hi))) continue;
        const std::uint32_t vi = eval.hand_value(hi.data()), vj = eval.hand_value(hj.data());
        const double share = vi > vj ? 1.0 : vi == vj ? 0.5 : 0.0;
        // Each hand is weighted by the opponent's reach, not its own, since its equity is
        // conditional on holding it. A tie adds half the weight to both sides.
        num[0][i] += share * view.reach[1][j];
        den[0][i] += view.reach[1][j];
        num[1][j] += (1.0 - share) * view.reach[0][i];
        den[1][j] += view.reach[0][i];
      }
    }
  }
  for (int p = 0; p < 2; ++p) {
    out[p].resize(num[p].size());
    // Without this test a hand that met no opposing reach would divide zero by zero. A hand whose
    // score in the view is zero is NaN as well.
    for (std::size_t h = 0; h < num[p].size(); ++h)
      out[p][h] = den[p][h] > 0 && view.score[p][h] != 0 ? num[p][h] / den[p][h] : std::nan("");
  }
  return out;
}

// The two ranges share cards on purpose of the pair checks: AhQh8s8c and KcQhJc2c both hold the
// Qh, for example, and so can never face each other.
const char* kFlopGame =
    R"({"board":"Qs 8d 3c","pot":10,"stack":30,)"
    R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s AhQh8s8c JsTs9s2d 5h5d4c4h","JhTh9d8h QcJcTdTs 7s7c5d4d AdAc3d3h KcQhJc2c"],)"
    R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],"maxRaises":1})";

TEST(Equity, MatchesEveryPairOnEveryRunoutUnderSolvedReach) {
  auto g = make(kFlopGame);
  ASSERT_TRUE(g);
  for (int i = 0; i < 10; ++i) g->iterate();
  // After player 0 bets, his reach is his betting frequency per hand.
  std::uint32_t bet = 0;
  while (g->tree.nodes[0].actions[bet].kind != ActionKind::kBet) ++bet;
  const std::vector<PathStep> flop = {PathStep::action(bet)};
  // The second path avoids the bet and deals the Kd, so brute_force runs once on a flop and once
  // on a turn. The Kd also blocks KhKdTc9s, which gives the NaN branch below a hand to check.
  for (const auto& path : {flop, std::vector<PathStep>{PathStep::action(bet == 0 ? 1 : 0), PathStep::action(0),
                                                        PathStep::card(*parse_card("Kd"))}}) {
    auto view = g->locate_with(path, false);
    ASSERT_TRUE(view) << view.error();
    auto e = g->equity(path);
    ASSERT_TRUE(e);
    const auto expect = brute_force(*g, *view);
    for (int p = 0; p < 2; ++p)
      for (std::size_t h = 0; h < expect[p].size(); ++h) {
        // NaN needs its own branch, because a comparison with NaN is never true and EXPECT_NEAR
        // would fail even when both sides agree.
        if (std::isnan(expect[p][h])) {
          EXPECT_TRUE(std::isnan((*e)[p][h])) << p << " " << h;
        } else {
          EXPECT_NEAR((*e)[p][h], expect[p][h], 1e-5) << p << " " << h;
        }
      }
  }
}

TEST(Equity, SameBitsForAnyThreadCount) {
  auto g = make(kFlopGame);
  ASSERT_TRUE(g);
  for (int i = 0; i < 3; ++i) g->iterate();
  const std::vector<PathStep> path = {PathStep::action(1)};
  std::array<std::vector<float>, 2> one;
  // The arena caps how many threads may work on the call. Iterating is finished by now, so all
  // runs read the same strategies.
  tbb::task_arena(1).execute([&] { one = *g->equity(path); });
  for (int threads : {3, 8}) {
    std::array<std::vector<float>, 2> other;
    tbb::task_arena(threads).execute([&] { other = *g->equity(path); });
    for (int p = 0; p < 2; ++p) {
      ASSERT_EQ(one[p].size(), other[p].size());
      // Compares bytes, not floats: a NaN would differ from itself under ==, and a last-bit change
      // from another order of summing must not pass.
      EXPECT_EQ(std::memcmp(one[p].data(), other[p].data(), one[p].size() * 4), 0) << threads;
    }
  }
}

}  // namespace
}  // namespace plo
