#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include <tbb/task_arena.h>

#include "core/random.h"
#include "core/solver/frames.h"
#include "core/solver/game.h"
#include "game_fixture.h"

namespace plo {
namespace {

using testing::hands_of;
using testing::make_game;


TEST(Sampled, GeneratorFirstOutputs) {
  std::uint64_t state = 0x5EED0FF10Bull;
  EXPECT_EQ(splitmix_next(state), 0xEBE56598BE50F344ull);
  EXPECT_EQ(splitmix_next(state), 0xEABA6C912C0764C5ull);
  EXPECT_EQ(splitmix_next(state), 0x5CE12F33737B0B89ull);
}

TEST(Sampled, FirstDeckAndDealsOnAFixedFlop) {
  auto g = make_game(R"({"board":"2c 2d 2h","pot":10,"stack":10,"ranges":["AsKsQsJs","AhKhQhJh"],)"
                R"("abstraction":{"buckets":5}})");
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->abstracted());
  const auto deals = g->draw_deals();
  ASSERT_EQ(deals.size(), 24u);
  const char* deck[] = {"6d", "7s", "6s", "Qs", "Ah", "8h"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(card_text(g->deck[i]), deck[i]) << i;
  const char* expected[][2] = {{"6d", "3d"}, {"7s", "5s"}, {"6s", "Kh"}, {"Qs", "Tc"}, {"Ah", "5d"}, {"8h", "3s"}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(card_text(deals[i].first), expected[i][0]) << i;
    EXPECT_EQ(card_text(deals[i].second), expected[i][1]) << i;
  }
  // 24 of 49 fit twice; the third run refills, so the last entry is never dealt.
  EXPECT_EQ(g->deck_pos, 24u);
  g->draw_deals();
  EXPECT_EQ(g->deck_pos, 48u);
  const std::vector<Card> second_deck = g->deck;
  g->draw_deals();
  EXPECT_EQ(g->deck_pos, 24u);
  EXPECT_NE(g->deck, second_deck);
}

TEST(Sampled, MarkScheduleAndTheirFigures) {
  std::vector<std::uint32_t> marks;
  for (std::uint32_t t = 10; marks.size() < 13; t = next_mark_after(t)) marks.push_back(t);
  EXPECT_EQ(marks, (std::vector<std::uint32_t>{10, 12, 15, 18, 22, 27, 33, 40, 48, 58, 70, 84, 101}));

  auto g = make_game(R"({"board":"Qs 8d 3c","pot":10,"stack":20,"ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s","JhTh9d8h QcJcTdTs 7s7c5d4d"],)"
                R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],"maxRaises":1,)"
                R"("abstraction":{"buckets":3,"boards":4}})");
  ASSERT_TRUE(g);
  for (int i = 0; i < 14; ++i) g->iterate();
  EXPECT_EQ(g->settling.state, 2u);  // marks at 10 and 12, nothing to compare yet
  g->iterate();
  EXPECT_NE(g->settling.state, 2u);
  EXPECT_EQ(g->settling.iteration, 15u);
  EXPECT_EQ(g->settling.since, 10u);
  EXPECT_TRUE(std::isfinite(g->settling.change));
  for (int i = 0; i < 3; ++i) g->iterate();
  EXPECT_EQ(g->settling.iteration, 18u);
  EXPECT_EQ(g->settling.since, 12u);
  // Statistics 3, 4, 5 and 7 move only from iteration 15.
  EXPECT_GT(g->sample_sums[7], 0.0);
  EXPECT_GT(g->sample_sums[6], g->sample_sums[7]);

  g->reset_average();
  EXPECT_EQ(g->settling.state, 2u);
  EXPECT_EQ(g->next_mark, 28u);
  EXPECT_EQ(g->sample_sums[6], 0.0);
}

struct Fingerprint {
  std::vector<std::uint8_t> bytes;
  std::array<double, 8> sums{};
  Quality quality;
};

Fingerprint solve(int threads, int iterations) {
  Fingerprint f;
  tbb::task_arena arena(threads);
  arena.execute([&] {
    auto g = make_game(R"({"board":"Qs 8d 3c","pot":10,"stack":20,)"
                  R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s AhQh8s8c 6s5s4h3h","JhTh9d8h QcJcTdTs 7s7c5d4d AdAc3d3h KcQd9c8c"],)"
                  R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],)"
                  R"("maxRaises":1,"abstraction":{"buckets":3,"boards":6,"texture":"large"}})");
    for (int i = 0; i < iterations; ++i) g->iterate();
    f.sums = g->sample_sums;
    f.quality = g->quality();
    f.bytes = testing::store_image(*g);
  });
  return f;
}

TEST(Sampled, IdenticalForAnyThreadCount) {
  const Fingerprint one = solve(1, 16);
  const Fingerprint eight = solve(8, 16);
  EXPECT_TRUE(one.bytes == eight.bytes);
  EXPECT_EQ(std::memcmp(one.sums.data(), eight.sums.data(), sizeof one.sums), 0);
  EXPECT_EQ(std::memcmp(&one.quality, &eight.quality, sizeof(Quality)), 0);
  EXPECT_TRUE(std::isfinite(one.quality.exploitability));
}

// The measure walks each turn once for all flop chance nodes together; the
// walk that deals the turns chance node by chance node is its oracle, and
// the two must agree to the last bit at any thread count.
TEST(Sampled, QualityEqualsTheWalkThatDealsEachChanceNodeOnItsOwn) {
  const std::string ranges =
      R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s AhQh8s8c 6s5s4h3h","JhTh9d8h QcJcTdTs 7s7c5d4d AdAc3d3h KcQd9c8c"],)";
  const std::string sizes =
      R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],)";
  struct Case {
    const char* name;
    std::string json;
    int iterations;
    int threads;
    // Lock every third store (flop, turn and river decisions): a locked
    // store plays its average in the best response too.
    bool lock_some = false;
  };
  const Case cases[] = {
      // All-in lines reach the turn with no decision left on it.
      {"short stacks, three levels", R"({"board":"Qs 8d 3c","pot":10,"stack":20,)" + ranges + sizes +
                                         R"("maxRaises":1,"abstraction":{"buckets":3,"boards":6,"texture":"large"}})",
       16, 1},
      {"deep, one level", R"({"board":"Qs 8d 3c","pot":10,"stack":100,)" + ranges + sizes +
                              R"("maxRaises":2,"abstraction":{"buckets":4,"boards":3,"texture":"none"}})",
       9, 3},
      {"exact turn rows", R"({"board":"Js 6d 2h","pot":10,"stack":40,)" + ranges + sizes +
                              R"("maxRaises":1,"abstraction":{"buckets":3,"boards":5,"turnExact":true}})",
       7, 8},
      {"not yet iterated", R"({"board":"Qs 8d 3c","pot":10,"stack":20,)" + ranges + sizes +
                               R"("maxRaises":1,"abstraction":{"buckets":3}})",
       0, 2},
      {"locked stores", R"({"board":"Qs 8d 3c","pot":10,"stack":100,)" + ranges + sizes +
                            R"("maxRaises":2,"abstraction":{"buckets":4,"boards":3,"texture":"medium"}})",
       8, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tbb::task_arena arena(c.threads);
    arena.execute([&] {
      auto g = make_game(c.json);
      ASSERT_TRUE(g);
      for (int i = 0; i < c.iterations; ++i) g->iterate();
      if (c.lock_some) {
        std::size_t locked = 0;
        for (std::size_t n = 0; n < g->stores.size(); ++n)
          if (g->stores[n] && n % 3 == 1) {
            g->stores[n]->locked = true;
            ++locked;
          }
        ASSERT_GT(locked, 3u);
      }
      const std::vector<std::uint8_t> before = testing::store_image(*g);
      const Quality q = g->quality();
      EXPECT_TRUE(testing::store_image(*g) == before);
      testing::expect_separate_walks_give(*g, q);
      EXPECT_TRUE(std::isfinite(q.exploitability));
      EXPECT_GT(q.best_response[0] + q.best_response[1], q.ev[0] + q.ev[1]);
    });
  }
}

// A measure taken in steps (so that it can report progress and be given up)
// walks the same pieces, each chance node adding its turns in card order,
// so it gives the one-call measure's figures to the last bit however small
// its steps are and at any thread count; the steps change no store.
TEST(Sampled, AMeasureInStepsGivesTheFiguresOfOneCall) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    tbb::task_arena arena(threads);
    arena.execute([&] {
      auto g = make_game(R"({"board":"Qs 8d 3c","pot":10,"stack":20,)"
                         R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s","JhTh9d8h QcJcTdTs 7s7c5d4d"],)"
                         R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],)"
                         R"("maxRaises":1,"abstraction":{"buckets":3,"boards":4,"texture":"large"}})");
      ASSERT_TRUE(g);
      for (int i = 0; i < 12; ++i) g->iterate();
      const Quality whole = g->quality();
      // A measure walks every turn's rivers through the views' cached turn
      // deal and leaves none there to stand beside the next request.
      EXPECT_EQ(g->view_cache->deal, nullptr);
      const std::vector<std::uint8_t> before = testing::store_image(*g);
      std::unique_ptr<MeasureSteps> m = g->begin_measure();
      // Every chance node of the average has its best response's twin, and
      // the two are walked together.
      ASSERT_EQ(m->twin.size(), m->chances.chances.size());
      ASSERT_FALSE(m->twin.empty());
      for (std::size_t i = 0; i < m->twin.size(); ++i) {
        ASSERT_NE(m->twin[i], MeasureSteps::kNoTwin) << i;
        EXPECT_EQ(m->twin[m->twin[i]], i);
      }
      // A deadline already past: one piece of work a call.
      std::size_t calls = 1, turn = 0;
      while (!g->measure_step(*m, std::chrono::steady_clock::now() - std::chrono::seconds(1))) {
        ++calls;
        EXPECT_GE(m->turn, turn);
        turn = m->turn;
        ASSERT_LT(calls, 100'000u);
      }
      EXPECT_EQ(m->turn, m->live.size());
      EXPECT_EQ(m->live.size(), 49u);
      EXPECT_GT(calls, 2 * m->live.size());
      const Quality stepped = g->finish_measure(*m);
      EXPECT_EQ(g->view_cache->deal, nullptr);
      EXPECT_EQ(std::memcmp(&stepped, &whole, sizeof(Quality)), 0)
          << stepped.exploitability << " " << whole.exploitability;
      EXPECT_TRUE(testing::store_image(*g) == before);
    });
  }
}

// The measure's walks side by side share one pool of river slots, so the
// threads' frame stacks (which never give back what they grew to) keep no
// ring of river values after it: a ring of a slot a thread on each thread
// held the square of the thread count, beside the next iterations.
TEST(Sampled, AMeasureLeavesNoRingOfRiverValuesOnEveryThread) {
  constexpr int kThreads = 8;
  tbb::task_arena arena(kThreads);
  arena.execute([&] {
    const std::string sizes = R"({"bet":[75],"raise":[100]})";
    auto g = make_game(R"({"board":"Qs 8d 3c","pot":10,"stack":100,"maxRaises":2,"ranges":[")" +
                       hands_of("AsAhKsKhQhJcJhTc9s9hAdKdQdJd") + R"(",")" + hands_of("TsTd9c9d8c7s7h6d5d6h5h4h4d2s") +
                       R"("],"sizes":[[)" + sizes + "," + sizes + "," + sizes + "],[" + sizes + "," + sizes + "," +
                       sizes + R"(]],"abstraction":{"buckets":30}})");
    ASSERT_TRUE(g);
    for (int i = 0; i < 2; ++i) g->iterate();
    const std::size_t before = Frames::held_bytes();
    const Quality q = g->quality();
    EXPECT_TRUE(std::isfinite(q.exploitability));
    const std::size_t vector_bytes = std::max(g->ranges[0].size(), g->ranges[1].size()) * sizeof(float);
    EXPECT_LT(Frames::held_bytes() - before, std::size_t{kThreads} * kThreads * 2 * vector_bytes)
        << "frame stacks " << before << " bytes before the measure, " << Frames::held_bytes() << " after";
  });
}

}  // namespace
}  // namespace plo
