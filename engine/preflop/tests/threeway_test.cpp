// The three-way solver at work: iteration, lines and views, equities, the
// next-card report, locks, aims and profiles, and the deviation measure.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "core/cards.h"
#include "core/json.h"
#include "core/range.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {
namespace {

// EXPECT stands here because ASSERT returns without a value and compiles only in functions
// returning void. A refused text marks the test as failed and the caller goes on with a default
// config.
ThreeWayConfig parse_config(const std::string& text) {
  Result<ThreeWayConfig> c = read_three_way_config(text);
  EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error());
  return c.ok() ? *c : ThreeWayConfig{};
}

// Null when the solver refuses the config, with the failure already recorded. Test the pointer
// before using it, or the refusal turns into a crash.
std::unique_ptr<ThreeWaySolver> make(const std::string& text) {
  Result<std::unique_ptr<ThreeWaySolver>> s = ThreeWaySolver::create(parse_config(text));
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
  return s.ok() ? std::move(*s) : nullptr;
}

// Unchecked: the text must name a card.
Card card(const char* text) { return *parse_card(text); }

// Three single hands on Jh Td 4c with 0.01 bb behind: every line checks
// through in value, so seat values are 9 x the flop equities
// (5/37, 341/666, 235/666).
const std::string kShortSpot =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"])";

// The bases lack their closing brace, so the extra keys are empty or begin with a comma.
std::string spot(const std::string& base, const std::string& extra) { return base + extra + "}"; }

// A small spot with real play: short ranges, small tables.
const std::string kSmallSpot =
    R"({"players":2,"board":"Ks 8d 3c","pot":600,"stack":1000,)"
    R"("ranges":["KhKdQsJs,8h8sAcQd,3s3hJhTh,AsAhKdKc,QsQhJdTd,9h8h7d6d","KhKcQdQc,JcTh9s8s,7h7c6s6h,AhJdTc9d,8h8c2s2d"],)"
    R"("grades":{"turn":3,"river":4},"batches":8,"walks":64)";

TEST(ThreeWayIteration, SeatValuesApproachNineTimesTheFlopEquities) {
  struct Case {
    const char* extra;
    std::array<double, 3> expected;
  };
  // The pot is 9, so the first seat gets 9 x 5/37 = 1.2162. With 5% rake and a cap of 0, which is
  // no cap, the players share 8.55, and the values shrink by the factor 0.95: 4.6081 becomes
  // 4.3777.
  const Case cases[] = {
      {R"(,"batches":16,"walks":256)", {1.2162, 4.6081, 3.1757}},
      {R"(,"batches":16,"walks":256,"rake":{"percent":5,"cap":0})", {1.1554, 4.3777, 3.0169}},
  };
  // The batches of one iteration update the regrets they share as they walk,
  // so with several threads the trajectory follows their interleaving, and a
  // loaded machine moved a seat value past the bound. On one thread the
  // figures are the same in every run.
  const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
  for (const Case& c : cases) {
    auto sv = make(spot(kShortSpot, c.extra));
    ASSERT_TRUE(sv);
    for (int i = 0; i < 40; ++i) sv->iterate();
    for (int s = 0; s < 3; ++s) EXPECT_NEAR(sv->seat_values[s], c.expected[s], 0.08) << c.extra << " seat " << s;
    // 40 iterations of 16 batches with 256 walks each make 163,840 walks.
    EXPECT_EQ(sv->total_walks, 40u * 16 * 256);
  }
}

TEST(ThreeWayIteration, MarksSettlingAndResetOfTheAverages) {
  auto sv = make(spot(kShortSpot, R"(,"batches":1,"walks":3)"));
  ASSERT_TRUE(sv);
  std::vector<std::uint32_t> marks;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> settles;
  for (int i = 0; i < 48; ++i) {
    sv->iterate();
    // The last mark stays in the list between marks, so it counts as new only when it carries the
    // current iteration. Without that test it would be noted again after each iteration.
    if (!sv->marks.empty() && sv->marks.back().iteration == sv->iterations) marks.push_back(sv->iterations);
    if (sv->settling && sv->settling->iteration == sv->iterations)
      settles.emplace_back(sv->settling->iteration, sv->settling->since);
    EXPECT_LE(sv->marks.size(), 3u);
  }
  // Marks begin at 5, and each later one is 1.2 times the one before, rounded up: 6 gives 7.2, so
  // 8; 8 gives 9.6, so 10.
  EXPECT_EQ(marks, (std::vector<std::uint32_t>{5, 6, 8, 10, 12, 15, 18, 22, 27, 33, 40, 48}));
  ASSERT_GE(settles.size(), 3u);
  // A settling figure compares the newest mark with the one two marks earlier, so the first comes
  // at the third mark: 8 against 5, then 10 against 6. That is why three marks are enough to keep.
  EXPECT_EQ(settles[0], (std::pair<std::uint32_t, std::uint32_t>{8, 5}));
  EXPECT_EQ(settles[1], (std::pair<std::uint32_t, std::uint32_t>{10, 6}));
  EXPECT_EQ(settles[2], (std::pair<std::uint32_t, std::uint32_t>{12, 8}));

  // The play as it stands now, taken before the reset and again after it. The reset has to clear
  // the averages, the values and the marks but leave this play unchanged, so the solve goes on
  // from where it is.
  std::vector<float> now;
  for (std::uint32_t node : sv->flop_decisions)
    for (int a = 0; a < sv->steps[node].actions; ++a) now.push_back(sv->row_now(0, node, a));
  sv->reset_average();
  EXPECT_TRUE(sv->marks.empty());
  EXPECT_FALSE(sv->settling.has_value());
  // The schedule starts over from the current iteration: 48 + 5 = 53, not the 58 that would have
  // followed 48.
  EXPECT_EQ(sv->next_mark, 53u);
  std::vector<float> after;
  for (std::uint32_t node : sv->flop_decisions)
    for (int a = 0; a < sv->steps[node].actions; ++a) after.push_back(sv->row_now(0, node, a));
  EXPECT_EQ(now, after);
  // ASSERT stops at the first bad cell, where EXPECT would print a line for each cell of a large
  // table.
  for (std::uint64_t i = 0; i < sv->entries; ++i) ASSERT_EQ(sv->sums.get(i), 0.0f);
  for (std::uint64_t i = 0; i < sv->values.size(); ++i) ASSERT_EQ(sv->values.load(i), 0u);
}

TEST(ThreeWayIteration, TwoSeatsLeaveTheThirdValueAlone) {
  auto sv = make(spot(kSmallSpot, ""));
  ASSERT_TRUE(sv);
  for (int i = 0; i < 3; ++i) sv->iterate();
  // Compared exactly: the third value must not be written at all in a two-player solve, while the
  // first has to move away from 0.
  EXPECT_EQ(sv->seat_values[2], 0.0);
  EXPECT_NE(sv->seat_values[0], 0.0);
}

// Every cell of both tables and the seat values.
struct Snapshot {
  std::vector<float> regrets, sums;
  std::array<double, 3> values;
  // Comparison is by value, so a NaN in a cell would make two equal runs differ.
  bool operator==(const Snapshot&) const = default;
};
// Cells are read through get as floats, so one function serves the precisions that store them in
// different ways.
Snapshot snapshot(const ThreeWaySolver& sv) {
  Snapshot s;
  for (std::uint64_t i = 0; i < sv.entries; ++i) {
    s.regrets.push_back(sv.regrets.get(i));
    s.sums.push_back(sv.sums.get(i));
  }
  s.values = sv.seat_values;
  return s;
}

TEST(ThreeWayIteration, SingleThreadFullSolvesRepeatBitForBit) {
  for (const char* precision : {"full", "compact"}) {
    std::vector<Snapshot> runs;
    for (int run = 0; run < 2; ++run) {
      // An arena of one thread gives the batches a fixed order. They share regrets as they walk,
      // so the same seed repeats a solve only when that order repeats too.
      tbb::task_arena one(1);
      one.execute([&] {
        auto sv = make(spot(kSmallSpot, std::string(R"(,"seed":77,"precision":")") + precision + "\""));
        for (int i = 0; i < 6; ++i) sv->iterate();
        runs.push_back(snapshot(*sv));
      });
    }
    EXPECT_TRUE(runs[0] == runs[1]) << precision;
  }
}

// Cards are checked before the line: with actions 9, 9 and card 52 the answer is about the card.
// Among the cards, one outside 0 to 51 or one dealt twice is refused, and so are more than two.
TEST(ThreeWayLines, RefusalsCardsBeforeLines) {
  auto sv = make(spot(kShortSpot, ""));
  ASSERT_TRUE(sv);
  const NodeView root = *sv->view({}, {});
  ASSERT_EQ(root.labels.size(), 2u);
  EXPECT_EQ(root.labels[0], "Check");
  struct Case {
    std::vector<std::uint32_t> actions;
    std::vector<Card> cards;
    const char* walk;  // nullptr: the walk succeeds
    const char* view;
  };
  // Seven zeros are three flop checks, the deal of the turn and three turn checks. Bet, fold, fold
  // walks to the end of the hand, which is a place but not a decision; one action more is past the
  // end. A line may also be walked without its cards, though viewing it asks for the first one
  // missing.
  const Case cases[] = {
      {{}, {52}, kNoCard, kNoCard},
      {{9, 9}, {52}, kNoCard, kNoCard},
      {{9}, {card("Jh")}, kCardTwice, kCardTwice},
      {{}, {card("2s"), card("2s")}, kCardTwice, kCardTwice},
      {{}, {card("2s"), card("3s"), card("5d")}, kTooManyCards, kTooManyCards},
      {{7}, {}, kNoLine, kNoLine},
      {{0, 0, 0, 1}, {}, kNoLine, kNoLine},  // a street end takes only 0
      {{1, 0, 0}, {}, nullptr, kNotDecision},
      {{1, 0, 0, 0}, {}, kLineEnded, kLineEnded},
      {{0, 0, 0}, {}, nullptr, kPickTurn},
      {{0, 0, 0}, {card("2s")}, nullptr, nullptr},
      {{0, 0, 0, 0, 0, 0, 0}, {card("2s")}, nullptr, kPickRiver},
      {{0, 0, 0, 0, 0, 0, 0}, {}, nullptr, kPickRiver},
      {{0, 0, 0, 0, 0, 0, 0}, {card("2s"), card("3s")}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const Result<WalkedLine> w = sv->walk_line(c.actions, c.cards);
    EXPECT_EQ(w.ok(), c.walk == nullptr) << c.actions.size();
    // The expected text is null where the walk should succeed, so it is compared only when both
    // sides hold a refusal.
    if (!w.ok() && c.walk) {
      EXPECT_EQ(w.error(), c.walk);
    }
    const Result<NodeView> v = sv->view(c.actions, c.cards);
    EXPECT_EQ(v.ok(), c.view == nullptr) << c.actions.size();
    if (!v.ok() && c.view) {
      EXPECT_EQ(v.error(), c.view);
    }
    const Result<std::vector<SeatFigures>> s = sv->seats(c.actions, c.cards);
    // Seat figures need no decision and no dealt card, so they are answered wherever the walk
    // succeeds, even where the view refuses.
    EXPECT_EQ(s.ok(), c.walk == nullptr);
  }
  // A line that closes a street moves on through the deal by itself: after three checks it stands
  // on the turn with one deal counted. To act on the turn, the line still has to name that deal
  // with a 0.
  const WalkedLine turn = *sv->walk_line(std::vector<std::uint32_t>{0, 0, 0}, {});
  EXPECT_EQ(turn.deals, 1u);
  EXPECT_EQ(sv->steps[turn.node].street, 2);
  // Bet, call, call: all in, the board runs out to the showdown.
  const WalkedLine all_in = *sv->walk_line(std::vector<std::uint32_t>{1, 1, 1}, {});
  EXPECT_EQ(all_in.deals, 2u);
  EXPECT_EQ(sv->steps[all_in.node].kind, StepKind::showdown);
  const std::vector<SeatFigures> figures = *sv->seats(std::vector<std::uint32_t>{1, 1, 1}, {});
  // Nothing has been iterated yet, so there is no figure to report. NaN says so, where 0 would
  // look like a result.
  EXPECT_TRUE(std::isnan(figures[0].values[0]));
}

TEST(ThreeWayLines, ViewScoresReachAndValues) {
  auto sv = make(R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,)"
                 R"("ranges":["AhAd7s6s,2s2c3d3h","KcQsJdTh","9h8h7c5c"],"batches":2,"walks":30})");
  ASSERT_TRUE(sv);
  const NodeView fresh = *sv->view({}, {});
  EXPECT_TRUE(std::isnan(fresh.values[0]));  // never visited
  // Before the first iteration nothing has been summed, and a row without sums is shown as an even
  // split.
  EXPECT_EQ(fresh.strategy, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  for (int i = 0; i < 3; ++i) sv->iterate();
  const NodeView root = *sv->view({}, {});
  EXPECT_EQ(root.seat, 0);
  EXPECT_EQ(root.street, 1);
  EXPECT_EQ(root.children, (std::vector<std::string>{"decision", "decision"}));
  EXPECT_FALSE(std::isnan(root.values[0]));
  // The pot of 900 is booked as 300 from each player.
  EXPECT_EQ(root.commit, (std::vector<std::int32_t>{300, 300, 300}));
  const NodeView turn = *sv->view(std::vector<std::uint32_t>{0, 0, 0}, std::vector<Card>{card("2s")});
  EXPECT_EQ(turn.street, 2);
  // The first seat's second hand, 2s2c3d3h, holds the turn card, so it cannot be here: its reach,
  // its score and its whole row of play are 0.
  EXPECT_EQ(turn.reach[1], 0.0f);  // holds the turn card
  EXPECT_EQ(turn.scores[1], 0u);
  // Strategy is laid out action by action, with the hands inside each action. With two hands,
  // entries 1 and 3 are the second hand's check and bet.
  EXPECT_EQ(turn.strategy[1], 0.0f);
  EXPECT_EQ(turn.strategy[3], 0.0f);
  EXPECT_GT(turn.scores[0], 0u);
  EXPECT_TRUE(std::isnan(turn.values[0]));
  const NodeView closing = *sv->view(std::vector<std::uint32_t>{0, 0}, {});
  // The third check closes the flop, so its child is a card to be dealt and not another decision.
  EXPECT_EQ(closing.children[0], "card");
}

TEST(ThreeWayEquity, KnownSharesOnTheTurnAndTheNextCardReport) {
  auto sv = make(spot(kShortSpot, ""));
  ASSERT_TRUE(sv);
  const std::vector<std::uint32_t> checks{0, 0, 0};
  const std::vector<std::vector<float>> eq = *sv->equity(checks, std::vector<Card>{card("2s")});
  // Twelve cards are in the hands and four on the board, which leaves 36 rivers. The seats win 6,
  // 22 and 8 of them: 1/6, 11/18 and 2/9. The count is complete and not sampled, so the shares can
  // be compared exactly.
  EXPECT_EQ(eq[0][0], 1.0f / 6);
  EXPECT_EQ(eq[1][0], 11.0f / 18);
  EXPECT_EQ(eq[2][0], 2.0f / 9);

  const std::vector<std::uint32_t> to_river{0, 0, 0, 0, 0, 0, 0};
  const std::vector<RunoutRow> rows = *sv->runouts(to_river, std::vector<Card>{card("2s")});
  // One row for each card off the board, 52 - 4 = 48, including those the players hold.
  ASSERT_EQ(rows.size(), 48u);
  struct Case {
    const char* river;
    std::array<double, 3> equity;
  };
  // With single hands in the seats, one river settles the whole pot, so each share is 0 or 1.
  const Case cases[] = {{"2c", {1, 0, 0}}, {"3c", {0, 1, 0}}, {"7d", {0, 0, 1}}};
  for (const Case& c : cases) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const RunoutRow& r) { return r.card == card(c.river); });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->equity, (std::vector<double>{c.equity.begin(), c.equity.end()})) << c.river;
    EXPECT_EQ(row->frequency.size(), 2u);
  }
  // The third seat's one hand holds 5c, so no deal has that river. Its row stays in the list, with
  // NaN for shares, and the list keeps its fixed length.
  const auto held = std::find_if(rows.begin(), rows.end(), [&](const RunoutRow& r) { return r.card == card("5c"); });
  ASSERT_NE(held, rows.end());
  for (double e : held->equity) EXPECT_TRUE(std::isnan(e));
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const RunoutRow& a, const RunoutRow& b) { return a.card < b.card; }));

  EXPECT_EQ(sv->runouts(checks, {}).value().size(), 49u);
  // The report needs a line that stops where the next card is still open. The root has no deal
  // before it, and after the checks the turn card is already given.
  for (const auto& [actions, cards] :
       std::vector<std::pair<std::vector<std::uint32_t>, std::vector<Card>>>{{{}, {}}, {checks, {card("2s")}}}) {
    const auto r = sv->runouts(actions, cards);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kNoCardDealt);
  }
  EXPECT_EQ(sv->runouts(checks, std::vector<Card>{52}).error(), kNoCard);
  EXPECT_EQ(sv->equity(std::vector<std::uint32_t>{5}, {}).error(), kNoLine);
}

// Every hand off the flop that holds the card.
std::string hands_holding(const char* held, CardSet flop) {
  std::string text;
  for (const Hand& h : Range::full(flop).hands) {
    if (!(hand_mask(h) & card_bit(card(held)))) continue;
    for (Card c : h) text += card_text(c);
    text += ' ';
  }
  return text;
}

// The bytes are compared because blocked hands answer NaN, which is unequal to itself under ==. It
// also tells 0 from -0, which == does not.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(ThreeWayEquity, ReportsDoNotDependOnTheNumberOfThreads) {
  const CardSet flop = card_bit(card("Jh")) | card_bit(card("Td")) | card_bit(card("4c"));
  const std::string config = R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":100,"ranges":[")" +
                             hands_holding("As", flop) + R"(",")" + hands_holding("Kh", flop) + R"(",")" +
                             hands_holding("Qc", flop) +
                             R"("],"grades":{"turn":3,"river":4},"batches":8,"walks":64})";
  auto sv = make(config);
  ASSERT_TRUE(sv);
  // The solve runs once, before the reports, so both thread counts read the same tables and a
  // difference can only come from the reporting.
  sv->iterate();
  sv->iterate();
  struct Reports {
    std::vector<std::vector<float>> equity;
    std::vector<RunoutRow> runouts;
    std::vector<float> play;
  };
  auto run = [&](int threads) {
    Reports r;
    // The arena caps how many threads may work inside it, so the same calls run on one thread and
    // then on up to eight.
    tbb::task_arena arena(threads);
    arena.execute([&] {
      r.equity = *sv->equity({}, {});
      r.runouts = *sv->runouts(std::vector<std::uint32_t>{0, 0, 0}, {});
      r.play = sv->range_play(sv->flop_decisions[1]);
    });
    return r;
  };
  const Reports one = run(1), eight = run(8);
  for (int s = 0; s < 3; ++s) EXPECT_TRUE(same_bits(one.equity[s], eight.equity[s])) << s;
  ASSERT_EQ(one.runouts.size(), eight.runouts.size());
  for (std::size_t i = 0; i < one.runouts.size(); ++i) {
    EXPECT_TRUE(same_bits(one.runouts[i].equity, eight.runouts[i].equity));
    EXPECT_TRUE(same_bits(one.runouts[i].frequency, eight.runouts[i].frequency));
  }
  EXPECT_TRUE(same_bits(one.play, eight.play));
  // As against Kh and Qc: a hand that also holds Kh or Qc never meets an
  // opponent and answers NaN; every other is a share.
  const std::vector<Hands>& h = sv->hands;
  for (std::size_t i = 0; i < h[0].size(); ++i) {
    // The second seat's hands all hold Kh and the third's all hold Qc, so one of these cards in
    // the first seat's hand rules out a whole opposing range.
    const bool blocked = h[0].masks[i] & (card_bit(card("Kh")) | card_bit(card("Qc")));
    const float e = one.equity[0][i];
    EXPECT_TRUE(blocked ? std::isnan(e) : e >= 0 && e <= 1) << i;
  }
}

TEST(ThreeWayLocks, LockingUnlockingAndRestoring) {
  auto sv = make(spot(kShortSpot, R"(,"batches":2,"walks":30)"));
  ASSERT_TRUE(sv);
  ASSERT_GE(sv->flop_decisions.size(), 3u);
  const std::array<std::uint32_t, 3> nodes{sv->flop_decisions[0], sv->flop_decisions[1], sv->flop_decisions[2]};
  // Root: bet always. The others: every row NaN, which locks nothing.
  for (std::uint32_t n : nodes) {
    // A lock is tied in from both sides: it names its node, and the node's step holds its position
    // in the list. The position is the size of the list before the push, so it must be read first.
    Lock lock;
    lock.node = n;
    // One entry for each action of the seat's single hand class. NaN leaves a row free, so a node
    // can carry a lock without any row of it being locked.
    lock.rows.assign(sv->steps[n].actions, std::nanf(""));
    if (n == nodes[0]) lock.rows = {0.0f, 1.0f};
    sv->steps[n].lock = static_cast<std::uint32_t>(sv->locks.size());
    sv->locks.push_back(lock);
  }
  EXPECT_EQ(sv->locked_at(nodes[0]), std::vector<bool>{true});
  EXPECT_EQ(sv->locked_at(nodes[1]), std::vector<bool>{false});
  for (int i = 0; i < 3; ++i) sv->iterate();
  const NodeView root = *sv->view({}, {});
  EXPECT_EQ(root.strategy, (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(root.locked, std::vector<bool>{true});
  // Seat 0 always bets, so no walk checks: the check branch keeps its reach 0.
  EXPECT_EQ(sv->walk_line(std::vector<std::uint32_t>{0}, {})->reach[0][0], 0.0f);

  // Removing the first lock moves the later ones down, so the positions held by their steps have
  // to follow: 1 becomes 0 and 2 becomes 1. A stale position would apply another node's lock.
  ASSERT_TRUE(sv->unlock({}).ok());
  EXPECT_EQ(sv->locks.size(), 2u);
  EXPECT_EQ(sv->steps[nodes[0]].lock, kNone);
  EXPECT_EQ(sv->steps[nodes[1]].lock, 0u);
  EXPECT_EQ(sv->steps[nodes[2]].lock, 1u);
  EXPECT_EQ(sv->unlock(std::vector<std::uint32_t>{9}).error(), kNoLine);
  EXPECT_TRUE(sv->unlock(std::vector<std::uint32_t>{1}).ok());  // no lock there: nothing changes
  EXPECT_EQ(sv->locks.size(), 2u);

  // A refused list changes nothing, however many of its locks fit.
  Lock fits{nodes[0], {1.0f, 0.0f}};
  // Four ways to misfit: a row of three for two actions, a node on the turn, a node one past the
  // last step, and the same node twice. Three of the lists begin with a lock that fits, so setting
  // locks while still checking would show.
  Lock wrong_size{nodes[1], {1.0f, 0.0f, 0.0f}};
  Lock off_flop{sv->walk_line(std::vector<std::uint32_t>{0, 0, 0}, {})->node, {1.0f, 0.0f}};
  Lock no_node{static_cast<std::uint32_t>(sv->steps.size()), {1.0f, 0.0f}};
  for (const std::vector<Lock>& bad : std::vector<std::vector<Lock>>{
           {fits, wrong_size}, {fits, off_flop}, {no_node}, {fits, fits}}) {
    EXPECT_EQ(sv->restore_locks(bad).error(), kLockMisfit);
    EXPECT_EQ(sv->locks.size(), 2u);
    EXPECT_EQ(sv->steps[nodes[0]].lock, kNone);
    EXPECT_EQ(sv->steps[nodes[1]].lock, 0u);
  }
  // Restoring replaces the list and does not add to it: the locks left on the other two nodes are
  // gone afterwards.
  ASSERT_TRUE(sv->restore_locks({fits}).ok());
  EXPECT_EQ(sv->steps[nodes[0]].lock, 0u);
  EXPECT_EQ(sv->steps[nodes[1]].lock, kNone);

  Aim good{{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, nodes[1]};
  Aim short_aim{{1.0f}, {0.5f, 0.5f}, {0, 0}, nodes[2]};
  std::array<std::optional<Profile>, 3> profiles{};
  profiles[1] = Profile{};
  // Aims and profiles are taken together or not at all. The second aim has too few entries, so the
  // first aim and the profile are not set either.
  EXPECT_EQ(sv->restore_aims({good, short_aim}, profiles).error(), kAimMisfit);
  EXPECT_TRUE(sv->aims.empty());
  EXPECT_FALSE(sv->profiles[1].has_value());
  Aim third = good;
  third.node = nodes[2];
  ASSERT_TRUE(sv->restore_aims({good, third}, profiles).ok());
  EXPECT_EQ(sv->steps[nodes[2]].aim, 1u);
  EXPECT_TRUE(sv->profiles[1].has_value());
  sv->aims.erase(sv->aims.begin());
  // Erasing from the list directly leaves the steps with old positions; index_aims works them out
  // again. Call it after changing the list by hand.
  sv->index_aims();
  EXPECT_EQ(sv->steps[nodes[1]].aim, kNone);
  EXPECT_EQ(sv->steps[nodes[2]].aim, 0u);
}

void profile_steering() {
  auto sv = make(spot(kSmallSpot, ""));
  ASSERT_NE(sv, nullptr);
  // A profile bends play that has already been solved, so it is refused before the first
  // iteration. Without aims there is no distance to report either.
  EXPECT_EQ(sv->apply_profile(0, Profile{}).error(), kProfileUnsolved);
  EXPECT_FALSE(sv->off_target().has_value());
  for (int i = 0; i < 30; ++i) sv->iterate();
  const float nan = std::nanf("");
  // Seats outside the two that play, factors that are too large or negative, and shifts outside
  // their range. NaN needs a row of its own: it compares false with both ends of a range, so a
  // test for too small or too large lets it through.
  const std::pair<int, Profile> refused[] = {
      {2, Profile{}},  {-1, Profile{}}, {0, Profile{10.5f, 1, 1, 0, 0}}, {0, Profile{1, 1, 1, 1.5f, 0}},
      {0, Profile{1, -1, 1, 0, 0}}, {0, Profile{1, 1, nan, 0, 0}}, {0, Profile{1, 1, 1, 0, -0.5f}},
  };
  for (const auto& [seat, profile] : refused) EXPECT_EQ(sv->apply_profile(seat, profile).error(), kProfileRefused);
  EXPECT_TRUE(sv->aims.empty());

  // The neutral profile keeps the base wherever it meets check and bets.
  const std::uint32_t neutral = *sv->apply_profile(0, Profile{1, 1, 1, -0.0f, 0});
  EXPECT_GT(neutral, 0u);
  for (const Aim& aim : sv->aims)
    for (std::size_t a = 0; a < aim.base.size(); ++a) EXPECT_NEAR(aim.target[a], aim.base[a], 1e-6);
  // Removing gives back the number of aims that applying made, and it clears the profile as well.
  EXPECT_EQ(sv->remove_profile(0), neutral);
  EXPECT_FALSE(sv->profiles[0].has_value());

  Profile bets;
  bets.bet = 2;
  const std::uint32_t made = *sv->apply_profile(0, bets);
  // Doubling the bets aims at as many decisions as the neutral profile did: the count follows from
  // the tree and not from the factors.
  EXPECT_EQ(made, neutral);
  EXPECT_TRUE(sv->profiles[0].has_value());
  // Copied now, because further iterations change the play from which a base would be taken.
  const std::vector<std::vector<float>> bases = [&] {
    std::vector<std::vector<float>> b;
    for (const Aim& aim : sv->aims) b.push_back(aim.base);
    return b;
  }();
  const double start = *sv->off_target();
  // The solve has to begin at least 5 off its aims; otherwise the loop below would not run and the
  // test would show nothing.
  EXPECT_GE(start, 5.0);
  double off = start;
  // At most 270 more iterations, and it stops as soon as the distance falls below 5.
  for (int i = 30; i < 300 && off >= 5; ++i) {
    sv->iterate();
    off = *sv->off_target();
  }
  EXPECT_LT(off, 5.0) << "from " << start;
  // Offsets are held between -8 and 8, so an aim that cannot be met does not push them without
  // end.
  for (const Aim& aim : sv->aims)
    for (float o : aim.offsets) EXPECT_TRUE(o >= -8 && o <= 8);
  // Applying again starts from the kept bases, offsets at 0.
  EXPECT_EQ(*sv->apply_profile(0, bets), made);
  for (std::size_t k = 0; k < sv->aims.size(); ++k) {
    EXPECT_EQ(sv->aims[k].base, bases[k]);
    for (float o : sv->aims[k].offsets) EXPECT_EQ(o, 0.0f);
  }
}

// One thread, so the solve and its starting distance from the aims are fixed.
TEST(ThreeWayProfiles, RefusalsAndSteeringTowardsTheAim) {
  // The steering is a function of its own returning void, so it can use ASSERT inside the arena.
  tbb::task_arena one(1);
  one.execute([] { profile_steering(); });
}

TEST(ThreeWayDeviation, SettlesAndWalkCounts) {
  auto sv = make(spot(kShortSpot, R"(,"batches":1,"walks":3)"));
  ASSERT_TRUE(sv);
  sv->iterate();
  Deviation d = sv->deviation();
  // Up to the first settle, at step 16, no gain may show. Reading starts with the second step,
  // since a spread needs two samples.
  for (int i = 0; i < 16; ++i) {
    sv->deviate(d);
    if (i >= 1)
      for (const Gains& g : d.gains(3)) {
        EXPECT_EQ(g.gain, 0.0);
        EXPECT_EQ(g.error, 0.0);
      }
  }
  for (int i = 16; i < 332; ++i) sv->deviate(d);
  // The gaps between settles grow by half, rounded down: 16, 24, 36, 54, 81, then 121.5 cut to
  // 121. Added up they give 16, 40, 76, 130, 211 and 332.
  EXPECT_EQ(d.settles, (std::vector<std::uint32_t>{0, 16, 40, 76, 130, 211, 332}));
  EXPECT_EQ(d.walks, 332u * 3);
  EXPECT_EQ(d.steps, 332u);

  auto wide = make(spot(kShortSpot, R"(,"batches":1,"walks":256)"));
  Deviation w = wide->deviation();
  EXPECT_EQ(w.gains(3).size(), 3u);
  // Before the first step there are no samples, so the error is NaN and not 0, which would read as
  // certainty.
  EXPECT_TRUE(std::isnan(w.gains(3)[0].error));
  wide->deviate(w);
  // The walks of a batch are shared among the three seats, 256 = 86 + 85 + 85, and the one left
  // over goes to the first seat.
  EXPECT_EQ(w.samples[0][0][0][0], 86.0);
  EXPECT_EQ(w.samples[0][1][0][0], 85.0);
  EXPECT_EQ(w.samples[0][2][0][0], 85.0);
}

TEST(ThreeWayDeviation, GainsShrinkAsTheSolveGoesOn) {
  // A new record and the same 40 steps for both measurements, so that the early and the late gains
  // differ by the solve alone.
  auto measure = [](ThreeWaySolver& sv) {
    Deviation d = sv.deviation();
    for (int i = 0; i < 40; ++i) sv.deviate(d);
    return d.gains(sv.players);
  };
  auto sv = make(spot(kSmallSpot, ""));
  ASSERT_TRUE(sv);
  for (int i = 0; i < 3; ++i) sv->iterate();
  const std::vector<Gains> early = measure(*sv);
  for (int i = 3; i < 300; ++i) sv->iterate();
  const std::vector<Gains> late = measure(*sv);
  ASSERT_EQ(late.size(), 2u);
  // The two measurements are compared with each other and not with a fixed bound, so the test asks
  // that both seats come closer to equilibrium, not how close they get.
  for (int s = 0; s < 2; ++s) EXPECT_LT(late[s].gain, early[s].gain) << s;
}

}  // namespace
}  // namespace plo::preflop::threeway
