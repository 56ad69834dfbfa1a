// The turn and river batches against the plain recursion they replace:
// after some iterations the regrets, strategy sums, quality and root values
// of random spots must agree, and must not depend on the thread count.

#include "core/solver/showdown/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "core/solver/game.h"
#include "core/solver/parallel.h"
#include "core/solver/showdown/lanes.h"
#include "game_fixture.h"

namespace plo {
namespace {

std::unique_ptr<Game> make(const std::string& json, bool batches) {
  auto config = read_spot_config(json);
  EXPECT_TRUE(config) << config.error();
  if (!config) return nullptr;
  auto game = Game::create(*config);
  EXPECT_TRUE(game) << game.error();
  if (!game) return nullptr;
  (*game)->batches = batches;
  return std::move(game).value();
}

std::string hand_text(const Hand& h) {
  std::string text;
  for (const Card c : h) text += card_text(c);
  return text;
}

struct SpotRecipe {
  std::size_t board_len = 5;
  std::size_t hands = 40;  // per player
  // Suits absent from the board whose exchange maps both ranges onto
  // themselves (a suit-swap twin), or -1.
  int mirror_a = -1, mirror_b = -1;
};

// A random spot: board, ranges with random weights (some hands in both),
// sizes, stack depth, raise cap and rake.
std::string random_spot(std::mt19937_64& rng, const SpotRecipe& recipe) {
  std::vector<Card> deck;
  for (int c = 0; c < kCardCount; ++c)
    if (suit_of(static_cast<Card>(c)) != recipe.mirror_a && suit_of(static_cast<Card>(c)) != recipe.mirror_b)
      deck.push_back(static_cast<Card>(c));
  std::shuffle(deck.begin(), deck.end(), rng);
  const std::vector<Card> board(deck.begin(), deck.begin() + static_cast<std::ptrdiff_t>(recipe.board_len));
  CardSet dead = 0;
  for (const Card c : board) dead |= card_bit(c);
  std::vector<Card> live;
  for (int c = 0; c < kCardCount; ++c)
    if (!(dead & card_bit(static_cast<Card>(c)))) live.push_back(static_cast<Card>(c));

  std::uniform_real_distribution<float> weight(0.05f, 1.0f);
  // Adds a hand and, for a mirrored spot, its mirror with the same weight.
  const auto add = [&](std::set<std::uint32_t>& seen, std::vector<std::pair<Hand, float>>& out, const Hand& h,
                       float w) {
    if (!seen.insert(hand_combo_index(h)).second) return;
    out.push_back({h, w});
    if (recipe.mirror_a < 0) return;
    Hand m{};
    for (int i = 0; i < 4; ++i) m[i] = exchange_suits(h[i], recipe.mirror_a, recipe.mirror_b);
    std::sort(m.begin(), m.end(), std::greater<>());
    if (seen.insert(hand_combo_index(m)).second) out.push_back({m, w});
  };
  const auto range = [&](std::set<std::uint32_t>& seen, std::vector<std::pair<Hand, float>>& out) {
    while (out.size() < recipe.hands) {
      Hand h{};
      std::sample(live.begin(), live.end(), h.begin(), 4, rng);
      std::sort(h.begin(), h.end(), std::greater<>());
      add(seen, out, h, weight(rng));
    }
  };
  std::array<std::vector<std::pair<Hand, float>>, 2> hands;
  std::set<std::uint32_t> seen0, seen1;
  range(seen0, hands[0]);
  // Player 1 starts from a few of player 0's hands (with their mirrors).
  for (std::size_t i = 0; i < hands[0].size() / 4; ++i) add(seen1, hands[1], hands[0][i].first, hands[0][i].second);
  range(seen1, hands[1]);

  std::string text[2];
  for (int p = 0; p < 2; ++p)
    for (const auto& [h, w] : hands[p]) text[p] += hand_text(h) + ":" + std::to_string(w) + " ";
  std::string board_text;
  for (const Card c : board) board_text += card_text(c);

  const char* const bets[] = {"33", "50", "75", "100", "150", "33,100"};
  const char* const raises[] = {"", "100", "60"};
  const auto street = [&] {
    return std::string(R"({"bet":[)") + bets[rng() % 6] + R"(],"raise":[)" + raises[rng() % 3] + "]}";
  };
  std::string sizes = "[";
  for (int p = 0; p < 2; ++p) sizes += std::string(p ? "," : "") + "[" + street() + "," + street() + "," + street() + "]";
  sizes += "]";
  const int stacks[] = {4, 15, 40};
  const bool rake = rng() % 3 == 0;
  return R"({"board":")" + board_text + R"(","pot":10,"stack":)" + std::to_string(stacks[rng() % 3]) +
         R"(,"maxRaises":)" + std::to_string(1 + rng() % 3) + R"(,"ranges":[")" + text[0] + R"(",")" + text[1] +
         R"("],"sizes":)" + sizes + (rake ? R"(,"rakePct":5,"rakeCap":1)" : "") + "}";
}

// Largest difference of two value vectors, relative to the larger magnitude
// found in either (values near 0 are judged against the vector's scale).
double relative_gap(std::span<const float> a, std::span<const float> b) {
  EXPECT_EQ(a.size(), b.size());
  double scale = 0, gap = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    scale = std::max({scale, std::abs(double{a[i]}), std::abs(double{b[i]})});
    gap = std::max(gap, std::abs(double{a[i]} - double{b[i]}));
  }
  return scale > 0 ? gap / scale : gap;
}

// The cards dealt before a store block of `node` (exact games: the block is
// the runout in live numbers).
CardSet block_cards(const Game& g, std::size_t node, std::uint64_t block) {
  std::array<Card, kCardCount> card_of{};
  for (int c = 0; c < kCardCount; ++c)
    if (g.live_index[c] != kBoardCard) card_of[g.live_index[c]] = static_cast<Card>(c);
  CardSet dealt = 0;
  for (int d = g.tree.nodes[node].street - g.start_street(); d > 0; --d) {
    dealt |= card_bit(card_of[block % g.live_count]);
    block /= g.live_count;
  }
  return dealt;
}

// Regrets and sums of every store, block by block, relative to the block's
// largest magnitude. Regrets are differences of values: where the actions
// of a block are worth almost the same, the rounding of the values (up to
// `value_scale`, the largest value a hand can have) is judged against that
// scale instead. Rows of hands that hold a dealt card are left out: nothing
// reads them (a chance node zeroes their values and their reach), and the
// two walks fill them with different leftovers.
void expect_same_stores(const Game& batched, const Game& plain, const std::string& spot, const std::string& when) {
  ASSERT_EQ(batched.stores.size(), plain.stores.size());
  std::vector<float> a, b;
  for (std::size_t node = 0; node < plain.stores.size(); ++node) {
    if (!plain.stores[node]) continue;
    const int player = plain.tree.nodes[node].player;
    const std::vector<Hand>& hands = plain.ranges[player].hands;
    double weight = 0;
    for (const float w : plain.ranges[1 - player].weights) weight += w;
    const double value_scale = (plain.tree.pot + 2.0 * plain.tree.stack) / 100.0 * weight;
    const Store& x = *batched.stores[node];
    const Store& y = *plain.stores[node];
    a.resize(y.block_len);
    b.resize(y.block_len);
    for (std::uint64_t block = 0; block < y.blocks; ++block) {
      const CardSet dealt = block_cards(plain, node, block);
      for (int sums = 0; sums < 2; ++sums) {
        if (sums) {
          x.read_block_sums(block, a);
          y.read_block_sums(block, b);
        } else {
          x.read_block_regrets(block, a);
          y.read_block_regrets(block, b);
        }
        double scale = 0, gap = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
          if (hand_mask(hands[i % y.rows]) & dealt) continue;
          scale = std::max({scale, std::abs(double{a[i]}), std::abs(double{b[i]})});
          gap = std::max(gap, std::abs(double{a[i]} - double{b[i]}));
        }
        const double floor = sums ? 0.0 : 1e-6 * value_scale;
        ASSERT_LE(gap, 1e-5 * scale + floor)
            << spot << "\n" << when << " node " << node << " block " << block << (sums ? " sums" : " regrets");
      }
    }
  }
}

void expect_same_quality(Game& batched, Game& plain, const std::string& spot) {
  const Quality x = batched.quality();
  const Quality y = plain.quality();
  const auto near = [&](double u, double v, const char* what) {
    EXPECT_LE(std::abs(u - v), 1e-5 * std::max({1.0, std::abs(u), std::abs(v)})) << spot << "\n" << what;
  };
  for (int p = 0; p < 2; ++p) {
    near(x.ev[p], y.ev[p], "ev");
    near(x.best_response[p], y.best_response[p], "best response");
  }
  near(x.exploitability, y.exploitability, "exploitability");
  // The root values hand by hand, in the average and best-response modes.
  const WalkContext root = plain.root_context();
  for (int p = 0; p < 2; ++p)
    for (const WalkMode mode : {WalkMode::average, WalkMode::best_response}) {
      std::vector<float> u(plain.ranges[p].size()), v(plain.ranges[p].size());
      WalkParams params;
      params.mode = mode;
      batched.walk(0, root, p, batched.ranges[1 - p].weights, u, params);
      plain.walk(0, root, p, plain.ranges[1 - p].weights, v, params);
      EXPECT_LE(relative_gap(u, v), 1e-5) << spot << "\nplayer " << p << " mode " << static_cast<int>(mode);
    }
}

// The two games run in lockstep: before each update walk the batched game
// takes the plain game's regrets and sums, so both walks play the same
// strategies and every difference is the arithmetic of one walk. Left to
// run apart, an action whose value equals another's in exact arithmetic gets
// a regret of exactly 0 in one game and a rounding residue of either sign in
// the other, and regret matching turns that into a pure strategy one walk
// later. Turn and flop games keep packed 16-bit stores, where a residue
// becomes a whole code; the comparison runs on 32-bit stores so that it sees
// the batches' arithmetic, not the codes'.
void expect_batches_match(const std::string& spot, int iterations) {
  auto batched = make(spot, true);
  auto plain = make(spot, false);
  ASSERT_TRUE(batched && plain);
  for (Game* g : {batched.get(), plain.get()})
    for (auto& store : g->stores)
      if (store) {
        ASSERT_TRUE(store->widen());
      }
  const WalkContext root = plain->root_context();
  for (int t = 0; t < iterations; ++t) {
    // The discounts of iteration t (any values would do, as long as both
    // games use them).
    const double power = std::pow(t, 1.25), ratio = t / (t + 1.0);
    const WalkParams params{WalkMode::update, static_cast<float>(power / (1 + power)), 0.5f,
                            static_cast<float>(ratio * ratio * ratio * ratio)};
    batched->iteration = plain->iteration = static_cast<std::uint32_t>(t + 1);
    for (int p = 0; p < 2; ++p) {
      for (std::size_t node = 0; node < plain->stores.size(); ++node)
        if (plain->stores[node]) {
          batched->stores[node]->regrets = plain->stores[node]->regrets;
          batched->stores[node]->sums = plain->stores[node]->sums;
        }
      std::vector<float> u(plain->ranges[p].size()), v(plain->ranges[p].size());
      batched->walk(0, root, p, batched->ranges[1 - p].weights, u, params);
      plain->walk(0, root, p, plain->ranges[1 - p].weights, v, params);
      const std::string when = "iteration " + std::to_string(t + 1) + " player " + std::to_string(p);
      EXPECT_LE(relative_gap(u, v), 1e-5) << spot << "\n" << when << " root values";
      expect_same_stores(*batched, *plain, spot, when);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  expect_same_quality(*batched, *plain, spot);
}

TEST(Batches, MatchThePlainWalkOnRandomRiverSpots) {
  std::mt19937_64 rng(31);
  for (int i = 0; i < 8; ++i) {
    SpotRecipe recipe;
    recipe.board_len = 5;
    recipe.hands = 20 + rng() % 60;
    expect_batches_match(random_spot(rng, recipe), 4);
  }
}

TEST(Batches, MatchThePlainWalkOnRandomTurnSpots) {
  std::mt19937_64 rng(47);
  for (int i = 0; i < 6; ++i) {
    SpotRecipe recipe;
    recipe.board_len = 4;
    recipe.hands = 10 + rng() % 30;
    if (i % 2 == 1) {
      // Diamonds and hearts absent from the board: the river's heart cards
      // are twins of the diamonds.
      recipe.mirror_a = 1;
      recipe.mirror_b = 2;
    }
    const std::string spot = random_spot(rng, recipe);
    ASSERT_EQ(make(spot, true)->twin_cards(), recipe.mirror_a < 0 ? 0u : 13u);
    expect_batches_match(spot, 4);
  }
}

// A measure of a turn- or river-start game backs the average and the best
// response up from one batch; each must equal its own walk to the last bit.
TEST(Batches, MeasureEqualsTheAverageAndBestResponseWalks) {
  std::mt19937_64 rng(83);
  struct Case {
    std::size_t board_len;
    int mirror;  // 1: diamonds and hearts absent from the board
    int iterations;
    int threads;
  };
  const Case cases[] = {{5, 0, 4, 1}, {5, 0, 0, 3}, {4, 0, 4, 1}, {4, 1, 3, 3}, {4, 0, 6, 8}, {4, 1, 0, 2}};
  for (const Case& c : cases) {
    SpotRecipe recipe;
    recipe.board_len = c.board_len;
    recipe.hands = 10 + rng() % 40;
    if (c.mirror) {
      recipe.mirror_a = 1;
      recipe.mirror_b = 2;
    }
    const std::string spot = random_spot(rng, recipe);
    SCOPED_TRACE(spot);
    tbb::task_arena arena(c.threads);
    arena.execute([&] {
      auto g = make(spot, true);
      ASSERT_TRUE(g);
      for (int i = 0; i < c.iterations; ++i) g->iterate();
      const std::vector<std::uint8_t> before = testing::store_image(*g);
      const Quality q = g->quality();
      EXPECT_TRUE(testing::store_image(*g) == before);
      testing::expect_separate_walks_give(*g, q);
    });
  }
}

// Every turn card's batch below the flop's chance node, the heart turns
// copied from the diamonds through the suit swap.
TEST(Batches, MatchThePlainWalkOnASmallFlop) {
  std::mt19937_64 rng(59);
  SpotRecipe recipe;
  recipe.board_len = 3;
  recipe.hands = 6;
  recipe.mirror_a = 1;
  recipe.mirror_b = 2;
  const std::string spot = random_spot(rng, recipe);
  ASSERT_EQ(make(spot, true)->twin_cards(), 13u);
  expect_batches_match(spot, 2);
}

// A lane without reach opens no other lane; everything below is 0, terminals
// reached through the traverser's own actions included.
TEST(Batches, ZeroReachGivesZeroValues) {
  std::mt19937_64 rng(5);
  SpotRecipe recipe;
  recipe.board_len = 5;
  auto g = make(random_spot(rng, recipe), true);
  ASSERT_TRUE(g);
  for (int p = 0; p < 2; ++p) {
    std::vector<float> out(g->ranges[p].size(), 1.0f);
    const std::vector<float> reach(g->ranges[1 - p].size(), 0.0f);
    g->walk_river(0, g->root_context(), p, reach, out, WalkParams{WalkMode::average});
    for (const float x : out) EXPECT_EQ(x, 0.0f);
  }
}

// Regrets, sums and quality bit for bit, whatever the number of threads:
// a river spot (lane groups in parallel), a wide river spot whose decisions
// share their hands over the pool in several chunks, and turn spots (river
// cards in parallel, added in card order as they finish; twins read from
// cards added earlier; on the wide turn spot the turn decisions also share
// their hands and packed rows over the pool).
TEST(Batches, ResultsAreIdenticalForAnyThreadCount) {
  std::mt19937_64 rng(71);
  SpotRecipe river;
  river.board_len = 5;
  river.hands = 300;
  SpotRecipe wide = river;
  wide.hands = 3 * kHandChunk + 100;
  SpotRecipe turn;
  turn.board_len = 4;
  turn.hands = 40;
  SpotRecipe mirrored = turn;
  mirrored.mirror_a = 1;
  mirrored.mirror_b = 2;
  SpotRecipe wide_turn = turn;
  wide_turn.hands = kHandChunk + 100;
  const std::string wide_spot = random_spot(rng, wide);
  // The plain walk of the wide spot too: its decisions split their actions
  // over threads while their passes share the hands, so a thread that waits
  // for a chunk may run a whole subtree meanwhile.
  const std::vector<std::pair<std::string, bool>> cases = {
      {random_spot(rng, river), true}, {wide_spot, true},  {random_spot(rng, turn), true},
      {random_spot(rng, mirrored), true}, {wide_spot, false}, {random_spot(rng, wide_turn), true}};
  for (const auto& [spot, batches] : cases) {
    std::vector<std::vector<std::uint8_t>> prints;
    for (const int threads : {1, 3, 8}) {
      tbb::task_arena arena(threads);
      std::vector<std::uint8_t> bytes;
      arena.execute([&] {
        auto g = make(spot, batches);
        for (int i = 0; i < 3; ++i) g->iterate();
        const Quality q = g->quality();
        bytes = testing::store_image(*g);
        const auto* quality = reinterpret_cast<const std::uint8_t*>(&q);
        bytes.insert(bytes.end(), quality, quality + sizeof q);
      });
      prints.push_back(std::move(bytes));
    }
    EXPECT_TRUE(prints[0] == prints[1]) << "3 threads, batches " << batches;
    EXPECT_TRUE(prints[0] == prints[2]) << "8 threads, batches " << batches;
  }
}

// Broken invariants of the batches stop the program with their message.
TEST(BatchesDeathTest, BrokenInvariantsStop) {
  auto g = make(R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"ranges":["AhAd3s3c QdTs3h4h","KdKs8c8h Ah5c4c2d"],)"
                R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})",
                true);
  ASSERT_TRUE(g);
  const auto first = [&](NodeKind kind, std::uint8_t street, int player) {
    for (std::uint32_t i = 0; i < g->tree.nodes.size(); ++i) {
      const Node& n = g->tree.nodes[i];
      if (n.kind == kind && n.street == street && (player < 0 || n.player == player)) return i;
    }
    ADD_FAILURE() << "no such node";
    return 0u;
  };
  const std::uint32_t showdown = first(NodeKind::kShowdown, 2, -1);
  const std::uint32_t chance = first(NodeKind::kChance, 1, -1);
  const std::uint32_t river_decision = first(NodeKind::kDecision, 2, -1);
  const std::uint32_t opponent_turn = first(NodeKind::kDecision, 1, 1);
  const WalkContext turn = g->root_context();
  WalkContext river = g->deal(turn, *parse_card("2s"));
  const std::vector<float> reach1(g->ranges[1].size(), 1.0f);
  std::vector<float> out(g->ranges[0].size());
  const WalkParams params{WalkMode::average};

  EXPECT_DEATH(
      {
        TurnPlan plan;
        plan.clear(reach1.size(), out.size());
        g->plan_turn(showdown, turn, 0, reach1, WalkMode::average, 0.0f, plan);
      },
      "internal error: entered unreachable code: no showdown before the river");
  EXPECT_DEATH(
      {
        Batch batch;
        batch.clear(reach1.size());
        g->collect(chance, river, 0, batch.open_lane(), batch, WalkMode::average, 0.0f);
      },
      "internal error: entered unreachable code: no cards are dealt after the river");
  EXPECT_DEATH(
      {
        TurnPlan plan;
        plan.clear(reach1.size(), out.size());
        std::uint64_t cursor = 0;
        g->finish_turn(opponent_turn, turn, 0, reach1, out, params, plan, cursor);
      },
      "no entry found for key");
  river.table = nullptr;
  EXPECT_DEATH(g->walk_river(river_decision, river, 0, reach1, out, params), "a complete board has a showdown table");
  // Four lanes at most.
  const std::vector<std::span<const float>> five(5, std::span<const float>(reach1));
  std::vector<float> sums;
  EXPECT_DEATH(showdown_lanes(g->tables[0], 0, {g->hand_index, g->same_hand, g->live_index}, five, sums), "");
}

}  // namespace
}  // namespace plo
