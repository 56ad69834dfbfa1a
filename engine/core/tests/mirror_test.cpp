#include <gtest/gtest.h>

#include <cmath>

#include "core/solver/game.h"
#include "game_fixture.h"

namespace plo {
namespace {

using testing::make_game;


// A monotone spade flop with ranges that treat clubs, diamonds and hearts
// alike: the swaps (c,d), (c,h), (d,h); hearts and diamonds are twins.
const char* kMonotone =
    R"({"board":"As 7s 2s","pot":10,"stack":20,)"
    R"("ranges":["KcQcKdQd KcQcKhQh KdQdKhQh Ks9s8c8d Ks9s8c8h Ks9s8d8h",)"
    R"("JcJdTcTd JcJhTcTh JdJhTdTh QsJs3c3d QsJs3c3h QsJs3d3h"],)"
    R"("sizes":[[{"bet":[50]},{"bet":[50]},{"bet":[50]}],[{"bet":[50]},{"bet":[50]},{"bet":[50]}]],"maxRaises":1})";

// The average strategy at a decision below every first dealt card, read the
// way views read it: through the suit swaps while the game has them.
std::vector<std::vector<float>> turn_and_river_play(const Game& g, const std::vector<PathStep>& before,
                                                    const std::vector<PathStep>& between) {
  std::vector<std::vector<float>> out;
  for (int t = 0; t < kCardCount; ++t) {
    if (g.live_index[t] == kBoardCard) continue;
    std::vector<PathStep> path = before;
    path.push_back(PathStep::card(static_cast<std::uint32_t>(t)));
    auto v = g.locate_with(path, false);
    EXPECT_TRUE(v) << v.error();
    out.push_back(v->strategy);
    // One river per turn card keeps the test quick; the river's own suit
    // walks through the swap as well.
    const std::uint32_t r = t == 51 ? 50 : (g.live_index[t + 1] == kBoardCard ? t + 2 : t + 1);
    if (r == static_cast<std::uint32_t>(t) || r > 51) continue;
    path.insert(path.end(), between.begin(), between.end());
    path.push_back(PathStep::card(r));
    auto w = g.locate_with(path, false);
    EXPECT_TRUE(w) << w.error();
    out.push_back(w->strategy);
  }
  return out;
}

TEST(UnfoldTwins, TwinCardsKeepTheirPlayAndASecondUnfoldChangesNothing) {
  auto g = make_game(kMonotone);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->swaps.size(), 3u);
  for (int i = 0; i < 10; ++i) g->iterate();

  const std::vector<PathStep> check_check = {PathStep::action(0), PathStep::action(0)};
  ASSERT_EQ(g->tree.nodes[0].actions[0].kind, ActionKind::kCheck);
  const auto before = turn_and_river_play(*g, check_check, check_check);
  const Quality q_before = g->quality();

  g->unfold_twins();
  EXPECT_TRUE(g->swaps.empty());
  EXPECT_EQ(g->twin_cards(), 0u);
  const auto after = turn_and_river_play(*g, check_check, check_check);
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(before[i].size(), after[i].size());
    // Packed blocks are decoded and packed again, which may move a code by
    // one step of its row's scale.
    for (std::size_t k = 0; k < before[i].size(); ++k) EXPECT_NEAR(before[i][k], after[i][k], 1e-4) << i;
  }
  const Quality q_after = g->quality();
  for (int p = 0; p < 2; ++p) EXPECT_NEAR(q_before.ev[p], q_after.ev[p], 1e-4);

  const std::vector<std::uint8_t> once = testing::store_image(*g);
  g->unfold_twins();
  EXPECT_EQ(testing::store_image(*g), once);

  // From now on the twin blocks learn on their own.
  g->iterate();
  EXPECT_TRUE(g->swaps.empty());
}

TEST(UnfoldTwins, GamesWithoutSwapsAreLeftAlone) {
  for (const char* spot : {
           R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["QdTs3h4h","KdKs8c8h"]})",
           R"({"board":"Kc Js 9h","pot":10,"stack":10,"ranges":["QdTs3h4h","KdKs8c8h"]})",
       }) {
    auto g = make_game(spot);
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->swaps.empty());
    for (int i = 0; i < 3; ++i) g->iterate();
    const std::vector<std::uint8_t> bytes = testing::store_image(*g);
    g->unfold_twins();
    EXPECT_EQ(testing::store_image(*g), bytes);
  }
}

}  // namespace
}  // namespace plo
