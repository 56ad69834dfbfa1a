/*
 * Builds small poker games from JSON text and checks what is read back at a position named by a
 * path of actions and dealt cards from the root. Paths go to locate_with for the full view, to
 * block_at for the storage position, and to equity; some tests run iterate first so that the
 * strategy and values have content. Several tests take the node and block from block_at, write
 * locks, targets or pins straight into that node's store, and look again through locate_with. Each
 * test makes its own game, so these edits and the cached turn deal do not carry over between
 * tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/eval.h"
#include "core/solver/game.h"
#include "game_fixture.h"

namespace plo {
namespace {

using testing::make_game;


// Turn spot with one bet size per street; player 0 holds the nut straight or
// a draw, player 1 top two or a set.
const char* kTurnGame =
    R"({"board":"Kc Js 9h 7d","pot":10,"stack":20,)"
    R"("ranges":["QdTs3h4h AhQc8d8s 8h6h5c4c","KdJd2s3s 9c9d6s5s AcKs2h2d"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{"bet":[100]},{"bet":[100]},{"bet":[100]}]],"maxRaises":1})";

// Scans the node's action list and returns the first index of the wanted kind. Indices are local
// to a node, so the result is meaningful just for the node passed in. If nothing matches, the test
// is marked failed but goes on with index 0, so later failures in the same test may merely follow
// from this one.
std::uint32_t action_index(const Game& g, std::uint32_t node, ActionKind kind) {
  const auto& actions = g.tree.nodes[node].actions;
  for (std::uint32_t a = 0; a < actions.size(); ++a)
    if (actions[a].kind == kind) return a;
  ADD_FAILURE() << "no such action";
  return 0;
}

PathStep act(std::uint32_t a) { return PathStep::action(a); }
// Dereferences the parse result unchecked, so the text must name a real card. Invalid card numbers
// are tested through PathStep::card directly.
PathStep deal(const char* card) { return PathStep::card(*parse_card(card)); }

// check, check: the chance node of the turn spot.
std::vector<PathStep> to_river(const Game& g) {
  // The second check is looked up at the child the first one leads to, because that node has an
  // action list of its own.
  const std::uint32_t check = action_index(g, 0, ActionKind::kCheck);
  const std::uint32_t after = g.tree.nodes[0].children[check];
  return {act(check), act(action_index(g, after, ActionKind::kCheck))};
}

TEST(NodeView, RootViewShowsTheSpot) {
  auto g = make_game(kTurnGame);
  ASSERT_TRUE(g);
  auto v = g->locate_with({}, true);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->kind, NodeKind::kDecision);
  EXPECT_EQ(v->player, 0);
  EXPECT_EQ(v->street, 1);
  EXPECT_EQ(v->board, g->board);
  EXPECT_EQ(v->pot, 10.0);
  EXPECT_EQ(v->stack, 20.0);
  // Nothing was put in on an earlier street at the root, so the total and the street commitments
  // coincide. They part once a called bet is followed by a new street.
  EXPECT_EQ(v->commit, v->street_commit);
  EXPECT_EQ(v->actions, g->tree.nodes[0].actions);
  EXPECT_TRUE(v->dealable.empty());
  EXPECT_TRUE(v->locked_hands.empty());
  EXPECT_TRUE(v->aim.empty());
  EXPECT_TRUE(v->aimable);
  // The scores are compared with an evaluation built afresh from the board, and the nuts with the
  // highest value in its whole table, whether or not a hand in either range reaches it.
  const BoardEval eval = BoardEval::build(g->board);
  EXPECT_EQ(v->nuts, *std::max_element(eval.values.begin(), eval.values.end()));
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(v->reach[p], g->ranges[p].weights);
    ASSERT_EQ(v->score[p].size(), g->ranges[p].size());
    for (std::size_t h = 0; h < g->ranges[p].size(); ++h)
      EXPECT_EQ(v->score[p][h], eval.hand_value(g->ranges[p].hands[h].data()));
    EXPECT_EQ(v->mass[p].size(), g->ranges[p].size());
    EXPECT_EQ(v->ev[p].size(), g->ranges[p].size());
  }
  // A game that never iterated plays uniformly.
  const std::size_t actions = v->actions.size();
  // Strategy and action_ev are flat arrays grouped by action: the entry for action a and hand h
  // sits at a * hands + h. The 3 is the number of hands in the range of player 0, who acts here.
  ASSERT_EQ(v->strategy.size(), actions * 3);
  for (float s : v->strategy) EXPECT_FLOAT_EQ(s, 1.0f / static_cast<float>(actions));
  EXPECT_EQ(v->action_ev.size(), actions * 3);

  // With false as the second argument the masses and values stay empty, while the strategy is
  // still filled in and must be the same.
  auto bare = g->locate_with({}, false);
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->mass[0].empty() && bare->ev[1].empty() && bare->action_ev.empty());
  EXPECT_EQ(bare->strategy, v->strategy);
}

TEST(NodeView, PathsThatDoNotFitAreRefused) {
  auto g = make_game(kTurnGame);
  ASSERT_TRUE(g);
  const std::vector<PathStep> chance = to_river(*g);
  // This is the index of the bet at the root, the action that leads to the node where folding is
  // possible. The fold itself is looked up at that next node.
  const std::uint32_t fold_at = action_index(*g, 0, ActionKind::kBet);
  const std::uint32_t bet_node = g->tree.nodes[0].children[fold_at];
  const std::uint32_t fold = action_index(*g, bet_node, ActionKind::kFold);
  // The path is taken by value, so each case extends its own copy and chance stays as it was for
  // the next one.
  const auto with = [&](std::vector<PathStep> path, std::initializer_list<PathStep> more) {
    path.insert(path.end(), more);
    return path;
  };
  struct Case {
    std::vector<PathStep> path;
    const char* message;
  };
  const Case cases[] = {
      {{act(99)}, kNoSuchAction},
      {{act(0x7FFFFFFF)}, kNoSuchAction},
      {{deal("2c")}, kPathMismatch},                       // a card at a decision
      {with(chance, {act(0)}), kPathMismatch},              // an action at a chance node
      {with(chance, {PathStep::card(52)}), kNotACard},
      {with(chance, {PathStep::card(999)}), kNotACard},     // not wrapped onto a real card
      {with(chance, {deal("Kc")}), kCardTaken},             // on the board
      {{act(fold_at), act(fold), act(0)}, kPathMismatch},   // past a fold
  };
  for (const Case& c : cases) {
    auto v = g->locate_with(c.path, true);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error(), c.message);
    // equity has to refuse the same paths with the same messages as locate_with.
    auto e = g->equity(c.path);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), c.message);
  }
  // The block lookup has no separate sentence for a missing action.
  auto b = g->block_at(std::vector<PathStep>{act(99)});
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), kPathMismatch);
}

TEST(NodeView, DealtCardRemovesItsHolders) {
  auto g = make_game(kTurnGame);
  ASSERT_TRUE(g);
  for (int i = 0; i < 30; ++i) g->iterate();
  std::vector<PathStep> path = to_river(*g);
  auto chance = g->locate_with(path, true);
  ASSERT_TRUE(chance);
  EXPECT_EQ(chance->kind, NodeKind::kChance);
  // 52 cards less the 4 on the board. Cards held in the ranges still count as dealable, which is
  // why the Qc can be dealt below.
  EXPECT_EQ(chance->dealable.size(), 48u);
  EXPECT_TRUE(chance->strategy.empty() && chance->action_ev.empty());
  EXPECT_TRUE(g->locate_with(path, false)->dealable.empty());

  path.push_back(deal("Qc"));  // player 0's AhQc8d8s holds it
  auto v = g->locate_with(path, true);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->kind, NodeKind::kDecision);
  EXPECT_EQ(v->street, 2);
  EXPECT_EQ(v->board.back(), *parse_card("Qc"));
  EXPECT_EQ(v->street_commit[0], 0.0);
  const Hand holder = {*parse_card("Ah"), *parse_card("Qc"), *parse_card("8s"), *parse_card("8d")};
  for (std::size_t h = 0; h < g->ranges[0].size(); ++h) {
    // Masks ignore card order, which matters because the range text writes 8d8s and the holder
    // lists 8s first. Both hands have four cards, so containing the holder's mask means being the
    // same hand.
    const bool holds = (hand_mask(g->ranges[0].hands[h]) & hand_mask(holder)) == hand_mask(holder);
    // A blocked hand keeps its index, so the arrays still line up with the range. It is marked by
    // zero reach, zero score and a NaN value.
    EXPECT_EQ(v->reach[0][h] == 0.0f, holds) << h;
    EXPECT_EQ(v->score[0][h] == 0, holds) << h;
    EXPECT_EQ(std::isnan(v->ev[0][h]), holds) << h;
  }
  for (std::size_t h = 0; h < g->ranges[1].size(); ++h) EXPECT_FALSE(std::isnan(v->ev[1][h]));
}

TEST(NodeView, ValuesAgreeWithTheQualityWalk) {
  auto g = make_game(kTurnGame);
  ASSERT_TRUE(g);
  for (int i = 0; i < 200; ++i) g->iterate();
  const Quality q = g->quality();
  auto v = g->locate_with({}, true);
  ASSERT_TRUE(v);
  for (int p = 0; p < 2; ++p) {
    double sum = 0;
    // Values are per unit of opposing mass, so weight times value times mass gives a hand's share
    // of the total, and dividing by pair_weight gives the game average that quality reports. NaN
    // entries are skipped because a single one would turn the sum into NaN.
    for (std::size_t h = 0; h < g->ranges[p].size(); ++h)
      if (!std::isnan(v->ev[p][h])) sum += double(g->ranges[p].weights[h]) * v->ev[p][h] * v->mass[p][h];
    EXPECT_NEAR(sum / g->pair_weight, q.ev[p], 1e-4) << p;
  }
  const std::size_t hands = g->ranges[0].size();
  // A hand's value at its own decision is the average of its action values, weighted by how often
  // it takes each action.
  for (std::size_t h = 0; h < hands; ++h) {
    float expect = 0;
    for (std::size_t a = 0; a < v->actions.size(); ++a)
      expect += v->strategy[a * hands + h] * v->action_ev[a * hands + h];
    EXPECT_NEAR(v->ev[0][h], expect, 1e-4);
  }

  // After player 0 bets, player 1's reach is untouched and player 0's is his
  // betting frequency.
  const std::uint32_t bet = action_index(*g, 0, ActionKind::kBet);
  auto after = g->locate_with(std::vector<PathStep>{act(bet)}, false);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->reach[1], g->ranges[1].weights);
  // Exact equality with the strategy entry works because the hands start with weight 1; a weighted
  // range would need that weight as a factor.
  for (std::size_t h = 0; h < hands; ++h) EXPECT_EQ(after->reach[0][h], v->strategy[bet * hands + h]);
}

TEST(NodeView, LocksAndAimsAreReadForTheNodesBlock) {
  auto g = make_game(kTurnGame);
  ASSERT_TRUE(g);
  std::vector<PathStep> path = to_river(*g);
  path.push_back(deal("2c"));
  auto located = g->block_at(path);
  ASSERT_TRUE(located);
  // With one card dealt since the root, the block is simply that card's live index.
  EXPECT_EQ(located->block, g->live_index[*parse_card("2c")]);
  Store& store = *g->stores[located->node];
  const std::uint64_t rows = store.rows, actions = store.actions;
  store.row_locks.assign(store.blocks * rows, 0);
  store.locked_rows = 1;
  // Row locks are stored block after block, rows entries each, so this marks row 0 of the
  // following block. The dealt card must therefore not have the last live index, or the write
  // would run past the array.
  store.row_locks[(located->block + 1) * rows] = 1;  // another river card
  store.aim.emplace();
  // NaN stands for no target. A block whose targets are all NaN shows an empty aim, yet its base
  // frequencies are still reported.
  store.aim->targets.assign(store.blocks * actions, std::nanf(""));
  store.aim->base.emplace(store.blocks * actions, 0.25f);
  auto v = g->locate_with(path, false);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->locked_hands.empty());
  EXPECT_TRUE(v->aim.empty());
  EXPECT_TRUE(v->profiled);
  EXPECT_EQ(v->aim_base, std::vector<float>(actions, 0.25f));

  // The same fields are now set inside the viewed block: row 1 is locked and action 0 gets a
  // target. One target is enough for the view to return an entry for each action.
  store.row_locks[located->block * rows + 1] = 1;
  store.aim->targets[located->block * actions] = 0.75f;
  store.locked = true;
  v = g->locate_with(path, false);
  ASSERT_TRUE(v);
  std::vector<std::uint8_t> expect(rows, 0);
  expect[1] = 1;
  EXPECT_EQ(v->locked_hands, expect);
  ASSERT_EQ(v->aim.size(), actions);
  EXPECT_EQ(v->aim[0], 0.75f);
  EXPECT_TRUE(v->locked);
}

TEST(BlockAt, RawRunoutOfTheDealtCards) {
  // Monotone flop whose ranges treat clubs, diamonds and hearts alike: hearts
  // are twins, but the block stays the raw runout.
  auto g = make_game(R"({"board":"As 7s 2s","pot":10,"stack":10,)"
                R"("ranges":["KcQcKdQd KcQcKhQh KdQdKhQh","JcJdTcTd JcJhTcTh JdJhTdTh"]})");
  ASSERT_TRUE(g);
  // Without twin suits in the game the test would prove nothing about keeping the raw runout.
  ASSERT_FALSE(g->swaps.empty());
  auto empty = g->block_at({});
  ASSERT_TRUE(empty);
  CardSet board = 0;
  for (Card c : g->board) board |= card_bit(c);
  EXPECT_EQ(empty->node, 0u);
  EXPECT_EQ(empty->block, 0u);
  EXPECT_EQ(empty->dead, board);

  // Index 0 is the check when no bet is faced, so each pair of zeros closes a street and leads to
  // a chance node.
  const std::vector<PathStep> path = {act(0), act(0), deal("9h"), act(0), act(0), deal("4d")};
  auto b = g->block_at(path);
  ASSERT_TRUE(b) << b.error();
  // Two dealt cards form one number with the first card as the high digit, so 9h then 4d and 4d
  // then 9h are different blocks.
  EXPECT_EQ(b->block, std::uint64_t{g->live_index[*parse_card("9h")]} * g->live_count + g->live_index[*parse_card("4d")]);
  EXPECT_EQ(b->dead, board | card_bit(*parse_card("9h")) | card_bit(*parse_card("4d")));
  EXPECT_EQ(g->tree.nodes[b->node].kind, NodeKind::kDecision);
  EXPECT_EQ(g->tree.nodes[b->node].street, 2);
}

const char* kAbstractedFlop =
    R"({"board":"Qs 8d 3c","pot":10,"stack":20,)"
    R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s AhQh8s8c 6s5s4h3h","JhTh9d8h QcJcTdTs 7s7c5d4d AdAc3d3h KcQd9c8c"],)"
    R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],)"
    R"("maxRaises":1,"abstraction":{"buckets":3,"boards":6,"texture":"large"}})";

TEST(NodeView, AbstractedFlopValuesComeFromTheStatistics) {
  auto g = make_game(kAbstractedFlop);
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->abstracted());
  // Before any sampled walk the statistics hold nothing to divide.
  auto fresh = g->locate_with({}, true);
  ASSERT_TRUE(fresh) << fresh.error();
  for (int p = 0; p < 2; ++p)
    for (float x : fresh->ev[p]) EXPECT_TRUE(std::isnan(x));

  for (int i = 0; i < 30; ++i) g->iterate();
  auto v = g->locate_with({}, true);
  ASSERT_TRUE(v);
  const std::size_t hands = g->ranges[0].size(), actions = v->actions.size();
  ASSERT_EQ(v->action_ev.size(), actions * hands);
  for (std::size_t h = 0; h < hands; ++h) {
    ASSERT_FALSE(std::isnan(v->ev[0][h])) << h;
    float expect = 0;
    for (std::size_t a = 0; a < actions; ++a) expect += v->strategy[a * hands + h] * v->action_ev[a * hands + h];
    EXPECT_NEAR(v->ev[0][h], expect, 1e-4);
  }
  for (float x : v->ev[1]) EXPECT_FALSE(std::isnan(x));
  // Values per unit of mass lie between losing the whole stack and winning
  // the pot and the stack.
  for (int p = 0; p < 2; ++p)
    for (float x : v->ev[p]) {
      EXPECT_GE(x, -20.0f);
      EXPECT_LE(x, 30.0f);
    }
}

TEST(NodeView, AbstractedTurnDealIsCachedPerTurnCard) {
  auto g = make_game(kAbstractedFlop);
  ASSERT_TRUE(g);
  for (int i = 0; i < 5; ++i) g->iterate();
  const std::vector<PathStep> turn = {act(0), act(0), deal("Kd")};
  auto t = g->locate_with(turn, true);
  ASSERT_TRUE(t) << t.error();
  // This pointer is kept for comparing identity and is owned by the cache. Do not read through it
  // after a lookup with another turn card, since the deal it points to may be gone by then.
  const TurnDeal* first = g->view_cache->deal.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->turn, *parse_card("Kd"));
  // Nobody in player 1's range holds the Kd, so no value may be NaN. Player 0 is left out because
  // KhKdTc9s is blocked.
  for (float x : t->ev[1]) EXPECT_FALSE(std::isnan(x));

  std::vector<PathStep> river = turn;
  river.insert(river.end(), {act(0), act(0), deal("2h")});
  auto r = g->locate_with(river, true);
  ASSERT_TRUE(r) << r.error();
  // The river path passes through the same Kd, so the cached deal must be reused, not rebuilt.
  EXPECT_EQ(g->view_cache->deal.get(), first);
  EXPECT_EQ(r->board.size(), 5u);
  EXPECT_EQ(r->strategy.size(), r->actions.size() * g->ranges[0].size());

  // A path that fails after its turn card still leaves the deal prepared.
  auto bad = g->locate_with(std::vector<PathStep>{act(0), act(0), deal("Jc"), act(9)}, false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), kNoSuchAction);
  EXPECT_EQ(g->view_cache->deal->turn, *parse_card("Jc"));

  // Pins on another board do not show; pins on this board do.
  auto located = g->block_at(turn);
  ASSERT_TRUE(located);
  Store& store = *g->stores[located->node];
  ASSERT_TRUE(store.bucketed);
  const std::size_t hands = g->ranges[0].size();
  BoardPins pins;
  // Pins are keyed by the mask of the board cards. The dead mask contains the Kd and not the Kh,
  // so the two flips swap one for the other and give the key of a different turn board.
  pins.key = located->dead ^ card_bit(*parse_card("Kd")) ^ card_bit(*parse_card("Kh"));
  pins.flags.assign(hands, 0);
  pins.flags[1] = 1;
  // One row per action over all hands, each entry 1 / actions, so the frequencies of every hand
  // add up to 1.
  pins.rows.assign(store.actions * hands, 1.0f / static_cast<float>(store.actions));
  store.pins.push_back(pins);
  EXPECT_TRUE(g->locate_with(turn, false)->locked_hands.empty());
  EXPECT_FALSE(g->locate_with(turn, false)->aimable);
  store.pins.back().key = located->dead;
  EXPECT_EQ(g->locate_with(turn, false)->locked_hands, pins.flags);

  EXPECT_TRUE(g->swaps.empty());
  // There are no twins to unfold here, and the call must still leave the game able to answer an
  // equity query.
  g->unfold_twins();
  auto e = g->equity(turn);
  ASSERT_TRUE(e) << e.error();
}

}  // namespace
}  // namespace plo
