/*
 * Checks how a spot, given as JSON, becomes a Game or a refusal. The text goes through
 * read_spot_config into Game::create or Game::estimate, and the tests compare error texts, byte
 * counts, runout tables and deal contexts. Memory figures include the walks' working memory, which
 * depends on the threads of the current TBB arena, so tests that pin such a figure run inside an
 * arena of fixed width. Others compare two figures taken in the same pool, where the width cancels
 * out.
 */
#include "core/solver/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <tbb/task_arena.h>

namespace plo {
namespace {

// A read failure marks the test failed but still returns a default config, because ASSERT_ macros
// cannot be used in a function that returns a value. The caller goes on, so further failures may
// follow the first one.
SpotConfig spot(const std::string& json) {
  auto c = read_spot_config(json);
  EXPECT_TRUE(c) << c.error();
  return c ? *c : SpotConfig{};
}

// Leaves the memory limit of Game::create at its default, so a refusal for size here normally
// comes from the spot's own budget. Tests of the limit call Game::create directly.
Result<std::unique_ptr<Game>> make(const std::string& json) { return Game::create(spot(json)); }

// n distinct hands that avoid `dead`, in Range::full order, as range text.
std::string first_hands(CardSet dead, std::size_t n, std::size_t skip = 0) {
  // skip + n must not exceed the number of hands in the full range, as the loop does not check it.
  // Passing size - n as skip yields the last n hands, which is how tests get a second range far
  // from the first.
  const Range all = Range::full(dead);
  std::string text;
  for (std::size_t i = skip; i < skip + n; ++i) {
    for (Card c : all.hands[i]) text += card_text(c);
    text += ' ';
  }
  return text;
}

// Several spots here carry more than one fault, and the expected message shows which check runs
// first: the board, then the pot, then the ranges, then whether they can be dealt together, then
// memory.
TEST(GameCreate, RefusalsComeInTheCheckingOrder) {
  struct Case {
    std::string json;
    std::string message;
  };
  // A pot of 0 with a stack of -1 must report the pot, and two bad ranges must report the
  // first-to-act one. The budgets are in MiB while the messages use decimal gigabytes: 64 MiB is
  // 67,108,864 bytes, shown as 0.1 GB, and 286 MiB is 299,892,736 bytes, shown as 0.3 GB.
  const std::vector<Case> cases = {
      {R"({"board":"AhKh","pot":10,"stack":10,"ranges":["",""]})",
       "The board needs three, four or five cards."},
      {R"({"board":"AhKh7c2c3c4c","pot":10,"stack":10,"ranges":["",""]})",
       "The board needs three, four or five cards."},
      {R"({"board":"AhKhAh","pot":10,"stack":10,"ranges":["",""]})", "Ah appears twice"},
      {R"({"board":"AhKh7c","pot":0,"stack":-1,"ranges":["",""]})", "The pot must be greater than zero."},
      {R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["AsAsKdKc","garbage!"]})",
       "first-to-act range: 'AsAsKdKc' uses the same card twice"},
      {R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["AhAsKdKc","AsAdKdKc"]})",
       "The first-to-act range has no hands that fit this board."},
      {R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["AsAdQcJc","AhQsJsTs"]})",
       "The second-to-act range has no hands that fit this board."},
      {R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["AsQdJcTc","AsQsJsTs"]})",
       "The two ranges cannot be dealt together: every pair of hands shares a card."},
      {R"({"board":"AhKh7c","pot":10,"stack":100,"ranges":["",""]})",
       "This spot needs about 10.3 GB, more than the 3.1 GB available. "
       "Solve the flop with hand abstraction, or narrow the ranges."},
      {R"({"board":"AhKh7c","pot":10,"stack":100,"ranges":["",""],"maxMemoryMb":64})",
       "This spot needs about 10.3 GB, more than the 0.1 GB available. "
       "Solve the flop with hand abstraction, or narrow the ranges."},
      {R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"ranges":["",""],"maxMemoryMb":286})",
       "This spot needs about 0.4 GB, more than the 0.3 GB available. "
       "Use fewer bet sizes, a smaller stack or narrower ranges."},
  };
  // The memory figure counts the walks' working memory on the pool's threads.
  tbb::task_arena one(1);
  one.execute([&] {
    for (const Case& c : cases) {
      auto g = make(c.json);
      // An ASSERT inside the lambda leaves the lambda, so a spot that is wrongly accepted ends the
      // remaining cases and its error is not read.
      ASSERT_FALSE(g) << c.json;
      EXPECT_EQ(g.error(), c.message) << c.json;
    }
  });
}

TEST(GameCreate, FirstRangeFailureStopsBeforeTheSecondIsRead) {
  auto g = make(R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["AsKd","also bad"]})");
  ASSERT_FALSE(g);
  // rfind with position 0 can match at the start alone, so this tests that the message begins with
  // the prefix and leaves the rest of the parser's text free.
  EXPECT_EQ(g.error().rfind("first-to-act range: ", 0), 0u) << g.error();
}

TEST(GameCreate, FullRangeTurnEstimateAndBudgetEdge) {
  // The closing brace is left off so that a maxMemoryMb field can still be appended; each use must
  // add the brace itself.
  const std::string base = R"({"board":"Kc Js 9h 7d","pot":10,"stack":100,"ranges":["",""])";
  auto tree = Tree::build(tree_config(spot(base + "}"), 4));
  ASSERT_TRUE(tree);
  GameShape shape;
  shape.start_street = 1;
  shape.live_count = 48;
  // A four-card board leaves 48 live cards, and 48 * 47 * 46 * 45 / 24 = 194,580 four-card hands
  // for each player.
  shape.hands = {194580, 194580};
  EXPECT_EQ(estimate_memory(*tree, shape), 300432304u);

  // The budget holds the whole figure (the estimate and what the walks hold
  // besides on this pool): accepted exactly at it, refused a byte below.
  auto sized = Game::estimate(spot(base + "}"));
  ASSERT_TRUE(sized) << sized.error();
  const std::uint64_t complete = sized->complete_bytes;
  ASSERT_GT(complete, 300432304u);
  // Turns a byte count into the MiB number the JSON expects. Dividing by 2^20 loses nothing in a
  // double at this size, and 17 significant digits read back to the same double, so a difference
  // of one byte survives the trip through text.
  const auto budget = [&](std::uint64_t bytes) {
    char mb[64];
    std::snprintf(mb, sizeof mb, "%.17g", static_cast<double>(bytes) / 1048576.0);
    return base + R"(,"maxMemoryMb":)" + mb + "}";
  };
  EXPECT_FALSE(make(budget(complete - 1)));
  auto accepted = make(budget(complete));
  ASSERT_TRUE(accepted) << accepted.error();
  const Game& g = **accepted;
  EXPECT_EQ(g.memory_bytes, 300432304u);
  EXPECT_EQ(g.complete_memory_bytes, complete);
  // One table for each of the 48 river cards. With a single card to come, no two runouts share a
  // final board, so the index maps each number to itself.
  EXPECT_EQ(g.tables.size(), 48u);
  ASSERT_EQ(g.runout_index.size(), 48u);
  for (std::uint32_t k = 0; k < 48; ++k) EXPECT_EQ(g.runout_index[k], k);
  EXPECT_TRUE(g.tables[0].keys.has_value());
  // Entries of stores can be null, so each is tested before use. The stores of this turn spot are
  // packed, unlike those of the river spot in the next test.
  for (const auto& store : g.stores) {
    if (store) {
      EXPECT_TRUE(store->is_packed());
    }
  }
}

TEST(GameCreate, RiverSpotShapeAndEstimate) {
  const CardSet board = card_bit(*parse_card("Kc")) | card_bit(*parse_card("Js")) |
                        card_bit(*parse_card("9h")) | card_bit(*parse_card("7d")) |
                        card_bit(*parse_card("2c"));
  // The lowest 1000 hands face the highest 1000, so the ranges hold pairs with no common card and
  // the spot is not refused as impossible to deal.
  const std::string json = R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":[")" +
                           first_hands(board, 1000) + R"(",")" + first_hands(board, 1000, Range::full(board).size() - 1000) + R"("]})";
  auto g = make(json);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ((*g)->tree.nodes.size(), 3u);
  EXPECT_EQ((*g)->memory_bytes, 40000u);
  // The board is already complete, so there is one runout, one table and no card to deal. For the
  // same reason the root context points at that table from the start, where a flop root has a null
  // table.
  EXPECT_EQ((*g)->runout_index, std::vector<std::uint32_t>{0});
  EXPECT_EQ((*g)->tables.size(), 1u);
  EXPECT_TRUE((*g)->swaps.empty());
  for (const auto& store : (*g)->stores) {
    if (store) {
      EXPECT_FALSE(store->is_packed());
    }
  }
  EXPECT_EQ((*g)->root_context().table, &(*g)->tables[0]);
  EXPECT_EQ((*g)->first_deal_cards(), 0u);
}

TEST(GameCreate, FlopRunoutsAndTwinDealing) {
  // Monotone spade flop, the same symmetric ranges: clubs, diamonds and hearts
  // are interchangeable, so diamond and heart turns are solved through clubs.
  auto made = make(R"({"board":"As Ks 7s","pot":10,"stack":10,"ranges":["QcQdQhJs","TcTdTh9s"]})");
  ASSERT_TRUE(made) << made.error();
  const Game& g = **made;
  EXPECT_EQ(g.live_count, 49u);
  // Two cards out of 49 make 49 * 48 / 2 = 1176 final boards. The index is a 49 by 49 grid over
  // turn and river in dealing order, 2401 entries, so both orders of a pair have their own entry.
  // The 49 on the diagonal would deal the same card twice and hold kNoRunout.
  EXPECT_EQ(g.tables.size(), 1176u);
  ASSERT_EQ(g.runout_index.size(), 2401u);
  EXPECT_EQ(std::count(g.runout_index.begin(), g.runout_index.end(), kNoRunout), 49);
  for (std::uint32_t i = 0; i < 49; ++i) EXPECT_EQ(g.runout_index[i * 49 + i], kNoRunout);
  EXPECT_FALSE(g.tables[0].keys.has_value());
  EXPECT_EQ(g.first_deal_cards(), 49u);

  // The root has no table because the board is incomplete, and its parallel value is 1; the deal
  // of a turn card below brings that to 0.
  const WalkContext root = g.root_context();
  EXPECT_EQ(root.parallel, 1);
  EXPECT_EQ(root.table, nullptr);

  // A heart turn folds onto the card that the first matching swap maps it to.
  std::size_t heart_swap = g.swaps.size();
  for (std::size_t j = 0; j < g.swaps.size(); ++j)
    if (g.swaps[j].suits[1] == 2) {
      heart_swap = j;
      break;
    }
  ASSERT_LT(heart_swap, g.swaps.size());
  const Card heart = *parse_card("9h");
  // suits[0] is the suit that gets solved and suits[1] the one folded onto it, so this is the card
  // of the same rank whose solution the heart turn reuses.
  const Card solved = make_card(rank_of(heart), g.swaps[heart_swap].suits[0]);
  const WalkContext turn = g.deal(root, heart);
  // canonical follows the solved card, while raw and dead follow the card really dealt. Mixing
  // them up would block the wrong card from the hands. swap holds the position in swaps plus one.
  EXPECT_EQ(turn.canonical, g.live_index[solved]);
  EXPECT_EQ(turn.raw, g.live_index[heart]);
  EXPECT_EQ(turn.swap, heart_swap + 1);
  EXPECT_EQ(turn.dead, root.dead | card_bit(heart));
  EXPECT_EQ(turn.parallel, 0);
  EXPECT_EQ(turn.table, nullptr);

  // On the river the new card goes through the same swap for the canonical
  // runout; the raw runout and the table use the card as dealt.
  const Card river = *parse_card("2h");
  const Card mapped = exchange_suits(river, g.swaps[heart_swap].suits[0], g.swaps[heart_swap].suits[1]);
  const WalkContext done = g.deal(turn, river);
  // The runout number is turn * 49 + river in live indexes. With a clubs-hearts swap, 9h and 2h
  // become 9c and 2c, live indexes 27 and 0, so canonical is 27 * 49 + 0 = 1323. The raw cards
  // have indexes 29 and 2, which gives 29 * 49 + 2 = 1423.
  EXPECT_EQ(done.canonical, g.live_index[solved] * 49 + g.live_index[mapped]);
  EXPECT_EQ(done.raw, g.live_index[heart] * 49u + g.live_index[river]);
  EXPECT_EQ(done.swap, turn.swap);
  EXPECT_EQ(done.board_len, 5);
  EXPECT_EQ(done.table, &g.tables[g.runout_index[done.raw]]);
  // All 13 diamonds and 13 hearts are live on a spade flop, and each is solved through another
  // suit.
  EXPECT_EQ(g.twin_cards(), 26u);
}

TEST(GameCreate, MemoryLimitOfTheMachineIsAlsoABudget) {
  tbb::task_arena one(1);
  auto g = one.execute([] {
    // The second argument is a limit in bytes, separate from the spot's maxMemoryMb. The spot sets
    // no budget of its own, and the 0.1 GB in the message is this limit.
    return Game::create(spot(R"({"board":"Kc Js 9h 7d","pot":10,"stack":100,"ranges":["",""]})"), 100'000'000);
  });
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(),
            "This spot needs about 0.4 GB, more than the 0.1 GB available. "
            "Use fewer bet sizes, a smaller stack or narrower ranges.");
}

// The machine's memory must hold what the game really uses, not only the
// estimate: a limit the estimate fits under but the hand records and the
// walks' working memory do not is refused with the larger figure, which grows
// with the pool's threads.
TEST(GameCreate, MemoryLimitCountsHandIndexesAndWorkingMemory) {
  const SpotConfig config = spot(R"({"board":"Kc Js 9h 7d","pot":10,"stack":100,"ranges":["",""]})");
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "This spot needs about 0.4 GB, more than the 0.3 GB available. "
          "Use fewer bet sizes, a smaller stack or narrower ranges."},
      {8, "This spot needs about 0.8 GB, more than the 0.3 GB available. "
          "Use fewer bet sizes, a smaller stack or narrower ranges."},
  };
  for (const auto& [threads, message] : cases) {
    // Game::create has to be called inside the arena, since the thread count it sizes for is that
    // of the arena it runs in. The same spot then rises from 0.4 GB at one thread to 0.8 GB at
    // eight.
    tbb::task_arena arena(threads);
    arena.execute([&] {
      auto g = Game::create(config, 320'000'000);  // the estimate is 300,432,304
      ASSERT_FALSE(g) << threads;
      EXPECT_EQ(g.error(), message) << threads;
    });
  }
}

// Checks how the complete figure is put together, the stores' estimate plus working_memory for the
// arena's thread count, and then that this sum is the exact edge: accepted as the limit, refused
// one byte below.
TEST(GameCreate, CompleteFigureIsTheLimitEdge) {
  const CardSet board = card_bit(*parse_card("Kc")) | card_bit(*parse_card("Js")) |
                        card_bit(*parse_card("9h")) | card_bit(*parse_card("7d")) |
                        card_bit(*parse_card("2c"));
  const SpotConfig config = spot(R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":[")" +
                                 first_hands(board, 1000) + R"(",")" +
                                 first_hands(board, 1000, Range::full(board).size() - 1000) +
                                 R"("]})");
  for (int threads : {1, 3}) {
    tbb::task_arena arena(threads);
    arena.execute([&] {
      auto free = Game::create(config);
      ASSERT_TRUE(free) << free.error();
      const Game& g = **free;
      EXPECT_EQ(g.memory_bytes, estimate_memory(g.tree, g.shape));
      EXPECT_EQ(g.complete_memory_bytes, g.memory_bytes + working_memory(g.tree, g.shape, 0, threads, 0));
      const std::uint64_t complete = g.complete_memory_bytes;
      auto at_edge = Game::create(config, complete);
      ASSERT_TRUE(at_edge) << at_edge.error();
      EXPECT_EQ((*at_edge)->complete_memory_bytes, complete);
      EXPECT_EQ((*at_edge)->memory_bytes, g.memory_bytes);
      EXPECT_FALSE(Game::create(config, complete - 1));
    });
  }
}

// The figure grows where the peak does: with the pool's threads, the deals
// of an abstracted iteration, a turn kept hand by hand, the hands and the
// bet sizes; and never falls below the stores' estimate.
TEST(GameEstimate, CompleteFigureGrowsWithWhatTheWalksHold) {
  // The parse result is used unchecked, so the text must hold valid cards.
  const auto mask = [](const char* text) {
    CardSet m = 0;
    const auto cards = parse_cards(text);
    for (Card c : *cards) m |= card_bit(c);
    return m;
  };
  const CardSet flop_board = mask("Qs 8d 3c"), turn_board = mask("Qs 8d 3c 2h");
  const auto ranges = [&](CardSet board, std::size_t n) {
    // The lowest hands against the highest: two ranges that can be dealt together.
    return R"("ranges":[")" + first_hands(board, n) + R"(",")" + first_hands(board, n, Range::full(board).size() - n) +
           R"("])";
  };
  // flop already contains its ranges and turn does not, because one case varies the number of
  // hands on the turn. Both strings, and sizes below, end in a comma, so another field has to
  // follow them.
  const std::string flop = R"({"board":"Qs 8d 3c","pot":10,"stack":100,)" + ranges(flop_board, 300) + ",";
  const std::string turn = R"({"board":"Qs 8d 3c 2h","pot":10,"stack":100,)";
  const std::string sizes = R"("sizes":[[{"bet":[50,100],"raise":[100]},{"bet":[50,100],"raise":[100]},)"
                            R"({"bet":[50,100],"raise":[100]}],[{"bet":[50,100],"raise":[100]},)"
                            R"({"bet":[50,100],"raise":[100]},{"bet":[50,100],"raise":[100]}]],)";
  struct Case {
    std::string what, smaller, larger;
    int smaller_threads, larger_threads;
  };
  // Each case changes one thing. The first two use the same JSON on both sides and differ in
  // threads; the others keep two threads and differ in the JSON.
  const std::vector<Case> cases = {
      {"threads, abstracted flop", flop + sizes + R"("abstraction":{"turnExact":true}})",
       flop + sizes + R"("abstraction":{"turnExact":true}})", 1, 4},
      {"threads, exact turn", turn + sizes + ranges(turn_board, 300) + "}", turn + sizes + ranges(turn_board, 300) + "}",
       2, 8},
      {"deals", flop + sizes + R"("abstraction":{"boards":4}})", flop + sizes + R"("abstraction":{"boards":24}})", 2, 2},
      {"turn kept hand by hand", flop + sizes + R"("abstraction":{"turnExact":false}})",
       flop + sizes + R"("abstraction":{"turnExact":true}})", 2, 2},
      {"hands", turn + sizes + ranges(turn_board, 100) + "}", turn + sizes + ranges(turn_board, 300) + "}", 2, 2},
      {"sizes", turn + ranges(turn_board, 300) + R"(,"maxRaises":1})", turn + sizes + ranges(turn_board, 300) + "}", 2, 2},
  };
  // Returns the stores' estimate and the complete figure, in that order. A refused spot gives two
  // zeros, which also fail the strict comparisons below, so the failure cannot pass unnoticed.
  const auto figure = [](const std::string& json, int threads) {
    tbb::task_arena arena(threads);
    return arena.execute([&] {
      auto e = Game::estimate(spot(json));
      EXPECT_TRUE(e) << json << ": " << e.error();
      if (!e) return std::pair<std::uint64_t, std::uint64_t>{0, 0};
      return std::pair{e->memory_bytes, e->complete_bytes};
    });
  };
  for (const Case& c : cases) {
    const auto [small_estimate, small] = figure(c.smaller, c.smaller_threads);
    const auto [large_estimate, large] = figure(c.larger, c.larger_threads);
    EXPECT_LT(small, large) << c.what;
    EXPECT_GT(small, small_estimate) << c.what;
    EXPECT_GT(large, large_estimate) << c.what;
  }
}

// The same field on a flop spot does take effect, so a turn spot must drop it without an error and
// be solved hand by hand.
TEST(GameCreate, AbstractionOnATurnSpotIsIgnored) {
  auto g = make(R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"ranges":["AsAdQcJc","KdKs8c8h"],)"
                R"("abstraction":{"buckets":10}})");
  ASSERT_TRUE(g) << g.error();
  EXPECT_FALSE((*g)->abstracted());
}

TEST(GameCreate, PairWeightCountsCompatiblePairs) {
  auto g = make(R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,)"
                R"("ranges":["QdTs3h4h:0.5 3s4s5d6h","KdKs8c8h 4h5h6h8d"]})");
  ASSERT_TRUE(g) << g.error();
  // Each hand meets only KdKs8c8h: the other shares 4h or 6h with it.
  EXPECT_DOUBLE_EQ((*g)->pair_weight, 0.5 * 1 + 1 * 1);
}

}  // namespace
}  // namespace plo

namespace plo {
namespace {

// The estimate is the figure a build would report, and a spot over its
// budget is sized rather than refused, so the setup can say by how much.
TEST(GameEstimate, MatchesTheBuildAndSizesWhatDoesNotFit) {
  // A river spot, a turn spot and two abstracted flops, without and with turnExact. The turn
  // spot's budget is far above its figure, so the number of threads in the pool does not decide
  // whether the build is accepted.
  const std::vector<std::string> spots = {
      R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["AsAdQcJc","KsKd8h8c"]})",
      R"({"board":"Kc Js 9h 7d","pot":10,"stack":100,"ranges":["",""],"maxMemoryMb":1000000})",
      R"({"board":"AhKh7c","pot":10,"stack":20,"ranges":["AsAdQcJc 9s9d8c8s","KsKdQdQs"],"abstraction":{"buckets":10}})",
      R"({"board":"AhKh7c","pot":10,"stack":20,"ranges":["AsAdQcJc","KsKdQdQs"],"abstraction":{"buckets":10,"turnExact":true}})",
  };
  for (const std::string& json : spots) {
    auto e = Game::estimate(spot(json));
    ASSERT_TRUE(e) << json << ": " << e.error();
    // The estimate and the build run in the same pool, which the equality of the complete figures
    // depends on.
    auto g = make(json);
    ASSERT_TRUE(g) << json << ": " << g.error();
    EXPECT_EQ(e->memory_bytes, (*g)->memory_bytes) << json;
    EXPECT_EQ(e->complete_bytes, (*g)->complete_memory_bytes) << json;
    EXPECT_EQ(e->hands, (std::array<std::uint64_t, 2>{(*g)->ranges[0].size(), (*g)->ranges[1].size()})) << json;
    EXPECT_EQ(e->decisions, (*g)->decision_count()) << json;
    EXPECT_EQ(e->nodes, (*g)->tree.nodes.size()) << json;
  }

  // 300,432,304 bytes against a 286 MiB budget: refused by the build, sized here.
  const SpotConfig over = spot(R"({"board":"Kc Js 9h 7d","pot":10,"stack":100,"ranges":["",""],"maxMemoryMb":286})");
  auto e = Game::estimate(over);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->memory_bytes, 300432304u);
  // 286 MiB is 299,892,736 bytes, 539,568 short of the estimate, and the call still succeeds.
  EXPECT_EQ(e->budget_bytes, 286u * 1048576u);
  EXPECT_EQ(e->hands, (std::array<std::uint64_t, 2>{194580, 194580}));
}

TEST(GameEstimate, RefusesWhatTheBuildRefusesBeforeSizing) {
  // No spot here fails for memory alone, since that is the one refusal where estimate and build
  // differ. Comparing the two errors with each other keeps the checks and their order the same in
  // both.
  const std::vector<std::string> bad = {
      R"({"board":"AhKh","pot":10,"stack":10,"ranges":["",""]})",
      R"({"board":"AhKhAh","pot":10,"stack":10,"ranges":["",""]})",
      R"({"board":"AhKh7c","pot":0,"stack":-1,"ranges":["",""]})",
      R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["AsAsKdKc","garbage!"]})",
      R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["AsAdQcJc","AhQsJsTs"]})",
      R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["",""],"abstraction":{"buckets":1001}})",
  };
  for (const std::string& json : bad) {
    auto e = Game::estimate(spot(json));
    ASSERT_FALSE(e) << json;
    auto g = make(json);
    ASSERT_FALSE(g) << json;
    EXPECT_EQ(e.error(), g.error()) << json;
  }
}

}  // namespace
}  // namespace plo
