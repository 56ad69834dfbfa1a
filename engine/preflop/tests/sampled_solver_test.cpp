/*
 * Tests SampledSolver from its tree and table layout up to whole iterations. Two small configs
 * serve most tests: a push-or-fold game one big blind deep, whose results can be worked out by
 * hand, and a ten-big-blind game with postflop play. Layout tests set what estimate, shape_of and
 * walk_size predict against the solver make builds. Walk tests write regrets straight into the
 * tables, describe two hands by row and strength, call traverse or correct, and read the effect
 * back from the tables or the preflop queries.
 */
#include "preflop/sampled/solver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "fixture.h"
#include "preflop/buckets.h"

namespace plo::preflop {
namespace {

using sampled::Kind;

// G(sb): one big blind deep, no postflop play: the small blind folds or calls
// all in, the big blind can only check.
SampledConfig push_fold(std::int32_t small_blind) {
  // Amounts are in hundredths of a big blind, so a small blind of 50 is half a blind; payoffs come
  // back in whole big blinds.
  SampledConfig c;
  c.tree.stack = 100;
  c.tree.big_blind = 100;
  c.tree.small_blind = small_blind;
  c.postflop.enabled = false;
  return c;
}

// Ten big blinds with one raise size and a coarse postflop game.
SampledConfig short_stack() {
  SampledConfig c;
  c.tree.stack = 1000;
  c.tree.raises = {100.0};
  c.tree.max_raises = 2;
  c.postflop.grain.kind = Grain::Kind::kCoarse;
  c.postflop.max_raises = 1;
  return c;
}

// Solvers alive at the same time share one class table: one solver held for
// the whole binary spares every test the table's build.
class KeepClasses : public ::testing::Environment {
 public:
  void SetUp() override { held_ = SampledSolver::make(push_fold(50)).value(); }
  void TearDown() override { held_.reset(); }

 private:
  std::unique_ptr<SampledSolver> held_;
};
// This initializer registers the environment before main runs the tests. Googletest takes
// ownership of the pointer, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kKeepClasses = ::testing::AddGlobalTestEnvironment(new KeepClasses);

std::string refusal_of_make(const SampledConfig& c) {
  auto s = SampledSolver::make(c);
  return s ? std::string("built") : s.error();
}

TEST(SampledLayout, EstimateOfPushFold) {
  struct Case {
    Precision precision;
    std::uint64_t bytes;
  };
  // The tables hold 49,296 entries: 3 actions in all times 16,432 classes. Taking regrets from 4
  // bytes to 2 saves 98,592, so 755,872 becomes 657,280; halving the sums too saves as much again
  // and gives 558,688.
  for (const Case& k : {Case{Precision::full, 755'872}, Case{Precision::half_regrets, 657'280},
                        Case{Precision::half, 558'688}}) {
    SampledConfig c = push_fold(50);
    c.precision = k.precision;
    auto e = SampledSolver::estimate(c);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(e->bytes, k.bytes) << precision_name(k.precision);
    // Marks of 49,296 preflop entries, and 200 bytes for each of the 4 walk nodes.
    EXPECT_EQ(e->other_bytes, 788'736u + 4 * 200u);
    EXPECT_EQ(e->decisions, (std::array<std::uint64_t, 4>{2, 0, 0, 0}));
    auto s = SampledSolver::make(c);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ((*s)->memory_bytes(), k.bytes);
  }
  SampledConfig c = push_fold(50);
  c.baseline = 0.5f;
  c.precision = Precision::half_regrets;
  // Regrets count twice with a baseline; sums stay 4 bytes an entry.
  EXPECT_EQ(SampledSolver::estimate(c)->bytes, 49'296u * 2 * 2 + 49'296u * 4 + 2 * 131'456u + 3 * 32'864u);
  c.control_variate = true;
  c.baseline.reset();
  // hardware_concurrency may return 0, so at least one thread's share is counted. The expected
  // number therefore depends on the machine.
  EXPECT_EQ(SampledSolver::estimate(c)->other_bytes,
            788'736u + 4 * 200u + 342'460'800u + 30u * 16'432u * 32u +
                std::max(1u, std::thread::hardware_concurrency()) * 751'328u +
                16'432u * (8 * 3 + 24 * SampledSolver::make(c).value()->tree.nodes.size()));
}

TEST(SampledLayout, PushFoldTree) {
  auto made = SampledSolver::make(push_fold(50));
  ASSERT_TRUE(made);
  const SampledSolver& s = **made;
  ASSERT_EQ(s.nodes.size(), 4u);  // root, fold, big blind's check, showdown
  EXPECT_EQ(s.nodes[0].labels, (std::vector<std::string>{"Fold", "Call"}));
  EXPECT_EQ(s.nodes[2].labels, (std::vector<std::string>{"Check"}));
  EXPECT_EQ(s.preflop_nodes(), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(s.records[1].kind, 1);
  // Folding costs the small blind the 50 it posted, so the payoffs are -0.5 and 0.5 big blinds.
  EXPECT_FLOAT_EQ(s.records[1].payoffs[0], -0.5f);
  EXPECT_FLOAT_EQ(s.records[1].payoffs[1], 0.5f);
  EXPECT_EQ(s.records[3].kind, 2);
  EXPECT_EQ(s.tables[1].base, 2u * kClassCount);  // the big blind's group follows the small blind's
  // Equal because this game has no postflop entries; in PostflopSubtrees the sums cover the
  // preflop entries alone.
  EXPECT_EQ(s.regrets.size(), s.sums.size());
  EXPECT_EQ(s.preflop_strategy(0).size(), 2u * kClassCount);
}

TEST(SampledLayout, Refusals) {
  struct Case {
    const char* what;
    SampledConfig config;
    const char* sentence;   // of make
    bool light;             // shape_of and estimate give it too
  };
  SampledConfig compact = short_stack();
  compact.precision = Precision::compact;
  SampledConfig sizes = short_stack();
  sizes.postflop.bet = {150.0};
  SampledConfig nine = short_stack();
  nine.tree.stack = 10000;
  // Seven raise sizes beside fold and call make nine actions, one past the limit; further down,
  // eight bet sizes beside a check do the same.
  nine.tree.raises = {50, 60, 70, 80, 90, 95, 100};
  SampledConfig postflop_nine = short_stack();
  postflop_nine.postflop.bet = {10, 20, 30, 40, 50, 60, 70, 80};
  SampledConfig no_table = short_stack();
  no_table.postflop.grain.kind = Grain::Kind::kEquity;
  no_table.postflop.flop_table = "/nonexistent/flops.bin";
  SampledConfig graded = short_stack();
  graded.postflop.grain.kind = Grain::Kind::kGraded;
  graded.postflop.grain.grades.strength = 0;
  graded.postflop.grain.grades.river_strength = 4;
  SampledConfig tree = short_stack();
  tree.tree.big_blind = 0;
  const Case cases[] = {
      {"compact", compact, "8-bit tables are for three players or more.", false},
      {"sizes", sizes,
       "Bet and raise sizes after the flop must be above 0% and at most 100% of the pot, at least one of each.", true},
      {"preflop nine", nine, "A decision has 9 actions; at most 8 are allowed.", true},
      {"postflop nine", postflop_nine, "A decision has 9 actions; at most 8 are allowed.", true},
      {"flop table", no_table, "The flop table /nonexistent/flops.bin could not be read: No such file or directory",
       false},
      {"graded", graded,
       "Graded strength levels go from 1 to 28 on the flop and turn and from 1 to 128 on the river.", true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(refusal_of_make(k.config), k.sentence) << k.what;
    auto shape = SampledSolver::shape_of(k.config);
    auto estimate = SampledSolver::estimate(k.config);
    // A light refusal follows from the config alone, so shape_of and estimate find it as well.
    // Compact precision and the missing file stop make only, and the two light calls must still
    // answer.
    if (k.light) {
      ASSERT_FALSE(shape) << k.what;
      ASSERT_FALSE(estimate) << k.what;
      EXPECT_EQ(shape.error(), k.sentence);
      EXPECT_EQ(estimate.error(), k.sentence);
    } else {
      EXPECT_TRUE(shape) << k.what;
      EXPECT_TRUE(estimate) << k.what;
    }
  }
  auto bad_tree = SampledSolver::make(tree);
  ASSERT_FALSE(bad_tree);
  EXPECT_EQ(SampledSolver::shape_of(tree).error(), bad_tree.error());
}

TEST(SampledLayout, FlopTableFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("sampled_layout_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is used.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  std::string one(8, 0);
  std::copy(kFlopMagic, kFlopMagic + 8, one.begin());
  // Lengths are passed because the data holds zero bytes: taken as plain C strings, this piece
  // would stop after one byte and the next would be empty.
  one += std::string("\x01\x00\x00\x00", 4);
  one += std::string("\x00\x01\x02", 3);  // 2c 2d 2h
  one += std::string(kFlopEntryBytes, '\0');
  const std::string partial = write("one.bin", one);
  const std::string wrong = write("wrong.bin", "not a table at all");
  struct Case {
    std::string path;
    std::string sentence;
  };
  const Case cases[] = {
      {partial, "The flop table " + partial + " could not be read: it holds 1 of the 1,755 flop classes."},
      {wrong, "The flop table " + wrong + " could not be read: not a Quorvanta flop table"},
  };
  for (const Case& k : cases) {
    SampledConfig c = short_stack();
    c.postflop.grain.kind = Grain::Kind::kEquity;
    c.postflop.flop_table = k.path;
    EXPECT_EQ(refusal_of_make(c), k.sentence);
    auto e = SampledSolver::estimate(c);
    // estimate counts the file's size without judging its contents, so it answers even for files
    // that make refuses.
    ASSERT_TRUE(e);
    // The flop table's file counts in what the budget checks.
    EXPECT_EQ(e->other_bytes, SampledSolver::estimate(short_stack())->other_bytes + std::filesystem::file_size(k.path));
  }
  std::filesystem::remove_all(dir);
}

TEST(SampledLayout, PostflopSubtrees) {
  SampledConfig c = short_stack();
  // A rake of 5% capped at 0.3 big blinds: pots above 6 big blinds reach the cap.
  c.rake = {5.0f, 0.3f};
  auto made = SampledSolver::make(c);
  ASSERT_TRUE(made) << made.error();
  const SampledSolver& s = **made;
  auto e = SampledSolver::estimate(c);
  ASSERT_TRUE(e);
  std::array<std::uint64_t, 4> decisions{};
  bool after_flop_fold = false, preflop_fold = false, all_in_showdown = false;
  std::vector<bool> after_flop(s.nodes.size(), false);
  for (std::size_t i = 0; i < s.nodes.size(); ++i) {
    const sampled::Node& n = s.nodes[i];
    const sampled::Record& r = s.records[i];
    // A child takes the flag from its parent in this one forward pass, which needs parents to
    // stand before their children in nodes.
    for (std::uint32_t child : n.children) after_flop[child] = after_flop[i] || n.kind == Kind::kStreetChange;
    if (n.kind == Kind::kDecision) {
      ++decisions[n.street];
      // Walks never meet a street change: the child list skips them.
      for (int a = 0; a < r.actions; ++a)
        EXPECT_NE(s.nodes[s.child_list[r.first_child + a]].kind, Kind::kStreetChange);
      // With one raise allowed after the flop, a second raise is only an all-in.
      if (n.street > 0) {
        // Fold, call, the one raise size and all-in make four at most.
        EXPECT_LE(n.labels.size(), 4u);
      }
    }
    if (n.kind == Kind::kFold) {
      const float pot = (n.contributions[0] + n.contributions[1]) / 100.0f;
      const float paid = r.payoffs[0] + r.payoffs[1];
      // The folding seat loses just what it put in; rake comes out of the winner's share. After
      // the flop a pot of 4 big blinds pays 0.2, so the payoffs add up to -0.2. A pot folded
      // preflop pays no rake and they add up to 0.
      EXPECT_FLOAT_EQ(r.payoffs[n.seat], -n.contributions[n.seat] / 100.0f);
      if (after_flop[i]) {
        after_flop_fold = true;
        EXPECT_NEAR(paid, -std::min(pot * 0.05f, 0.3f), 1e-5f);
      } else {
        preflop_fold = true;
        EXPECT_EQ(paid, 0.0f);
      }
    }
    if (n.kind == Kind::kShowdown && n.contributions[0] == 1000) {
      all_in_showdown = true;
      // The pot is 20 big blinds, so 5% would be 1.0.
      EXPECT_NEAR(r.rake, 0.3f, 1e-6f);  // capped
    }
  }
  EXPECT_TRUE(after_flop_fold);
  EXPECT_TRUE(preflop_fold);
  EXPECT_TRUE(all_in_showdown);
  EXPECT_EQ(e->decisions, decisions);
  EXPECT_GT(decisions[3], 0u);
  std::uint64_t entries = 0;
  for (const sampled::Table& t : s.tables) entries += t.actions * t.rows;
  EXPECT_EQ(s.regrets.size(), entries);
  // Regrets are kept for all streets, but the average strategy's sums only for preflop here.
  EXPECT_EQ(s.sums.size(), s.preflop_entries);
}

// The walk tree's size, counted without building any tree (the count that
// refuses a tree past its cap), is the size of the tree built, on spots that
// reach each pruning rule: raise caps, late raises facing all-ins, per-street
// sizes, short and deep stacks, no postflop play; and a spot the build
// refuses gives the build's sentence.
TEST(SampledLayout, WalkSizeCountsTheBuiltTree) {
  struct Case {
    const char* what;
    SampledConfig config;
  };
  SampledConfig late = short_stack();
  late.tree.stack = 2800;
  late.tree.max_raises = 1;
  late.tree.limp = false;
  late.postflop.max_raises = 4;
  SampledConfig capped = short_stack();
  capped.tree.stack = 4000;
  capped.tree.raises = {50, 100};
  capped.tree.max_raises = 3;
  capped.postflop.bet = {33, 75};
  capped.postflop.raise = {60, 100};
  capped.postflop.max_raises = 2;
  SampledConfig streets = short_stack();
  streets.tree.stack = 6000;
  streets.postflop.streets = {{{25, 100}, {50}}, {{66}, {100}}, {{50, 100}, {40, 100}}};
  streets.postflop.allin_threshold = 0.4;
  streets.postflop.max_raises = 3;
  SampledConfig no_postflop = capped;
  no_postflop.postflop.enabled = false;
  SampledConfig nine = short_stack();
  nine.postflop.bet = {10, 20, 30, 40, 50, 60, 70, 80};
  const Case cases[] = {{"short stack", short_stack()}, {"late raises", late}, {"raise caps", capped},
                        {"per-street sizes", streets}, {"no postflop", no_postflop}, {"nine actions", nine}};
  for (const Case& k : cases) {
    const Result<std::uint64_t> counted = SampledSolver::walk_size(k.config);
    auto built = SampledSolver::make(k.config);
    // Success must agree before either result is read. For the nine-action config both fail, and
    // the errors are compared.
    ASSERT_EQ(counted.ok(), built.ok()) << k.what;
    if (built) EXPECT_EQ(*counted, (*built)->nodes.size()) << k.what;
    else EXPECT_EQ(counted.error(), built.error()) << k.what;
  }
}

// 28 big blinds, a raise to 3 called: after a pot bet and a pot raise to
// 24 of the 25 behind, the player facing it may still fold or shove; on the
// flop calling is dropped, on the turn (one raise short of the rule) and the
// river it stays.
TEST(SampledLayout, CallDroppedFacingALateRaise) {
  // In hundredths: 300 each makes a pot of 600. The pot bet brings one seat to 900; the pot raise
  // puts in 600 to call plus 1,800 more, which brings the other to 2,700 of its 2,800.
  SampledConfig c;
  c.tree.stack = 2800;
  c.tree.raises = {100.0};
  c.tree.max_raises = 1;
  c.tree.limp = false;
  c.postflop.grain.kind = Grain::Kind::kCoarse;
  auto s = SampledSolver::make(c).value();
  std::array<int, 4> seen{};
  for (const sampled::Node& n : s->nodes) {
    if (n.kind != Kind::kDecision || n.street == 0) continue;
    const std::array<std::int32_t, 2> raised{900, 2700};
    if (n.contributions != raised && n.contributions != std::array<std::int32_t, 2>{2700, 900}) continue;
    // A label's amount counts from the start of the street, so a shove to 25 means 300 each went
    // in before it. This drops nodes that reach the same contributions by another route.
    if (n.labels.back() != "Raise 25") continue;
    ++seen[n.street];
    const bool call = std::find(n.labels.begin(), n.labels.end(), "Call") != n.labels.end();
    EXPECT_EQ(call, n.street > 1) << "street " << int(n.street);
    EXPECT_EQ(n.labels.front(), "Fold");
  }
  // Without these counts, a loop that matched no node would pass.
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_GT(seen[3], 0);
}

TEST(SampledLayout, Fingerprint) {
  const std::uint64_t base = SampledSolver::shape_of(short_stack()).value();
  // shape_of builds no solver, yet must give the number that a built one stores.
  EXPECT_EQ(SampledSolver::make(short_stack()).value()->shape, base);
  auto same = [](SampledConfig c) { return c; };
  std::vector<std::pair<const char*, SampledConfig>> alike;
  SampledConfig c = short_stack();
  // None of these settings may move the fingerprint, so solvers that differ only in them count as
  // the same shape.
  c.boards = 7; c.deals = 3; c.seed = 99; c.prune = true; c.rake = {5, 1}; c.postflop_average = true;
  alike.push_back({"run settings", c});
  c = short_stack();
  c.precision = Precision::compact;  // new refuses it, the fingerprint does not
  alike.push_back({"compact", c});
  for (const auto& [what, config] : alike) EXPECT_EQ(SampledSolver::shape_of(same(config)).value(), base) << what;
  c = short_stack();
  c.postflop.grain.kind = Grain::Kind::kFine;
  EXPECT_NE(SampledSolver::shape_of(c).value(), base);
  // Without postflop play the grain changes nothing.
  SampledConfig a = push_fold(50), b = push_fold(50);
  b.postflop.grain.kind = Grain::Kind::kCoarse;
  EXPECT_EQ(SampledSolver::shape_of(a).value(), SampledSolver::shape_of(b).value());
}

TEST(SampledQueries, NewSolverAndReset) {
  SampledConfig c = push_fold(50);
  c.boards = 4;
  c.deals = 50;
  auto s = SampledSolver::make(c).value();
  // With no regrets and no sums, current and average play are both uniform: 0.5 each at the root,
  // 1 for the big blind's lone check. Values are means that have no weight yet, hence NaN.
  for (std::uint32_t node : s->preflop_nodes()) {
    const int n = s->records[node].actions;
    for (float x : s->preflop_strategy(node)) ASSERT_FLOAT_EQ(x, 1.0f / n);
    for (float x : s->preflop_current(node)) ASSERT_FLOAT_EQ(x, 1.0f / n);
    for (float x : s->preflop_values(node)) ASSERT_TRUE(std::isnan(x));
    for (float x : s->preflop_action_values(node)) ASSERT_TRUE(std::isnan(x));
  }
  // Regret matching of single rows.
  std::uint64_t state = 1;
  // The regret table keeps one class's actions side by side, while query results list one action
  // for all classes before the next. Cells 0 and 1 are fold and call of class 0, read back at 0
  // and kClassCount.
  s->regrets.set(0, -3.0f, state);
  s->regrets.set(1, 2.0f, state);
  s->regrets.set(2 * kClassCount - 2, -1.0f, state);
  const std::vector<float> current = s->preflop_current(0);
  EXPECT_EQ(current[0], 0.0f);
  EXPECT_EQ(current[kClassCount], 1.0f);
  // The last class has -1 for fold and 0 for call; with no positive regret it plays evenly.
  EXPECT_EQ(current[kClassCount - 1], 0.5f);

  // Marks fall at 5, 6, 8 and so on to 27, 33 and 40. Three are kept, so the comparison made at 40
  // reaches back to 27.
  for (int i = 0; i < 40; ++i) s->iterate();
  EXPECT_EQ(s->marks.size(), 3u);
  ASSERT_TRUE(s->settling);
  EXPECT_EQ(s->settling->iteration, 40u);
  EXPECT_EQ(s->settling->since, 27u);
  const std::vector<float> before = s->preflop_current(0);
  // Resetting drops averages, values and marks but leaves the regrets, which is why current play
  // stays the same.
  s->reset_average();
  EXPECT_EQ(s->preflop_current(0), before);
  EXPECT_TRUE(s->marks.empty());
  EXPECT_FALSE(s->settling);
  // The series starts over five iterations from here, 40 + 5, just as a new solver has its first
  // mark at 5.
  EXPECT_EQ(s->next_mark, 45u);
  for (float x : s->preflop_strategy(0)) ASSERT_FLOAT_EQ(x, 0.5f);
  for (float x : s->preflop_values(0)) ASSERT_TRUE(std::isnan(x));
}

TEST(SampledIteration, MarksAndSettling) {
  EXPECT_EQ(next_mark_after(5), 6u);
  std::vector<std::uint32_t> marks{5};
  while (marks.size() < 11) marks.push_back(next_mark_after(marks.back()));
  // Each mark here is 1.2 times the one before, rounded up: 22 gives 26.4, so 27.
  EXPECT_EQ(marks, (std::vector<std::uint32_t>{5, 6, 8, 10, 12, 15, 18, 22, 27, 33, 40}));
  // At the top of the 32-bit range the next mark stops at the largest value and does not wrap
  // round to a small one.
  EXPECT_EQ(next_mark_after(4294967295u - 1), 4294967295u);

  SampledConfig c = push_fold(50);
  c.boards = 2;
  c.deals = 20;
  auto s = SampledSolver::make(c).value();
  struct Step {
    std::uint32_t after;
    std::size_t marks;
    bool settled;
    std::uint32_t since;
  };
  // One solver runs through all the steps, so they must stand in rising order. Settling needs
  // three marks: at 8 they are 5, 6 and 8, so since is 5; at 10 the 5 has dropped out and since is
  // 6.
  for (const Step& k : {Step{4, 0, false, 0}, Step{5, 1, false, 0}, Step{6, 2, false, 0}, Step{8, 3, true, 5},
                        Step{10, 3, true, 6}}) {
    while (s->iteration < k.after) s->iterate();
    EXPECT_EQ(s->marks.size(), k.marks) << k.after;
    EXPECT_EQ(s->settling.has_value(), k.settled) << k.after;
    if (k.settled) {
      EXPECT_EQ(s->settling->iteration, k.after);
      EXPECT_EQ(s->settling->since, k.since);
    }
  }
  // Each deal counts once: 10 iterations of 2 boards with 20 deals make 400.
  EXPECT_EQ(s->deal_counter, 10u * 2 * 20);
}

TEST(SampledIteration, EmptyIterationsGiveNaN) {
  // No boards, or boards without deals, leave a mean over nothing, so both values are NaN. The
  // iteration still counts, but the deal counter stays at 0.
  for (auto [boards, deals] : {std::pair{0u, 10u}, std::pair{3u, 0u}}) {
    SampledConfig c = push_fold(50);
    c.boards = boards;
    c.deals = deals;
    auto s = SampledSolver::make(c).value();
    s->iterate();
    EXPECT_TRUE(std::isnan(s->value[0]) && std::isnan(s->value[1]));
    EXPECT_EQ(s->deal_counter, 0u);
    EXPECT_EQ(s->iteration, 1u);
  }
}

// Tables of two solvers after the same iterations, cell by cell.
bool same_tables(const SampledSolver& a, const SampledSolver& b) {
  // Bits are compared, not values, so -0 differs from 0 and a NaN equals the same NaN. The sizes
  // of a alone bound the loops, so both solvers must have the same layout.
  for (std::uint64_t i = 0; i < a.regrets.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a.regrets.get(i)) != std::bit_cast<std::uint32_t>(b.regrets.get(i))) return false;
  for (std::uint64_t i = 0; i < a.sums.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a.sums.get(i)) != std::bit_cast<std::uint32_t>(b.sums.get(i))) return false;
  return true;
}

TEST(SampledIteration, SingleThreadIsReproducible) {
  for (Precision p : {Precision::full, Precision::half_regrets, Precision::half}) {
    SampledConfig c = short_stack();
    c.boards = 3;
    c.deals = 30;
    c.precision = p;
    c.baseline = 0.5f;
    auto a = SampledSolver::make(c).value();
    auto b = SampledSolver::make(c).value();
    // With several threads the order of table updates could vary between runs; an arena of one
    // thread fixes it. Running a and b in turn would also expose random state shared between them.
    tbb::task_arena one(1);
    one.execute([&] {
      for (int i = 0; i < 3; ++i) {
        a->iterate();
        b->iterate();
      }
    });
    EXPECT_TRUE(same_tables(*a, *b)) << precision_name(p);
    EXPECT_EQ(a->value, b->value);
    // Another seed must give other tables, or the equality above would prove little.
    c.seed = 1;
    auto d = SampledSolver::make(c).value();
    one.execute([&] {
      for (int i = 0; i < 3; ++i) d->iterate();
    });
    EXPECT_FALSE(same_tables(*a, *d)) << precision_name(p);
  }
}

TEST(SampledIteration, DealingModesAndControlVariate) {
  struct Case {
    bool fresh, chain, control;
    bool snapshot;  // a control variate exists after the first iteration
  };
  // A snapshot takes seconds (240 boards): the heavy tests take one.
  for (const Case& k : {Case{true, true, true, false}, Case{true, false, false, false}, Case{false, false, false, false}}) {
    SampledConfig c = push_fold(10);
    c.boards = 2;
    c.deals = 5;
    c.fresh_deals = k.fresh;
    c.chain_deals = k.chain;
    c.control_variate = k.control;
    auto s = SampledSolver::make(c).value();
    s->iterate();
    EXPECT_EQ(s->control_variate != nullptr, k.snapshot);
    EXPECT_TRUE(std::isfinite(s->value[0]));
    if (s->control_variate) {
      // The fold after the small blind folds is worth -0.1 to it for every class.
      const auto& v = s->control_variate->values[0][1];
      ASSERT_EQ(v.size(), kClassCount);
      EXPECT_NEAR(v[123], -0.1f, 1e-6f);
    }
  }
}

// G(50) with frozen strategies made by hand: the small blind folds a
// quarter of the time, the big blind checks.
TEST(SampledControlVariate, Correction) {
  struct Case {
    const char* what;
    bool call_value_known;  // else the call child's value list is empty
    float fold_change, call_change;
  };
  // The frozen values are -0.5 for fold and 0.2 for call: under even play the mean is -0.15 and
  // the regrets are -0.35 and 0.35. The sampled regrets are -0.25 and 0.25, so the correction adds
  // -0.1 and 0.1. With the empty list call counts 0, as in the sample, and nothing changes.
  for (const Case& k : {Case{"known", true, -0.1f, 0.1f}, Case{"empty list counts 0", false, 0.0f, 0.0f}}) {
    SampledConfig c = push_fold(50);
    c.precision = Precision::full;
    c.regret_floor = 0.0f;  // the correction writes below it all the same
    auto s = SampledSolver::make(c).value();
    sampled::ControlVariate cv;
    cv.strategies.resize(s->tree.nodes.size());
    // Strategies are stored action by action: the first kClassCount numbers are for fold, the rest
    // for call. Overwriting the first part with 0.25 makes each class sum to 1.
    cv.strategies[0].assign(2 * kClassCount, 0.75f);
    std::fill(cv.strategies[0].begin(), cv.strategies[0].begin() + kClassCount, 0.25f);
    cv.strategies[2].assign(kClassCount, 1.0f);
    for (auto& seat : cv.values) seat.resize(s->tree.nodes.size());
    cv.values[0][1].assign(kClassCount, -0.5f);
    if (k.call_value_known) cv.values[0][2].assign(kClassCount, 0.2f);
    std::array<sampled::SeatHand, 2> h{};
    h[0].rows = {5, 0, 0, 0};
    h[1].rows = {7, 0, 0, 0};
    h[0].strength = h[1].strength = 4;  // a tie is worth 0 here, rake or not
    std::uint64_t state = 1;
    // Sampled: fold -0.5, call 0; uniform current play, so m = -0.25.
    EXPECT_FLOAT_EQ(s->correct(cv, 0, h, 0, 1.0f, state), 0.25f * -0.5f) << k.what;
    EXPECT_NEAR(s->regrets.get(5 * 2), k.fold_change, 1e-6f) << k.what;
    EXPECT_NEAR(s->regrets.get(5 * 2 + 1), k.call_change, 1e-6f) << k.what;
  }
}

TEST(SampledIteration, SeatsAvoidDeadCards) {
  const Classes& classes = testing::classes();
  Grain grain;
  grain.kind = Grain::Kind::kCoarse;
  const std::array<Card, 5> board{0, 9, 18, 27, 36};
  const BoardData data = BoardData::build(board, grain, nullptr);
  std::uint64_t state = 11;
  // The last argument is the set of cards already taken. The first hand has none besides the
  // board; each later hand is dealt around the one before it.
  sampled::SeatHand a = SampledSolver::seat(grain, classes, data, state, 0);
  for (int i = 0; i < 2000; ++i) {
    const sampled::SeatHand b = SampledSolver::seat(grain, classes, data, state, a.cards);
    ASSERT_EQ(b.cards & a.cards, 0u);
    ASSERT_EQ(b.cards & data.mask, 0u);
    ASSERT_EQ(std::popcount(b.cards), 4);
    ASSERT_LT(b.rows[1], 12u * 72);
    ASSERT_LT(b.rows[3], 192u * 32);
    a = b;
  }
}

// Walks of several threads on one solver, as the boards of an iteration run:
// plain threads, so a race detector sees every hand-off. The preflop value
// cells lose no weight; the other cells may lose updates but stay finite.
TEST(SampledWalk, ConcurrentTraversalsShareTables) {
  for (Precision p : {Precision::full, Precision::half}) {
    SampledConfig c = short_stack();
    c.precision = p;
    c.baseline = 0.25f;
    auto s = SampledSolver::make(c).value();
    const std::array<Card, 5> board{3, 17, 30, 41, 50};
    const BoardData data = BoardData::build(board, c.postflop.grain, nullptr);
    constexpr int kThreads = 4, kWalks = 300;
    std::vector<std::array<sampled::SeatHand, 2>> hands;
    std::uint64_t state = 5;
    // All hands are dealt before the threads start, so the threads need no common random state.
    // Thread k then reads its own slice, which begins at k * 300.
    for (int i = 0; i < kThreads * kWalks; ++i) {
      const sampled::SeatHand a = SampledSolver::seat(c.postflop.grain, *s->classes, data, state, 0);
      hands.push_back({a, SampledSolver::seat(c.postflop.grain, *s->classes, data, state, a.cards)});
    }
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
      threads.emplace_back([&, k] {
        // Each thread draws from its own state; a shared one would be a data race in itself.
        std::uint64_t own = static_cast<std::uint64_t>(k) + 100;
        for (int i = 0; i < kWalks; ++i) s->traverse(0, hands[k * kWalks + i], false, own);
      });
    for (std::thread& t : threads) t.join();
    double weight = 0;
    for (std::uint32_t cls = 0; cls < kClassCount; ++cls) weight += s->preflop_value_cells.weight(cls);
    // Each walk adds a weight of 1 to one class, 4 * 300 = 1,200 in all. Whole numbers this small
    // are exact in floating point, so a single lost update would show.
    EXPECT_EQ(weight, kThreads * kWalks) << precision_name(p);
    for (std::uint64_t i = 0; i < s->regrets.size(); ++i) ASSERT_TRUE(std::isfinite(s->regrets.get(i)));
  }
}

TEST(SampledIteration, NegativeDiscount) {
  for (Precision p : {Precision::full, Precision::half}) {
    SampledConfig c = push_fold(50);
    c.precision = p;
    auto s = SampledSolver::make(c).value();
    std::uint64_t state = 3;
    // These values and their halves fit half precision exactly, so the results are compared
    // without tolerance. The positive 4 must come through unscaled.
    s->regrets.set(0, -4.0f, state);
    s->regrets.set(1, 4.0f, state);
    s->regrets.set(2, -1.5f, state);
    s->regrets.scale_negative(0.5f);
    EXPECT_EQ(s->regrets.get(0), -2.0f);
    EXPECT_EQ(s->regrets.get(1), 4.0f);
    EXPECT_EQ(s->regrets.get(2), -0.75f);
  }
}

// The small blind (class 5) against the big blind (class 7) in G(50) with 5%
// rake: the pot of a called hand is 2 big blinds, its rake 0.1.
struct WalkCase {
  const char* what;
  // Written for class 5 before the walk to fix its play: -1 and 1 give a sure call, 0 and 0 an
  // even mix.
  float fold_regret, call_regret;
  std::uint32_t strength0, strength1;
  bool prune;
  float value;
};

TEST(SampledWalk, RootValues) {
  // A call puts in 1 and the pot after rake is 1.9, so a win is worth 0.9, a tie 0.95 - 1 = -0.05
  // and a loss -1. Folding gives -0.5, so the even mix is worth -0.25 + 0.45 = 0.2.
  const WalkCase cases[] = {
      {"call, tie costs half the rake", -1, 1, 7, 7, false, -0.05f},
      {"call, win pays the pot less rake", -1, 1, 9, 7, false, 0.9f},
      {"call, loss", -1, 1, 3, 7, false, -1.0f},
      {"uniform", 0, 0, 9, 7, false, 0.5f * -0.5f + 0.5f * 0.9f},
      // No positive regret: uniform play, so nothing may be pruned.
      {"uniform is never pruned", -1000, -1, 9, 7, true, 0.5f * -0.5f + 0.5f * 0.9f},
      {"pruned fold has no weight", -1000, 1, 9, 7, true, 0.9f},
  };
  for (const WalkCase& k : cases) {
    SampledConfig c = push_fold(50);
    c.precision = Precision::full;
    c.prune_preflop = true;
    // The second number is the cap. The expected values show that 0 means no cap, since the rake
    // of 0.1 is still taken.
    c.rake = {5.0f, 0.0f};
    auto s = SampledSolver::make(c).value();
    // The value may not depend on random draws, so each case runs with 40 seeds. A walk changes
    // regrets and averages, so both are put back before the next one.
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
      s->reset_average();
      std::uint64_t state = seed;
      const std::uint64_t row = 5 * s->tables[0].stride;
      s->regrets.set(row, k.fold_regret, state);
      s->regrets.set(row + 1, k.call_regret, state);
      std::array<sampled::SeatHand, 2> h{};
      h[0].rows = {5, 0, 0, 0};
      h[1].rows = {7, 0, 0, 0};
      h[0].strength = k.strength0;
      h[1].strength = k.strength1;
      ASSERT_FLOAT_EQ(s->traverse(0, h, k.prune, state), k.value) << k.what;
      ASSERT_FLOAT_EQ(s->preflop_values(0)[5], k.value) << k.what;
      // The strategy sums grow by the played probabilities, explored or not.
      const std::vector<float> avg = s->preflop_strategy(0);
      // A positive call regret stands against a negative fold regret in these cases, so call gets
      // everything; otherwise neither is positive and play is even.
      const float call = k.call_regret > 0 ? 1.0f : 0.5f;
      ASSERT_FLOAT_EQ(avg[kClassCount + 5], call) << k.what;
    }
  }
}

TEST(SampledWalk, PruningSkipsMostVisits) {
  SampledConfig c = push_fold(50);
  c.precision = Precision::full;
  c.prune_preflop = true;
  int explored = 0;
  const int runs = 400;
  auto s = SampledSolver::make(c).value();
  for (int seed = 0; seed < runs; ++seed) {
    std::uint64_t state = static_cast<std::uint64_t>(seed) * 7919;
    // Written again before each run, because the last walk may have changed them. Call has the
    // only positive regret, so fold is played with probability 0 and can be pruned.
    s->regrets.set(5 * 2, -1000.0f, state);
    s->regrets.set(5 * 2 + 1, 1.0f, state);
    std::array<sampled::SeatHand, 2> h{};
    h[0].rows = {5, 0, 0, 0};
    h[1].rows = {7, 0, 0, 0};
    h[0].strength = 9;
    s->traverse(0, h, true, state);
    // A visited fold gets a regret update and moves away from -1000; a pruned one keeps that exact
    // value.
    explored += s->regrets.get(5 * 2) != -1000.0f ? 1 : 0;
  }
  // Explored only when the draw is at least 0.95.
  EXPECT_GT(explored, runs * 1 / 100);
  EXPECT_LT(explored, runs * 12 / 100);
}

TEST(SampledWalk, FloorAndBaseline) {
  struct Case {
    Precision precision;
    std::optional<float> floor;
    std::optional<float> baseline;
    bool negative_regrets;
    bool baseline_moves;
  };
  // A floor of 0 keeps regrets from going negative; without a floor some must. A baseline setting
  // of 0 leaves its table at the initial zeros, while 0.5 moves it.
  for (const Case& k : {Case{Precision::full, 0.0f, std::nullopt, false, false},
                        Case{Precision::half, 0.0f, 0.0f, false, false},
                        Case{Precision::half_regrets, std::nullopt, 0.5f, true, true},
                        Case{Precision::full, std::nullopt, 0.0f, true, false}}) {
    SampledConfig c = short_stack();
    c.boards = 3;
    c.deals = 40;
    c.precision = k.precision;
    c.regret_floor = k.floor;
    c.baseline = k.baseline;
    auto s = SampledSolver::make(c).value();
    for (int i = 0; i < 3; ++i) s->iterate();
    bool negative = false, moved = false;
    for (std::uint64_t i = 0; i < s->regrets.size(); ++i) negative = negative || s->regrets.get(i) < 0;
    // The baseline table is optional, so it is read only when present; without one, moved stays
    // false.
    if (s->baseline)
      for (std::uint64_t i = 0; i < s->baseline->size(); ++i) moved = moved || s->baseline->get(i) != 0;
    EXPECT_EQ(negative, k.negative_regrets) << precision_name(k.precision);
    EXPECT_EQ(moved, k.baseline_moves) << precision_name(k.precision);
  }
}

}  // namespace
}  // namespace plo::preflop
