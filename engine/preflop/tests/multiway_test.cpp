#include "preflop/multiway.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <string>
#include <utility>

namespace plo::preflop::multiway {
namespace {

TreeConfig config(std::int32_t stack) {
  TreeConfig c;
  c.stack = stack;
  return c;
}

PostflopConfig preflop_only() {
  PostflopConfig p;
  p.enabled = false;
  return p;
}

Game build(const TreeConfig& t, const PostflopConfig& p, int players, bool open_limp = false) {
  Result<Game> g = Game::build(t, p, players, open_limp);
  EXPECT_TRUE(g.ok()) << g.error();
  return g.ok() ? std::move(*g) : Game{};
}

std::vector<std::string> labels(const GameNode& n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n.moves.size(); ++i) out.push_back(label(n, i));
  return out;
}

// The node reached from the root by the labelled actions.
std::uint32_t follow(const Game& g, std::initializer_list<const char*> line) {
  std::uint32_t at = 0;
  for (const char* step : line) {
    while (g.nodes[at].kind == GameKind::kStreetEnd) at = g.nodes[at].children[0];
    const GameNode& n = g.nodes[at];
    const std::vector<std::string> ls = labels(n);
    std::size_t i = 0;
    while (i < ls.size() && ls[i] != step) ++i;
    EXPECT_LT(i, ls.size()) << "no action " << step << " at node " << at;
    if (i == ls.size()) return at;
    at = n.children[i];
  }
  return at;
}

using Labels = std::vector<std::string>;

std::uint32_t past_deals(const Game& g, std::uint32_t at) {
  while (g.nodes[at].kind == GameKind::kStreetEnd) at = g.nodes[at].children[0];
  return at;
}

// Heads-up, without calling rules: the same choices as the heads-up tree.
void expect_same(const tree::Tree& t, std::uint32_t ti, const Game& g, std::uint32_t gi) {
  const tree::TreeNode& a = t.nodes[ti];
  const GameNode& b = g.nodes[gi];
  switch (a.kind) {
    case tree::NodeKind::kDecision: {
      ASSERT_EQ(b.kind, GameKind::kDecision);
      ASSERT_EQ(a.who, b.player);
      ASSERT_EQ(a.actions.size(), b.moves.size());
      for (std::size_t i = 0; i < a.actions.size(); ++i) {
        const int kind = static_cast<int>(a.actions[i].kind);
        ASSERT_EQ(kind == 3 ? 4 : kind, static_cast<int>(b.moves[i].kind)) << "node " << ti;
        ASSERT_EQ(a.actions[i].total == 0 ? 0 : a.actions[i].total, b.moves[i].total) << "node " << ti;
        expect_same(t, a.children[i], g, b.children[i]);
      }
      return;
    }
    case tree::NodeKind::kFold:
      ASSERT_EQ(b.kind, GameKind::kFold);
      ASSERT_EQ(b.player, 1 - a.who);
      return;
    case tree::NodeKind::kShowdown:
      ASSERT_EQ(b.kind, GameKind::kShowdown);
      ASSERT_EQ(b.player, 3);
      ASSERT_EQ(a.contributions[0], b.commit[0]);
      ASSERT_EQ(a.contributions[1], b.commit[1]);
      return;
  }
}

TEST(GameBuild, TwoPlayersMatchTheHeadsUpTree) {
  struct Case {
    std::int32_t stack, ante;
    std::vector<double> raises;
    std::vector<std::vector<double>> levels;
    bool limp;
    std::uint8_t max_raises;
    double threshold;
  };
  const Case cases[] = {
      {10000, 0, {100}, {}, true, 5, 0.15},       {1000, 0, {50, 100}, {}, true, 5, 0.15},
      {2500, 10, {33, 75}, {}, false, 4, 0.3},    {700, 0, {100}, {}, true, 5, 0.5},
      {20000, 0, {75}, {{50}, {100}}, true, 3, 0.15}, {150, 25, {100}, {}, true, 5, 0.15},
  };
  for (const Case& k : cases) {
    TreeConfig c = config(k.stack);
    c.ante = k.ante;
    c.raises = k.raises;
    c.level_raises = k.levels;
    c.limp = k.limp;
    c.max_raises = k.max_raises;
    c.allin_threshold = k.threshold;
    Result<tree::Tree> t = tree::Tree::build(c);
    ASSERT_TRUE(t.ok());
    const Game g = build(c, preflop_only(), 2);
    SCOPED_TRACE(k.stack);
    expect_same(*t, 0, g, 0);
  }
}

TEST(GameBuild, ThreePlayersOpenLimpAndOption) {
  const Game g = build(config(10000), preflop_only(), 3);
  // Seat 0 may not limp: fold or raise.
  EXPECT_EQ(labels(g.nodes[0]), (Labels{"Fold", "Raise 3.5"}));
  const std::uint32_t sb = follow(g, {"Fold"});
  EXPECT_EQ(g.nodes[sb].player, 1);
  EXPECT_EQ(labels(g.nodes[sb]), (Labels{"Fold", "Call", "Raise 3"}));
  const std::uint32_t bb = follow(g, {"Fold", "Call"});
  EXPECT_EQ(g.nodes[bb].player, 2);
  EXPECT_EQ(labels(g.nodes[bb]), (Labels{"Check", "Raise 3"}));
  EXPECT_EQ(g.nodes[follow(g, {"Fold", "Call", "Check"})].kind, GameKind::kShowdown);

  TreeConfig listed = config(10000);
  listed.open_limpers = {0};
  EXPECT_EQ(labels(build(listed, preflop_only(), 3).nodes[0]), (Labels{"Fold", "Call", "Raise 3.5"}));
  EXPECT_EQ(labels(build(config(10000), preflop_only(), 3, true).nodes[0]), (Labels{"Fold", "Call", "Raise 3.5"}));
  // The big blind keeps its option after two limps.
  const Game limps = build(config(10000), preflop_only(), 3, true);
  EXPECT_EQ(labels(limps.nodes[follow(limps, {"Call", "Call"})]), (Labels{"Check", "Raise 4"}));
}

TEST(GameBuild, CallingRules) {
  TreeConfig c = config(10000);
  c.calls.cold_callers = 1;
  const Game cold = build(c, preflop_only(), 4);
  // Seat 0 opens, seat 1 cold-calls, the small blind may not call; the big blind may.
  const std::uint32_t sb = follow(cold, {"Raise 3.5", "Call"});
  EXPECT_EQ(cold.nodes[sb].player, 2);
  EXPECT_EQ(labels(cold.nodes[sb])[1].rfind("Raise", 0), 0u);
  EXPECT_EQ(labels(cold.nodes[follow(cold, {"Raise 3.5", "Call", "Fold"})])[1], "Call");

  TreeConfig only = config(10000);
  only.calls.only_open_cold_called = true;
  const Game g2 = build(only, preflop_only(), 4);
  // After a re-raise, seat 2 (not entered) cannot call.
  const std::uint32_t after = follow(g2, {"Raise 3.5", "Raise 12"});
  EXPECT_EQ(g2.nodes[after].player, 2);
  EXPECT_NE(labels(g2.nodes[after])[1], "Call");
  // The opener, who entered, still can.
  const std::uint32_t opener = follow(g2, {"Raise 3.5", "Raise 12", "Fold", "Fold"});
  EXPECT_EQ(g2.nodes[opener].player, 0);
  EXPECT_EQ(labels(g2.nodes[opener])[1], "Call");

  TreeConfig flat = config(10000);
  flat.calls.small_blind_no_flat = true;
  const Game g3 = build(flat, preflop_only(), 3);
  EXPECT_EQ(labels(g3.nodes[follow(g3, {"Raise 3.5"})])[1], "Raise 11.5");
  // Facing an all-in the small blind may call.
  TreeConfig flat_short = flat;
  flat_short.stack = 300;
  const Game g4 = build(flat_short, preflop_only(), 3);
  EXPECT_EQ(labels(g4.nodes[follow(g4, {"Raise 3"})]), (Labels{"Fold", "Call"}));

  TreeConfig share = config(1000);
  share.calls.no_fold_stack_share = 0.2;
  share.raises = {100};
  const Game g5 = build(share, preflop_only(), 2);
  // SB opens to 300, BB raises to 900 (not snapped: more than the pot behind),
  // SB moves in to 1000, BB faces a call of 100 <= 0.2 x 1000: no Fold.
  const std::uint32_t facing = follow(g5, {"Raise 3", "Raise 9", "Raise 10"});
  EXPECT_EQ(labels(g5.nodes[facing]), (Labels{"Call"}));
}

TEST(GameBuild, PostflopOrderAndRefusals) {
  EXPECT_EQ(postflop_order(2), (std::vector<int>{1, 0}));
  EXPECT_EQ(postflop_order(4), (std::vector<int>{2, 3, 0, 1}));
  EXPECT_EQ(postflop_order(5), (std::vector<int>{3, 4, 0, 1, 2}));
  EXPECT_EQ(Game::build(config(1000), PostflopConfig{}, 7, false).error(), "A table has 2 to 6 players.");
  EXPECT_EQ(Game::build(config(1000), PostflopConfig{}, 1, false).error(), "A table has 2 to 6 players.");
  PostflopConfig bad;
  bad.bet = {};
  EXPECT_EQ(Game::build(config(1000), bad, 7, false).error(),
            "Bet and raise sizes after the flop must be above 0% and at most 100% of the pot, at least one of each.");
  EXPECT_EQ(Game::build(config(50), PostflopConfig{}, 3, false).error(), "Each stack must cover the big blind.");
}

TEST(GameBuild, NodeLimitsRefuse) {
  TreeConfig c = config(10000);
  c.raises = {50, 100};
  Result<Game> full = Game::build(c, PostflopConfig{}, 3, false);
  ASSERT_TRUE(full.ok());
  Limits tight_betting;
  tight_betting.betting_nodes = 10;
  EXPECT_EQ(Game::build(c, PostflopConfig{}, 3, false, tight_betting).error(),
            "The preflop tree is too large. Use fewer raise sizes or a lower raise cap.");
  Limits tight_game;
  tight_game.game_nodes = full->nodes.size() - 1;
  EXPECT_EQ(Game::build(c, PostflopConfig{}, 3, false, tight_game).error(),
            "The tree is too large. Use fewer sizes or lower raise caps, or cap multiway flops.");
  tight_game.game_nodes = full->nodes.size();
  EXPECT_TRUE(Game::build(c, PostflopConfig{}, 3, false, tight_game).ok());
}

// The count that decides a refusal is exact at the limit, whichever part of
// the walk passes it (preflop nodes, or the games below the flops counted a
// batch at a time), and a betting tree past its own limit keeps its sentence.
TEST(GameBuild, CountsAreExactAtTheLimit) {
  struct Case {
    int players;
    std::int32_t stack;
    std::vector<double> raises;
    int postflop_raises;  // -1: no postflop game
  };
  // The last has more flops than one batch.
  const Case cases[] = {{3, 10000, {50, 100}, 1}, {4, 3000, {100}, 1}, {6, 1500, {100}, 1},
                        {6, 10000, {50, 100}, -1}, {6, 10000, {50, 100}, 0}};
  for (const Case& k : cases) {
    TreeConfig c = config(k.stack);
    c.raises = k.raises;
    c.max_raises = 2;
    PostflopConfig p;
    p.enabled = k.postflop_raises >= 0;
    p.max_raises = static_cast<std::uint8_t>(std::max(k.postflop_raises, 0));
    Result<Game> full = Game::build(c, p, k.players, false);
    ASSERT_TRUE(full.ok()) << full.error();
    const std::size_t size = full->nodes.size();
    Limits at;
    at.game_nodes = size;
    EXPECT_TRUE(Game::build(c, p, k.players, false, at).ok()) << k.players;
    Limits under;
    under.game_nodes = size - 1;
    EXPECT_EQ(Game::build(c, p, k.players, false, under).error(), kGameTooLarge) << k.players;
    under.game_nodes = 100;
    EXPECT_EQ(Game::build(c, p, k.players, false, under).error(), kGameTooLarge) << k.players;
    under.betting_nodes = 50;
    EXPECT_EQ(Game::build(c, p, k.players, false, under).error(), tree::kTreeTooLarge) << k.players;
  }
}

// Node counts of games that start on the flop, pinned as counted today.
TEST(GameBuild, PostflopGameSizesArePinned) {
  for (auto [players, nodes] : {std::pair{2, 211u}, std::pair{3, 717u}, std::pair{4, 3539u}}) {
    Result<Game> g = Game::postflop(config(10000), PostflopConfig{}, players, 1000, 50);
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(g->nodes.size(), nodes) << players;
  }
}

// Every node precedes its children, street ends have one child.
void expect_well_formed(const Game& g) {
  for (std::uint32_t i = 0; i < g.nodes.size(); ++i) {
    const GameNode& n = g.nodes[i];
    for (std::uint32_t c : n.children) ASSERT_GT(c, i);
    if (n.kind == GameKind::kStreetEnd) {
      ASSERT_EQ(n.children.size(), 1u);
    }
    if (n.kind == GameKind::kDecision) {
      ASSERT_EQ(n.children.size(), n.moves.size());
    }
  }
}

TEST(GamePostflop, TwoPlayersBigBlindFirstAndAllInRunsOut) {
  TreeConfig c = config(2000);
  const Game g = build(c, PostflopConfig{}, 2);
  expect_well_formed(g);
  std::uint32_t end = 0;
  end = g.nodes[end].children[1];  // limp
  end = g.nodes[end].children[0];  // check
  ASSERT_EQ(g.nodes[end].kind, GameKind::kStreetEnd);
  const std::uint32_t flop = g.nodes[end].children[0];
  EXPECT_EQ(g.nodes[flop].player, 1);
  EXPECT_EQ(g.nodes[flop].street, 1);
  EXPECT_EQ(labels(g.nodes[flop]), (Labels{"Check", "Bet 2"}));
  const std::uint32_t turn = past_deals(g, follow(g, {"Call", "Check", "Check", "Check"}));
  EXPECT_EQ(g.nodes[turn].kind, GameKind::kDecision);
  EXPECT_EQ(g.nodes[turn].street, 2);
  EXPECT_EQ(g.nodes[turn].player, 1);

  // A flop all-in that is called: two street ends without decisions, then the showdown.
  TreeConfig s = config(250);
  PostflopConfig half;
  half.bet = {50};
  const Game h = build(s, half, 2);
  // SB limps, BB checks: pot 200, 150 behind each; a half-pot bet of 100 leaves
  // 50 <= 0.15 x (200 + 200), so it becomes all in.
  const std::uint32_t bet = past_deals(h, follow(h, {"Call", "Check"}));
  EXPECT_EQ(labels(h.nodes[bet]), (Labels{"Check", "Bet 1.5"}));
  std::uint32_t at = follow(h, {"Call", "Check", "Bet 1.5", "Call"});
  ASSERT_EQ(h.nodes[at].kind, GameKind::kStreetEnd);
  at = h.nodes[at].children[0];
  ASSERT_EQ(h.nodes[at].kind, GameKind::kStreetEnd);
  at = h.nodes[at].children[0];
  ASSERT_EQ(h.nodes[at].kind, GameKind::kShowdown);
  EXPECT_EQ(h.nodes[at].player, 3);
  EXPECT_EQ(h.nodes[at].commit[0], 250);
}

TEST(GamePostflop, MultiwayCapAndDisabledPostflop) {
  TreeConfig c = config(5000);
  PostflopConfig capped;
  capped.multiway_cap = 2;
  const Game g = build(c, capped, 3, true);
  const std::uint32_t three = follow(g, {"Call", "Call", "Check"});
  EXPECT_EQ(g.nodes[three].kind, GameKind::kShowdown);
  EXPECT_EQ(g.nodes[three].player, 7);
  const std::uint32_t two = follow(g, {"Fold", "Call", "Check"});
  EXPECT_EQ(g.nodes[two].kind, GameKind::kStreetEnd);
  const Game off = build(c, preflop_only(), 3, true);
  for (const GameNode& n : off.nodes) ASSERT_NE(n.kind, GameKind::kStreetEnd);
}

TEST(GamePostflop, SizesRoundingCapsAndRiver) {
  TreeConfig c = config(100000);
  PostflopConfig p;
  p.bet = {33, 33.04, 0.01};
  Result<Game> g = Game::postflop(c, p, 2, 500, 0);
  ASSERT_TRUE(g.ok()) << g.error();
  // Pot 1000: 33% and 33.04% both give 330; 0.01% rounds below the big blind.
  EXPECT_EQ(labels(g->nodes[0]), (Labels{"Check", "Bet 1", "Bet 3.3"}));

  PostflopConfig zero;
  zero.max_raises = 0;
  Result<Game> z = Game::postflop(config(3000), zero, 2, 1000, 0);
  ASSERT_TRUE(z.ok());
  // 2000 behind, pot 2000: the pot bet is all in anyway; with a deeper stack no bet.
  EXPECT_EQ(labels(z->nodes[0]), (Labels{"Check", "Bet 20"}));
  Result<Game> z2 = Game::postflop(config(10000), zero, 2, 1000, 0);
  EXPECT_EQ(labels(z2->nodes[0]), (Labels{"Check"}));

  // On the river a bet that leaves a sliver is not snapped.
  PostflopConfig river;
  river.allin_threshold = 0.5;
  Result<Game> r = Game::postflop(config(2050), river, 2, 500, 0);
  ASSERT_TRUE(r.ok());
  // Flop: pot 1000, 1550 behind > pot: no snap. Checks to the river.
  std::uint32_t at = 0;
  for (int street = 0; street < 2; ++street) {
    at = r->nodes[at].children[0];  // check
    at = r->nodes[at].children[0];  // check
    ASSERT_EQ(r->nodes[at].kind, GameKind::kStreetEnd);
    at = r->nodes[at].children[0];
  }
  EXPECT_EQ(r->nodes[at].street, 3);
  EXPECT_EQ(labels(r->nodes[at]), (Labels{"Check", "Bet 10"}));
}

TEST(GamePostflop, FacingAllInAndCommitment) {
  PostflopConfig p;
  Result<Game> g = Game::postflop(config(1500), p, 2, 500, 0);
  ASSERT_TRUE(g.ok());
  // Pot 1000, 1000 behind: the pot bet is all in; facing it, Fold and Call only.
  EXPECT_EQ(labels(g->nodes[0]), (Labels{"Check", "Bet 10"}));
  const GameNode& facing = g->nodes[g->nodes[0].children[1]];
  EXPECT_EQ(labels(facing), (Labels{"Fold", "Call"}));

  Result<Game> three = Game::postflop(config(100000), p, 3, 1000, 1);
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(three->nodes[0].player, 0);
  EXPECT_EQ(three->nodes[0].street, 1);
  EXPECT_EQ(labels(three->nodes[0]), (Labels{"Check", "Bet 30.01"}));  // pot 3001
  EXPECT_EQ(Game::postflop(config(1000), p, 7, 500, 0).error(),
            "A postflop game has 2 to 6 players and starts on the flop, turn or river.");
  EXPECT_EQ(Game::postflop(config(1000), p, 3, 1000, 0).error(), "The pot and the stacks behind must both be above zero.");
  EXPECT_EQ(Game::postflop(config(1000), p, 3, 0, 0).error(), "The pot and the stacks behind must both be above zero.");
  EXPECT_EQ(Game::postflop(config(1000), p, 3, 500, -1).error(), "The pot and the stacks behind must both be above zero.");
}

TEST(GamePostflop, MultiwayNoCall) {
  PostflopConfig p;
  p.multiway_no_call = true;
  Result<Game> g = Game::postflop(config(100000), p, 3, 1000, 0);
  ASSERT_TRUE(g.ok());
  const std::uint32_t facing = g->nodes[0].children[1];  // seat 0 bets
  EXPECT_EQ(labels(g->nodes[facing]), (Labels{"Fold", "Raise 120"}));
}

}  // namespace
}  // namespace plo::preflop::multiway

namespace plo::preflop::multiway {
namespace {

// Three stacks near the i32 limit: pots, calls and pots after calls exceed i32
// and are summed in 64 bits; every stored amount stays within the stack.
TEST(GameBuild, ExtremeStacksDoNotOverflow) {
  TreeConfig c;
  c.stack = 2'000'000'000;
  c.max_raises = 2;
  PostflopConfig p;
  p.max_raises = 1;
  Result<Game> g = Game::build(c, p, 3, false);
  ASSERT_TRUE(g.ok()) << g.error();
  for (const GameNode& n : g->nodes) {
    for (std::int32_t x : n.commit) ASSERT_LE(x, c.stack);
    for (const Move& m : n.moves) ASSERT_LE(m.total, c.stack);
  }
  Result<tree::Tree> t = tree::Tree::build(c);
  ASSERT_TRUE(t.ok());
  Result<Game> post = Game::postflop(c, p, 3, 1'999'999'999, 2'000'000'000);
  ASSERT_TRUE(post.ok()) << post.error();
  EXPECT_EQ(label(post->nodes[0], 1), "Bet 0.01");  // all in for the last chip
}

}  // namespace
}  // namespace plo::preflop::multiway
