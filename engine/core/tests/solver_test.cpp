/*
 * Builds small poker spots from JSON and compares their values, strategies and stored bytes with
 * expected results. Each test makes its own games. Before the first iterate() the judged strategy
 * is uniform, so the closed-form value checks need no solving. The river game is reused for
 * convergence and for the averaging reset, while a flop game is solved under several thread limits
 * and compared bit for bit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <tbb/task_arena.h>

#include "core/solver/game.h"
#include "game_fixture.h"

namespace plo {
namespace {

using testing::make_game;


// First-to-act holds a king-high straight or air, second-to-act trips.
const char* kRiverGame =
    R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h","KdKs8c8h"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})";

TEST(Solver, UniformPlayOfTheRiverGame) {
  auto g = make_game(kRiverGame);
  ASSERT_TRUE(g);
  // Player 0 averages 5 by checking and 7.5 by betting 10: a fold yields 10, a call 0.5 * 20 - 0.5
  // * 10 = 5. Playing both equally gives 6.25.
  const Quality q = g->quality();
  // Values in chips per dealt pair of hands; exploitability in chips too.
  EXPECT_NEAR(q.ev[0], 6.25, 1e-6);
  EXPECT_NEAR(q.ev[1], 3.75, 1e-6);
  // Either side gains 1.25 with a best response: player 0 reaches 7.5, player 1 reaches 5 by
  // calling every bet.
  EXPECT_NEAR(q.exploitability, 1.25, 1e-6);
}

TEST(Solver, RiverGameConvergesToItsEquilibrium) {
  auto g = make_game(kRiverGame);
  ASSERT_TRUE(g);
  for (int i = 0; i < 2000; ++i) g->iterate();
  EXPECT_EQ(g->iteration, 2000u);
  const Quality q = g->quality();
  EXPECT_NEAR(q.ev[0], 7.5, 0.01);
  EXPECT_NEAR(q.ev[1], 2.5, 0.01);
  EXPECT_LT(q.exploitability, 0.01);
  // Rounding may push a vanishing gap slightly below zero.
  EXPECT_GE(q.exploitability, -1e-9);

  // The straight always bets, air bets half the time.
  const Store& root = *g->stores[0];
  const std::vector<float> avg = g->average_strategy(0, root, g->root_context(), 0);
  const int bet = g->tree.nodes[0].actions[0].kind == ActionKind::kBet ? 0 : 1;
  const std::size_t straight = g->ranges[0].hands[0][0] == *parse_card("Qd") ? 0 : 1;
  // Entries are ordered by action, then by hand, two hands per action. Bluffing half the air makes
  // a third of the bets bluffs, so calling 10 to win 20 breaks even.
  EXPECT_NEAR(avg[bet * 2 + straight], 1.0, 0.01);
  EXPECT_NEAR(avg[bet * 2 + (1 - straight)], 0.5, 0.02);
}

TEST(Solver, CheckThroughValuesAreTheEquities) {
  struct Case {
    std::string board;
    double ev0, ev1;
    double rake_pct;
  };
  // Values are equity times the pot. On AhKh7c2d the kings win 8 of 40 rivers (Kc and the seven
  // hearts that do not pair the board), hence 2.0. A 5 percent rake turns 6.5 into 6.175.
  const Case cases[] = {
      {"AhKh7c", 6.5, 3.5, 0},
      {"AhKh7c2d", 8.0, 2.0, 0},
      {"AhKh7c2h", 1.75, 8.25, 0},
      {"AhKh7c", 6.175, 3.325, 5},
  };
  for (const Case& c : cases) {
    auto g = make_game(R"({"board":")" + c.board + R"(","pot":10,"stack":10,"ranges":["AsAdQcJc","KsKdTh9h"],)" +
                  R"("rakePct":)" + std::to_string(c.rake_pct) + "}");
    ASSERT_TRUE(g);
    const Quality q = g->quality();
    EXPECT_NEAR(q.ev[0], c.ev0, 1e-5) << c.board;
    EXPECT_NEAR(q.ev[1], c.ev1, 1e-5) << c.board;
    EXPECT_NEAR(q.exploitability, 0.0, 1e-6) << c.board;
  }
}

// Regrets, strategy sums and quality must not depend on the thread count.
struct Fingerprint {
  std::vector<std::uint8_t> bytes;
  Quality quality;
};

Fingerprint solve_with_threads(const std::string& json, int threads, int iterations) {
  tbb::task_arena arena(threads);
  Fingerprint f;
  // execute() returns once the work is done, so f is complete. Building the game inside keeps that
  // step under the thread limit too.
  arena.execute([&] {
    auto g = make_game(json);
    for (int i = 0; i < iterations; ++i) g->iterate();
    f.quality = g->quality();
    f.bytes = testing::store_image(*g);
  });
  return f;
}

TEST(Solver, ResultsAreIdenticalForAnyThreadCount) {
  const std::string flop =
      R"({"board":"Qs 8d 3c","pot":10,"stack":30,)"
      R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s AhQh8s8c","JhTh9d8h QcJcTdTs 7s7c5d4d AdAc3d3h"],)"
      R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],"maxRaises":1})";
  const Fingerprint one = solve_with_threads(flop, 1, 3);
  for (int threads : {2, 8}) {
    const Fingerprint other = solve_with_threads(flop, threads, 3);
    EXPECT_TRUE(one.bytes == other.bytes) << threads << " threads";
    // Comparing raw bytes makes even a last-bit rounding difference fail.
    EXPECT_EQ(std::memcmp(&one.quality, &other.quality, sizeof(Quality)), 0) << threads << " threads";
  }
}

TEST(Solver, ResetAverageForgetsSumsButKeepsRegrets) {
  auto g = make_game(kRiverGame);
  ASSERT_TRUE(g);
  for (int i = 0; i < 50; ++i) g->iterate();
  const std::vector<float> regrets = g->stores[0]->regrets;
  g->reset_average();
  EXPECT_EQ(g->stores[0]->regrets, regrets);
  const std::vector<float> avg = g->average_strategy(0, *g->stores[0], g->root_context(), 0);
  // Without sums the average falls back to uniform over the two root actions.
  for (float x : avg) EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(g->next_mark, 60u);
  EXPECT_EQ(g->iteration, 50u);
}

}  // namespace
}  // namespace plo
