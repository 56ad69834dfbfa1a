/*
 * Checks that clearing the average strategy spares whatever is locked. A game runs 60 iterations,
 * the root store is locked whole and one hand of player 1's reply by its row, and the play before
 * and after reset_average is compared. The copies are taken once the locks are set and before the
 * reset.
 */
#include <gtest/gtest.h>

#include "core/solver/game.h"
#include "game_fixture.h"

namespace plo {
namespace {

using testing::make_game;


TEST(ResetAverage, LockedDecisionsAndLockedRowsKeepTheirPlay) {
  auto g = make_game(R"({"board":"Kc Js 9h 7d","pot":10,"stack":20,)"
                R"("ranges":["QdTs3h4h AhQc8d8s 8h6h5c4c","KdJd2s3s 9c9d6s5s AcKs2h2d"],)"
                R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{"bet":[100]},{"bet":[100]},{"bet":[100]}]],"maxRaises":1})");
  ASSERT_TRUE(g);
  for (int i = 0; i < 60; ++i) g->iterate();
  // The root is locked whole; player 1's answer to a check has hand 1 locked.
  const std::uint32_t check = g->tree.nodes[0].actions[0].kind == ActionKind::kCheck ? 0 : 1;
  const std::vector<PathStep> answer = {PathStep::action(check)};
  const std::uint32_t node = g->tree.nodes[0].children[check];
  g->stores[0]->locked = true;
  Store& rows = *g->stores[node];
  ASSERT_TRUE(rows.widen());  // locking hands widens a packed store first
  // One flag per row of each block; locked_rows has to match the number of flags set.
  rows.row_locks.assign(rows.blocks * rows.rows, 0);
  rows.row_locks[1] = 1;
  rows.locked_rows = 1;

  const std::vector<float> root = g->locate_with({}, false)->strategy;
  const std::vector<float> before = g->locate_with(answer, false)->strategy;
  const std::vector<float> regrets = rows.regrets;
  g->reset_average();

  EXPECT_EQ(g->locate_with({}, false)->strategy, root);
  const std::vector<float> after = g->locate_with(answer, false)->strategy;
  const std::size_t hands = g->ranges[1].size(), actions = g->tree.nodes[node].actions.size();
  for (std::size_t a = 0; a < actions; ++a)
    for (std::size_t h = 0; h < hands; ++h) {
      if (h == 1) {
        EXPECT_EQ(after[a * hands + h], before[a * hands + h]);
      } else {
        // With its average cleared, an unlocked hand plays uniformly.
        EXPECT_EQ(after[a * hands + h], 1.0f / static_cast<float>(actions));
      }
    }
  // Hand 1 was not uniform to begin with; otherwise the check of its lock would prove nothing.
  EXPECT_NE(before[1], 1.0f / static_cast<float>(actions));
  EXPECT_EQ(rows.regrets, regrets);
  // Ten iterations after the reset at 60.
  EXPECT_EQ(g->next_mark, 70u);
  EXPECT_EQ(g->iteration, 60u);
}

}  // namespace
}  // namespace plo
