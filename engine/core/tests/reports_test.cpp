// The run-out report and the line summaries, checked against node views
// located independently.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/solver/game.h"
#include "game_fixture.h"

namespace plo {
namespace {

using testing::make_game;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(RangeMeasures, FrequenciesCountOnlyHandsThatCanBeThere) {
  struct Case {
    std::vector<float> reach;
    std::vector<std::uint32_t> score;
    std::vector<float> strategy;  // two actions, action-major
    std::vector<float> expect;
  };
  const Case cases[] = {
      {{1, 1}, {5, 5}, {1, 0, 0, 1}, {0.5f, 0.5f}},
      {{1, 3}, {5, 5}, {1, 0, 0, 1}, {0.25f, 0.75f}},
      // The second hand holds a dealt card: its reach and play do not count.
      {{1, 3}, {5, 0}, {0.2f, 0, 0.8f, 1}, {0.2f, 0.8f}},
      {{0, 0}, {5, 5}, {1, 0, 0, 1}, {0, 0}},
      {{0, 2}, {5, 0}, {1, 0, 0, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    NodeView view;
    view.kind = NodeKind::kDecision;
    view.player = 1;
    view.actions.resize(2);
    view.reach[1] = c.reach;
    view.score[1] = c.score;
    view.strategy = c.strategy;
    EXPECT_EQ(range_frequencies(view), c.expect);
  }
  NodeView chance;
  chance.kind = NodeKind::kChance;
  EXPECT_TRUE(range_frequencies(chance).empty());
}

// A hand weighs mass times reach: weights 3 and 1 on the values 1 and 0 give 0.75. A NaN value
// takes its weight out of the divisor as well, so NaN and 0.25 average to 0.25, not 0.125. With no
// weight left the mean is NaN, which keeps a missing answer apart from a mean of 0.
TEST(RangeMeasures, WeightedMeanSkipsWeightlessAndUndefinedHands) {
  struct Case {
    std::vector<float> values, mass, reach;
    float expect;  // NaN: none counts
  };
  const Case cases[] = {
      {{1, 0}, {1, 1}, {1, 1}, 0.5f},
      {{1, 0}, {3, 1}, {1, 1}, 0.75f},
      {{1, 0}, {1, 1}, {1, 0}, 1.0f},
      {{kNaN, 0.25f}, {1, 1}, {1, 1}, 0.25f},
      {{1, 0}, {0, 0}, {1, 1}, kNaN},
      {{kNaN, 1}, {1, 0}, {1, 1}, kNaN},
      {{}, {}, {}, kNaN},
  };
  for (const Case& c : cases) {
    const float got = weighted_mean(c.values, c.mass, c.reach);
    if (std::isnan(c.expect)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_FLOAT_EQ(got, c.expect);
    }
  }
}

const char* kTurnGame =
    R"({"board":"Kc Js 9h 7d","pot":10,"stack":20,)"
    R"("ranges":["QdTs3h4h AhQc8d8s 8h6h5c4c","KdJd2s3s 9c9d6s5s AcKs2h2d"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{"bet":[100]},{"bet":[100]},{"bet":[100]}]],"maxRaises":1})";

std::vector<PathStep> actions(std::initializer_list<std::uint32_t> list) {
  std::vector<PathStep> out;
  for (std::uint32_t a : list) out.push_back(PathStep::action(a));
  return out;
}

// Each row against the view after its card: the decision's frequencies from
// how the range's reach splits over its children, the values from the
// view's own per-hand values.
TEST(Runouts, RowsAgreeWithTheViewsAfterEachCard) {
  auto g = make_game(kTurnGame);
  ASSERT_TRUE(g);
  for (int i = 0; i < 40; ++i) g->iterate();
  const std::vector<PathStep> chance = actions({0, 0});
  auto report = g->runouts(chance);
  ASSERT_TRUE(report) << report.error();
  // Four board cards leave 52 - 4 = 48 possible river cards, one row each.
  ASSERT_EQ(report->rows.size(), 48u);
  EXPECT_EQ(report->view.kind, NodeKind::kDecision);
  EXPECT_EQ(report->view.board.back(), report->rows.front().card);
  for (const RunoutRow& row : report->rows) {
    std::vector<PathStep> after = chance;
    after.push_back(PathStep::card(row.card));
    // The flag is true because ev and mass are read from this view; the child lookups pass false
    // and use reach alone.
    auto view = g->locate_with(after, true);
    ASSERT_TRUE(view);
    const int p = view->player;
    double total = 0;
    for (std::size_t h = 0; h < view->reach[p].size(); ++h)
      if (view->score[p][h] != 0) total += view->reach[p][h];
    ASSERT_EQ(row.frequency.size(), view->actions.size());
    for (std::uint32_t a = 0; a < view->actions.size(); ++a) {
      std::vector<PathStep> child = after;
      child.push_back(PathStep::action(a));
      // Past an action the player's reach is what it was times the frequency of that action, so
      // the child's sum over the parent's gives the range's frequency. Both sums skip the same
      // hands, those the parent's score marks as holding a dealt card.
      auto below = g->locate_with(child, false);
      ASSERT_TRUE(below);
      double taken = 0;
      for (std::size_t h = 0; h < below->reach[p].size(); ++h)
        if (view->score[p][h] != 0) taken += below->reach[p][h];
      EXPECT_NEAR(row.frequency[a], total > 0 ? taken / total : 0.0, 1e-6) << int(row.card);
    }
    for (int q = 0; q < 2; ++q) {
      double sum = 0, weight = 0;
      for (std::size_t h = 0; h < view->ev[q].size(); ++h) {
        const double w = double(view->mass[q][h]) * view->reach[q][h];
        // The same rule as in weighted_mean, summed in double. One NaN value would turn the whole
        // sum into NaN, so it is left out together with its weight.
        if (w > 0 && !std::isnan(view->ev[q][h])) {
          sum += w * view->ev[q][h];
          weight += w;
        }
      }
      if (weight > 0) {
        EXPECT_NEAR(row.ev[q], sum / weight, 1e-5) << int(row.card);
        EXPECT_GE(row.equity[q], 0.0f);
        EXPECT_LE(row.equity[q], 1.0f);
      } else {
        EXPECT_TRUE(std::isnan(row.ev[q]));
      }
    }
  }
}

// After an all-in call no decision follows any card: the rows have no
// frequencies, and the meta is the next chance node.
TEST(Runouts, AfterAnAllInNoDecisionFollows) {
  // A pot-sized bet of 10 exceeds the stack of 5, so bet and call put both players all in on the
  // flop.
  auto g = make_game(R"({"board":"Ah Kh 7c","pot":10,"stack":5,"ranges":["AsAdQcJc","KsKdTh9h"],)"
                     R"("sizes":[[{"bet":[100]},{},{}],[{"bet":[100]},{},{}]]})");
  ASSERT_TRUE(g);
  const std::uint32_t bet = 1;
  ASSERT_EQ(g->tree.nodes[0].actions[bet].kind, ActionKind::kBet);
  const Node& facing = g->tree.nodes[g->tree.nodes[0].children[bet]];
  std::uint32_t call = 0;
  while (facing.actions[call].kind != ActionKind::kCall) ++call;
  auto report = g->runouts(actions({bet, call}));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->view.kind, NodeKind::kChance);
  // A three-card board leaves 49 turn cards.
  ASSERT_EQ(report->rows.size(), 49u);
  for (const RunoutRow& row : report->rows) {
    EXPECT_TRUE(row.frequency.empty());
    EXPECT_TRUE(std::isnan(row.ev[0]) && std::isnan(row.ev[1]));
  }
}

// Refused or answered, a report leaves the solver state as it was.
TEST(Runouts, ReportsOnlyReadTheGame) {
  auto g = make_game(kTurnGame);
  ASSERT_TRUE(g);
  for (int i = 0; i < 10; ++i) g->iterate();
  const std::vector<std::uint8_t> before = testing::store_image(*g);
  std::vector<PathStep> river = actions({0, 0});
  river.push_back(PathStep::card(0));
  // A decision, the river decision after a card, and a fold.
  const std::vector<PathStep> refused[] = {{}, river, actions({0, 1, 0})};
  for (const auto& path : refused) {
    auto r = g->runouts(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kNoCardDealt);
  }
  EXPECT_TRUE(g->runouts(actions({0, 0})));
  // path goes in as the empty prefix of the root and must come out empty again.
  std::vector<std::uint64_t> path;
  std::vector<LineSummary> lines;
  EXPECT_TRUE(g->summarize(path, 1.0f, lines));
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(testing::store_image(*g), before);
  EXPECT_EQ(g->iteration, 10u);
}

// Lines in pre-order, each child's share the parent's share times the
// parent's frequency of the action, and the frequencies those of the reach
// the range carries into each child.
TEST(Summary, LinesInPreOrderWithTheirShares) {
  auto g = make_game(kTurnGame);
  ASSERT_TRUE(g);
  for (int i = 0; i < 40; ++i) g->iterate();
  std::vector<std::uint64_t> path;
  std::vector<LineSummary> lines;
  ASSERT_TRUE(g->summarize(path, 1.0f, lines));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].path.empty());
  EXPECT_EQ(lines[0].reached, 1.0f);
  // Shared by all levels of the recursion: the index of the next line expected. The subtree of
  // action 0 is used up before action 1 is tried, so {0} and {0, 1} come before {1}.
  std::size_t next = 1;
  // Walks the expected pre-order alongside the list.
  const auto visit = [&](auto& self, const LineSummary& line) -> void {
    for (std::uint64_t a = 0; a < line.actions.size(); ++a) {
      std::vector<PathStep> steps;
      for (std::uint64_t s : line.path) steps.push_back(PathStep::action(static_cast<std::uint32_t>(s)));
      steps.push_back(PathStep::action(static_cast<std::uint32_t>(a)));
      auto child = g->locate_with(steps, false);
      ASSERT_TRUE(child);
      auto parent = g->locate_with(std::span(steps).first(steps.size() - 1), false);
      const int p = line.player;
      double total = 0, taken = 0;
      // No hand is skipped by score as in the run-out test: these paths hold actions only, so no
      // card beyond the board is dealt.
      for (std::size_t h = 0; h < parent->reach[p].size(); ++h) {
        total += parent->reach[p][h];
        taken += child->reach[p][h];
      }
      EXPECT_NEAR(line.frequency[a], taken / total, 1e-6);
      // A child that is not a decision has no line of its own, so next stays where it is; the
      // frequency of the action leading there has been checked above.
      if (child->kind != NodeKind::kDecision) continue;
      ASSERT_LT(next, lines.size());
      const LineSummary& below = lines[next++];
      std::vector<std::uint64_t> expect_path = line.path;
      expect_path.push_back(a);
      EXPECT_EQ(below.path, expect_path);
      EXPECT_EQ(below.player, child->player);
      EXPECT_EQ(below.actions, child->actions);
      EXPECT_EQ(below.pot, child->pot);
      EXPECT_EQ(below.street_commit, child->street_commit);
      // Equal to the last bit, as the share is this one float product, starting from 1 at the
      // root.
      EXPECT_EQ(below.reached, line.reached * line.frequency[a]);
      self(self, below);
    }
  };
  visit(visit, lines[0]);
  // Catches surplus lines that the walk never came to.
  EXPECT_EQ(next, lines.size());
}

}  // namespace
}  // namespace plo
