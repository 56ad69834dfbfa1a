/*
 * Checks the solver for two to six players from its table layout to what it learns. Small games
 * from one_blind and short_stack go through make, which builds a solver, and through estimate and
 * shape_of, which must give the same figures and refusals without building one. Later tests write
 * cells or deals by hand and read the strategies and values back, then run iterate and look at
 * marks, rescaling and seat values. Index arithmetic is shared throughout: a table entry is start
 * + row x stride + action, while query results are laid out action by action, kC classes each.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include <tbb/task_arena.h>

#include "preflop/buckets.h"
#include "preflop/multi/solver.h"
#include "preflop/tests/fixture.h"

namespace plo::preflop::multi {
namespace {

using multiway::GameKind;
constexpr std::uint64_t kC = kClassCount;

// n players, one big blind each: every seat before the blinds can only fold,
// the small blind folds or calls all in, the big blind only checks.
MultiConfig one_blind(int players, std::int32_t small_blind) {
  MultiConfig c;
  c.players = static_cast<std::uint8_t>(players);
  // Amounts are in hundredths of a big blind. A stack of 100 is gone once the big blind is posted,
  // and a small blind of 10 is the 0.1 that the walk tests lose on a fold.
  c.tree.stack = 100;
  c.tree.big_blind = 100;
  c.tree.small_blind = small_blind;
  c.postflop.enabled = false;
  return c;
}

// Ten big blinds with one raise size and a coarse postflop game.
MultiConfig short_stack(int players) {
  MultiConfig c;
  c.players = static_cast<std::uint8_t>(players);
  c.tree.stack = 1000;
  c.tree.raises = {100.0};
  // One raise per street phase keeps the tree small, yet it still has flop and river decisions,
  // which the layout tests require.
  c.tree.max_raises = 1;
  c.postflop.grain.kind = Grain::Kind::kCoarse;
  c.postflop.max_raises = 1;
  return c;
}

// A refusal is recorded as a failure but does not stop the test, and null comes back. Callers
// therefore assert the pointer before they use it.
std::unique_ptr<MultiSolver> make(const MultiConfig& c) {
  auto s = MultiSolver::make(c);
  EXPECT_TRUE(s) << s.error();
  return s ? std::move(s).value() : nullptr;
}

// One class table for the whole binary (solvers alive at once share it).
class KeepClasses : public ::testing::Environment {
 public:
  // Holding one reference from before the first test until after the last keeps the table alive
  // between tests, when no solver owns it.
  void SetUp() override { held_ = shared_classes(); }
  void TearDown() override { held_.reset(); }

 private:
  std::shared_ptr<const Classes> held_;
};
// GoogleTest takes ownership of the environment and deletes it. Registration happens during static
// initialisation, ahead of the test run; the pointer itself is not read again.
[[maybe_unused]] ::testing::Environment* const kKeepClasses = ::testing::AddGlobalTestEnvironment(new KeepClasses);

// Returns the first preflop decision of the seat. In one_blind games a seat has just one, and the
// seats count from the first to act: players - 2 is the small blind, players - 1 the big blind.
// When none is found the test fails and node 0 keeps the caller's index valid.
std::uint32_t decision_of(const MultiSolver& s, int seat) {
  for (std::uint64_t n : s.preflop_decisions)
    if (s.walk_nodes[n].actor == seat) return static_cast<std::uint32_t>(n);
  ADD_FAILURE() << "no decision of seat " << seat;
  return 0;
}

TEST(MultiLayout, EstimateBytesOfOneBlindGames) {
  struct Case {
    int players;
    std::array<std::uint64_t, 4> bytes;  // full, halfRegrets, half, compact
    std::uint64_t decisions;
  };
  const Precision order[] = {Precision::full, Precision::half_regrets, Precision::half, Precision::compact};
  // Three players have 1 + 2 + 1 actions over 16,432 classes, 65,728 entries. In full precision
  // regrets and sums take 4 bytes each, action values 2 and marks 8, together 18 x 65,728 =
  // 1,183,104; node values add 3 x 16,432 x 8 = 394,368, which makes 1,577,472. Compact equals
  // half here because preflop regrets stay 16-bit and there is nothing after the flop.
  for (const Case& k : {Case{3, {1'577'472, 1'446'016, 1'314'560, 1'314'560}, 3},
                        Case{6, {1'996'488, 1'766'440, 1'536'392, 1'536'392}, 6}}) {
    for (int p = 0; p < 4; ++p) {
      MultiConfig c = one_blind(k.players, 10);
      c.precision = order[p];
      auto e = MultiSolver::estimate(c);
      ASSERT_TRUE(e) << e.error();
      EXPECT_EQ(e->bytes, k.bytes[p]) << k.players << " " << p;
      EXPECT_EQ(e->decisions, (std::array<std::uint64_t, 4>{k.decisions, 0, 0, 0}));
      EXPECT_GT(e->other_bytes, 0u);
      auto s = make(c);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->memory_bytes(), e->bytes) << k.players << " " << p;
    }
  }
}

TEST(MultiLayout, EstimateEqualsBuiltBytesWithPostflop) {
  for (int players : {3, 4}) {
    for (Precision p : {Precision::full, Precision::half_regrets, Precision::half, Precision::compact}) {
      MultiConfig c = short_stack(players);
      c.precision = p;
      auto e = MultiSolver::estimate(c);
      ASSERT_TRUE(e) << e.error();
      // Without flop and river decisions the terms for postflop regrets below would be checked on
      // nothing.
      EXPECT_GT(e->decisions[1], 0u);
      EXPECT_GT(e->decisions[3], 0u);
      auto s = make(c);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->memory_bytes(), e->bytes);
      // The marks term: one sixteenth of the preflop entries from four players on.
      const std::uint64_t preflop = s->sums.size();
      // The terms known from the built tables are taken off one by one: 8 bytes per node value, 2
      // per action value, then the sums at their own width. What is left must be regrets and
      // marks.
      std::uint64_t rest = e->bytes - s->node_values.size() * 8 - s->action_values.size() * 2;
      rest -= preflop * static_cast<std::uint64_t>(sum_width(p));
      const std::uint64_t marks = players >= 4 ? preflop * 8 / 16 : preflop * 8;
      // Compact keeps one byte per postflop entry and two per preflop entry. The size already
      // counts each entry once, so adding the preflop count gives the second byte.
      const std::uint64_t regret = p == Precision::full     ? 4 * s->regrets.size()
                                   : p == Precision::compact ? s->regrets.size() + preflop
                                                             : 2 * s->regrets.size();
      EXPECT_EQ(rest, regret + marks);
    }
  }
}

// The figures of trees within the node limit, pinned: counting a tree before
// building it must not change what is built or estimated.
TEST(MultiLayout, EstimatesWithinTheLimitArePinned) {
  struct Case {
    int players;
    std::int32_t stack;
    std::vector<double> raises;
    std::uint8_t max_raises;
    std::uint8_t postflop_raises;
    std::optional<std::uint8_t> multiway_cap;
    std::array<std::uint64_t, 4> decisions;
    std::uint64_t bytes;
    std::uint64_t other_bytes;  // without the boards' scratch, which follows the machine's threads
    std::uint64_t entries;
    std::uint64_t sum_entries;
    std::uint64_t shape;
  };
  const Case cases[] = {
      {2, 10000, {50, 100}, 3, 2, {}, {30, 194, 630, 1562}, 77126880, 1007220, 28014096, 1429584, 0x36edc70c41d71268ULL},
      {3, 10000, {75}, 3, 2, {}, {34, 370, 1164, 2639}, 112797024, 1737248, 45980624, 1363856, 0x906e271b86fe92e1ULL},
      {4, 3000, {100}, 2, 2, {}, {56, 680, 1368, 2140}, 96977240, 1779956, 40186352, 2054000, 0xe9a8ff60579bc2e2ULL},
      {5, 2000, {100}, 2, 1, {}, {187, 2878, 5368, 7684}, 345033200, 6745076, 145362720, 6605664, 0x9dc4890fc9feaa3cULL},
      {6, 1500, {100}, 2, 1, {}, {606, 3860, 4630, 5386}, 426003192, 6485692, 126696624, 20655024, 0x1945e45b6e26acd5ULL},
      {6, 10000, {50, 100}, 2, 1, 3, {2306, 28832, 93998, 185314}, 7083892648, 126278812, 3211026384, 79711632,
       0xa13e9889808975daULL},
  };
  for (const Case& k : cases) {
    MultiConfig c;
    c.players = static_cast<std::uint8_t>(k.players);
    c.tree.stack = k.stack;
    c.tree.raises = k.raises;
    c.tree.max_raises = k.max_raises;
    c.postflop.max_raises = k.postflop_raises;
    c.postflop.grain.kind = Grain::Kind::kCoarse;
    c.postflop.multiway_cap = k.multiway_cap;
    // Only the estimate and the fingerprint are asked for. The last case would need about 7 GB of
    // tables, so it cannot be built here.
    auto e = MultiSolver::estimate(c);
    ASSERT_TRUE(e) << k.players << ": " << e.error();
    const std::uint64_t threads = std::max(1u, std::thread::hardware_concurrency());
    // Each board in work has 512 KiB of scratch, and no more boards are in work than there are
    // threads. Six players default to 60 boards, so eight threads give 8 x 524,288 = 4,194,304
    // bytes. This is taken off so that the pinned figure is the same on other machines.
    const std::uint64_t scratch = std::min<std::uint64_t>(MultiSolver::default_boards(k.players), threads) << 19;
    EXPECT_EQ(e->decisions, k.decisions) << k.players;
    EXPECT_EQ(e->bytes, k.bytes) << k.players;
    EXPECT_EQ(e->other_bytes - scratch, k.other_bytes) << k.players;
    EXPECT_EQ(e->entries, k.entries) << k.players;
    EXPECT_EQ(e->sum_entries, k.sum_entries) << k.players;
    auto shape = MultiSolver::shape_of(c);
    ASSERT_TRUE(shape) << shape.error();
    EXPECT_EQ(*shape, k.shape) << k.players;
  }
}

// What the estimate and the fingerprint used to read from the built game and
// a built solver: kept here as the oracle of the walk that builds neither.
struct BuiltFigures {
  std::array<std::uint64_t, 4> decisions{};
  std::uint64_t bytes = 0;
  std::uint64_t other_bytes = 0;
  std::uint64_t entries = 0;
  std::uint64_t sum_entries = 0;
  std::uint64_t shape = 0;
};

// Builds the whole solver and counts what it holds, so its cost is the full memory of the game. A
// refusal comes back as the error, which lets the caller compare refusals as well as figures.
Result<BuiltFigures> built_figures(MultiConfig c) {
  // Zero boards stands for the default. It is resolved here because the scratch term below needs
  // the real number.
  if (c.boards == 0) c.boards = MultiSolver::default_boards(c.players);
  Result<std::unique_ptr<MultiSolver>> made = MultiSolver::make(c);
  if (!made) return fail(made.error());
  const MultiSolver& s = **made;
  BuiltFigures f;
  // Capacities are counted, not lengths: a vector that grew can hold more memory than it uses, and
  // the estimate has to arrive at the same bytes.
  std::uint64_t children = 0, game_bytes = s.game.nodes.capacity() * sizeof(multiway::GameNode);
  for (const multiway::GameNode& n : s.game.nodes) {
    children += n.children.size();
    game_bytes += n.moves.capacity() * sizeof(multiway::Move) + n.children.capacity() * sizeof(std::uint32_t);
    if (n.kind == GameKind::kDecision) ++f.decisions[n.street];
  }
  const std::uint64_t threads = std::max(1u, std::thread::hardware_concurrency());
  f.bytes = s.memory_bytes();
  // Besides the game itself: a walk node and a 32-bit preflop index per node, a 32-bit entry per
  // child, a 64-bit entry per preflop decision, and the scratch of the boards in work.
  f.other_bytes = game_bytes + s.game.nodes.size() * (sizeof(WalkNode) + sizeof(std::int32_t)) +
                  children * sizeof(std::uint32_t) + s.preflop_decisions.size() * sizeof(std::uint64_t) +
                  std::min<std::uint64_t>(c.boards, threads) * (512u << 10);
  f.entries = s.regrets.size();
  f.sum_entries = s.sums.size();
  // The layout is worked out afresh from the built nodes, so the fingerprint is checked against a
  // second calculation and not just read from the solver.
  Result<TableLayout> placed = layout(s.game.nodes, c.postflop.grain, kC);
  if (!placed) return fail(placed.error());
  f.shape = shape_hash(s.game, *placed);
  EXPECT_EQ(f.shape, s.shape);
  return f;
}

// The estimate and the fingerprint walk the game without building it; they
// must give what the built game and solver give, refusals included, across
// the seat counts and the settings that shape the game.
TEST(MultiLayout, EstimateAndShapeEqualTheBuiltGamesFigures) {
  struct Case {
    const char* name;
    MultiConfig config;
  };
  // The edit runs last, so a case can override what is set here, as the one with two postflop
  // raises does.
  auto with = [](int players, std::int32_t stack, std::vector<double> raises, std::uint8_t max_raises, auto edit) {
    MultiConfig c;
    c.players = static_cast<std::uint8_t>(players);
    c.tree.stack = stack;
    c.tree.raises = std::move(raises);
    c.tree.max_raises = max_raises;
    c.postflop.grain.kind = Grain::Kind::kCoarse;
    c.postflop.max_raises = 1;
    edit(c);
    return c;
  };
  auto same = [](MultiConfig&) {};
  const Case cases[] = {
      {"heads-up, two sizes", with(2, 1000, {50, 100}, 2, same)},
      // Five preflop actions: the built move lists grow past their length.
      {"three players, three sizes", with(3, 1200, {50, 75, 100}, 2, same)},
      {"three players, open limps, full tables", with(3, 1500, {100}, 2, [](MultiConfig& c) {
         c.open_limp = true;
         c.precision = Precision::full;
       })},
      {"four players, ante, sizes by street", with(4, 800, {75}, 2, [](MultiConfig& c) {
         c.tree.ante = 10;
         c.postflop.streets = {Sizes{{33, 100}, {100}}, Sizes{{50}, {100}}, Sizes{{100}, {100}}};
       })},
      {"four players, multiway sizes, no call", with(4, 900, {100}, 2, [](MultiConfig& c) {
         c.postflop.multiway = Sizes{{50}, {100}};
         c.postflop.multiway_no_call = true;
         c.postflop.max_raises = 2;
       })},
      {"five players, multiway cap", with(5, 600, {100}, 2, [](MultiConfig& c) { c.postflop.multiway_cap = 2; })},
      {"five players, compact", with(5, 500, {100}, 1, [](MultiConfig& c) { c.precision = Precision::compact; })},
      {"six players, limpers and cold calls", with(6, 500, {100}, 2, [](MultiConfig& c) {
         c.tree.open_limpers = {0, 2};
         c.tree.calls.cold_callers = 1;
       })},
      {"six players, no postflop", with(6, 500, {50, 100}, 2, [](MultiConfig& c) { c.postflop.enabled = false; })},
      // Refusals: a decision over the action limit, and an iteration too long.
      // An ante so large that none of the sizes falls to the smallest raise.
      {"nine preflop actions", with(3, 100000, {10, 20, 30, 40, 50, 60, 70}, 1, [](MultiConfig& c) {
         c.tree.ante = 1000;
         c.postflop.enabled = false;
       })},
      {"nine postflop actions", with(3, 1000, {100}, 1, [](MultiConfig& c) {
         c.postflop.bet = {10, 20, 30, 40, 50, 60, 70, 80, 90};
       })},
      {"a million boards and deals", with(3, 1000, {100}, 1, [](MultiConfig& c) {
         c.boards = 1'000'000;
         c.deals = 1'000'000;
       })},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Result<BuiltFigures> built = built_figures(k.config);
    Result<MultiEstimate> e = MultiSolver::estimate(k.config);
    // Both sides must agree on whether the game is refused. If they differ, the message shows the
    // error of the side that refused; the other has none to read.
    ASSERT_EQ(bool(e), bool(built)) << (e ? built.error() : e.error());
    if (!built) {
      // A refused game has no figures, so the sentence is compared and the rest is skipped.
      EXPECT_EQ(e.error(), built.error());
      continue;
    }
    EXPECT_EQ(e->decisions, built->decisions);
    EXPECT_EQ(e->bytes, built->bytes);
    EXPECT_EQ(e->other_bytes, built->other_bytes);
    EXPECT_EQ(e->entries, built->entries);
    EXPECT_EQ(e->sum_entries, built->sum_entries);
    Result<std::uint64_t> shape = MultiSolver::shape_of(k.config);
    ASSERT_TRUE(shape) << shape.error();
    EXPECT_EQ(*shape, built->shape);
  }
  // The refusals above are the ones meant.
  EXPECT_NE(MultiSolver::estimate(cases[11].config).error().find("One iteration of this solve"), std::string::npos);
  // These lookups go by position in the table above: a case inserted before them shifts the
  // indices.
  EXPECT_EQ(MultiSolver::estimate(cases[9].config).error(), "A decision has 9 actions; at most 8 are allowed.");
  EXPECT_EQ(MultiSolver::shape_of(cases[10].config).error(), "A decision has 9 actions; at most 8 are allowed.");
}

TEST(MultiLayout, BlocksAreStreetMajorThenSeat) {
  auto s = make(short_stack(3));
  ASSERT_TRUE(s);
  const auto& nodes = s->game.nodes;
  const GrainCounts counts = grain_counts(s->config.postflop.grain);
  // Every decision's rows must fit between its block's neighbours: entries
  // of different decisions never overlap and the blocks tile [0, total).
  std::vector<std::tuple<std::uint64_t, std::uint64_t, int, int>> cells;  // start, stride, street, seat
  std::uint64_t preflop_entries = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const WalkNode& w = s->walk_nodes[i];
    // Nodes that are not decisions own no entries; their start and stride stay 0 and their preflop
    // index is -1.
    if (nodes[i].kind != GameKind::kDecision) {
      EXPECT_EQ(w.start, 0u);
      EXPECT_EQ(w.stride, 0u);
      EXPECT_EQ(s->preflop_index[i], -1);
      continue;
    }
    EXPECT_EQ(w.preflop_index >= 0, nodes[i].street == 0);
    // The sums cover preflop alone, one entry per action and class. The postflop regrets have no
    // sums beside them.
    if (nodes[i].street == 0) preflop_entries += nodes[i].children.size() * kC;
    cells.emplace_back(w.start, w.stride, w.street, w.actor);
  }
  EXPECT_EQ(s->sums.size(), preflop_entries);
  // Mark every entry once.
  std::vector<std::uint8_t> used(s->regrets.size(), 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const WalkNode& w = s->walk_nodes[i];
    if (nodes[i].kind != GameKind::kDecision) continue;
    // Preflop has a row per class; later streets have groups x rows, with the counts stored from
    // the flop on, hence street - 1.
    const std::uint64_t rows =
        w.street == 0 ? kC : std::uint64_t{counts.groups[w.street - 1]} * counts.rows[w.street - 1];
    for (std::uint64_t r = 0; r < rows; ++r)
      for (std::uint64_t a = 0; a < w.child_count; ++a) {
        // A stride wider than the action count leaves gaps for the rows of other decisions in the
        // block. Marking each entry catches an overlap at once, and the loop after this one
        // catches a gap that nobody fills.
        const std::uint64_t e = w.start + r * w.stride + a;
        ASSERT_LT(e, used.size());
        ASSERT_EQ(used[e], 0) << "entry " << e << " shared";
        used[e] = 1;
        // Preflop entries come first in the regrets, so one index names the same class and action
        // in regrets and sums. A postflop entry below that border would be taken for a sum.
        if (w.street == 0) ASSERT_LT(e, s->sums.size());
        else ASSERT_GE(e, s->sums.size());
      }
  }
  for (std::uint64_t e = 0; e < used.size(); ++e) ASSERT_EQ(used[e], 1) << "entry " << e << " unused";
  // Street-major, then by seat: starts never go back when sorted by (street, seat).
  std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<2>(a), std::get<3>(a), std::get<0>(a)) <
           std::tie(std::get<2>(b), std::get<3>(b), std::get<0>(b));
  });
  // After sorting by street, seat and start, strictly rising starts mean that no block begins
  // before the one ahead of it and that no two decisions share a start.
  for (std::size_t i = 1; i < cells.size(); ++i) EXPECT_LT(std::get<0>(cells[i - 1]), std::get<0>(cells[i]));
}

TEST(MultiLayout, DefaultBoardsByPlayers) {
  // Zero picks the default for the player count, from 360 boards for two or three players down to
  // 60 for six. Other numbers are kept, as 7 for six players shows.
  for (auto [players, boards, expected] : {std::tuple{2, 0u, 360u}, {3, 0u, 360u}, {4, 0u, 180u}, {5, 0u, 90u},
                                          {6, 0u, 60u}, {6, 7u, 7u}, {3, 1u, 1u}}) {
    MultiConfig c = one_blind(players, 10);
    c.boards = boards;
    auto s = make(c);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->config.boards, expected) << players;
  }
}

TEST(MultiLayout, ShapeIgnoresSettingsOutsideTheLayout) {
  const MultiConfig base = short_stack(3);
  auto built = make(base);
  ASSERT_TRUE(built);
  // Six copies of the base, each with one setting changed. Precision changes the width of the
  // cells but not which entry belongs to which decision, so the fingerprint stays.
  std::vector<MultiConfig> variants(6, base);
  variants[0].precision = Precision::compact;
  variants[1].precision = Precision::full;
  variants[2].boards = 3;
  variants[3].deals = 1;
  variants[4].rake = {5.0f, 1.0f};
  variants[5].seed = 99;
  for (const MultiConfig& v : variants) {
    auto shape = MultiSolver::shape_of(v);
    ASSERT_TRUE(shape) << shape.error();
    EXPECT_EQ(*shape, built->shape);
  }
  // What the layout depends on changes it: the grain and the player count.
  MultiConfig fine = base;
  fine.postflop.grain.kind = Grain::Kind::kFine;
  EXPECT_NE(*MultiSolver::shape_of(fine), built->shape);
  EXPECT_NE(*MultiSolver::shape_of(short_stack(4)), built->shape);
}

TEST(MultiLayout, RefusalsComeBackFromEveryEntryPoint) {
  MultiConfig nine = short_stack(3);
  nine.tree.stack = 10000;
  // Seven raise sizes beside fold and call make nine actions, one over the limit.
  nine.tree.raises = {50, 60, 70, 80, 90, 95, 100};
  MultiConfig postflop_nine = short_stack(3);
  postflop_nine.postflop.bet = {10, 20, 30, 40, 50, 60, 70, 80};
  MultiConfig seven = short_stack(7);
  MultiConfig one = short_stack(1);
  MultiConfig graded = short_stack(3);
  graded.postflop.grain.kind = Grain::Kind::kGraded;
  graded.postflop.grain.grades.strength = 0;
  graded.postflop.grain.grades.river_strength = 4;
  struct Case {
    const char* name;
    MultiConfig config;
    const char* sentence;  // empty: any refusal, as long as all three agree
  };
  const Case cases[] = {
      {"preflop nine", nine, "A decision has 9 actions; at most 8 are allowed."},
      {"postflop nine", postflop_nine, "A decision has 9 actions; at most 8 are allowed."},
      {"seven players", seven, "A table has 2 to 6 players."},
      {"one player", one, "A table has 2 to 6 players."},
      {"graded zero", graded, ""},
  };
  for (const Case& k : cases) {
    auto made = MultiSolver::make(k.config);
    auto estimate = MultiSolver::estimate(k.config);
    auto shape = MultiSolver::shape_of(k.config);
    ASSERT_FALSE(made) << k.name;
    ASSERT_FALSE(estimate) << k.name;
    ASSERT_FALSE(shape) << k.name;
    if (*k.sentence) {
      EXPECT_EQ(made.error(), k.sentence) << k.name;
    }
    // A caller may ask for the estimate or the fingerprint before building, so all three entry
    // points must refuse with the same words.
    EXPECT_EQ(estimate.error(), made.error()) << k.name;
    EXPECT_EQ(shape.error(), made.error()) << k.name;
  }
}

TEST(MultiLayout, ActionValueCoding) {
  struct Case {
    int players;
    float step, low;
  };
  // Values are coded in 16 bits as low + code x step. For three players with 100 big blinds the
  // range is 302 wide: 65535 x 0.0046082 from -101.003 up to about 200.997. The low end lies
  // 21,918 steps under zero, so zero falls on a code to within float precision.
  for (const Case& k : {Case{3, 0.0046082246f, -101.00307f}, Case{6, 0.0091859316f, -101.00851f}}) {
    MultiConfig c = one_blind(k.players, 10);
    c.tree.stack = 10000;
    c.tree.max_raises = 1;
    auto s = make(c);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->action_values.step(), k.step);
    EXPECT_FLOAT_EQ(s->action_values.low(), k.low);
    // A seat can win at most the stacks of all the others, 200 big blinds for three players and
    // 500 for six; the top code must lie above that.
    EXPECT_GT(s->action_values.low() + 65535 * s->action_values.step(), 100.0f * (k.players - 1));
  }
}

// Walk nodes against the game: payoffs, pot and rake of every terminal.
TEST(MultiLayout, TerminalsCarryTheirRake) {
  struct Case {
    float percent, cap;
  };
  // A cap of 0 means no cap, 0.1 cuts the rake in these pots, and 1000 is far too high to matter.
  for (const Case& k : {Case{0, 0}, Case{5, 0}, Case{5, 0.1f}, Case{5, 1000.0f}}) {
    MultiConfig c = short_stack(3);
    c.rake = {k.percent, k.cap};
    auto s = make(c);
    ASSERT_TRUE(s);
    const auto& nodes = s->game.nodes;
    std::vector<std::uint8_t> postflop(nodes.size(), 0);
    // Marks the nodes reached through the end of a street. A single pass carries the mark down
    // only when parents stand before their children in the node list.
    for (std::size_t i = 0; i < nodes.size(); ++i)
      for (std::uint32_t ch : nodes[i].children)
        postflop[ch] = postflop[i] || nodes[i].kind == GameKind::kStreetEnd;
    int raked_folds = 0, free_folds = 0, showdowns = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const multiway::GameNode& g = nodes[i];
      const WalkNode& w = s->walk_nodes[i];
      double pot = 0;
      for (int p = 0; p < kSeats; ++p) pot += g.commit[p] / 100.0;
      double rake = pot * k.percent / 100.0;
      if (k.cap > 0) rake = std::min<double>(rake, k.cap);
      if (g.kind == GameKind::kFold) {
        // A pot that ends by folds before the flop pays no rake. After the flop a pot of 4 big
        // blinds at 5 % without a cap pays 0.2, and the winner nets 3.8 less what he put in.
        const double paid = postflop[i] ? rake : 0.0;
        (postflop[i] ? raked_folds : free_folds) += 1;
        for (int p = 0; p < 3; ++p) {
          const double own = g.commit[p] / 100.0;
          EXPECT_NEAR(w.payoff[p], p == g.player ? pot - paid - own : -own, 1e-5) << i;
        }
      } else if (g.kind == GameKind::kShowdown) {
        EXPECT_NEAR(w.pot, pot - rake, 1e-5) << i;
        // At a fold the game's player is the winner; at a showdown the same field holds what the
        // walk node keeps as its seats.
        EXPECT_EQ(w.seats, g.player);
        ++showdowns;
        // At a showdown the payoff field holds what each seat put in, not a result. The result
        // depends on the strengths and comes out during the walk, from the pot already reduced by
        // the rake.
        for (int p = 0; p < 3; ++p) EXPECT_NEAR(w.payoff[p], g.commit[p] / 100.0, 1e-6);
      }
    }
    // Proves that the tree has all three kinds of ending, so that none of the branches above
    // passed by never running.
    EXPECT_GT(raked_folds, 0);
    EXPECT_GT(free_folds, 0);
    EXPECT_GT(showdowns, 0);
  }
}

TEST(MultiLayout, ChildrenSkipStreetEnds) {
  auto s = make(short_stack(3));
  ASSERT_TRUE(s);
  const auto& nodes = s->game.nodes;
  bool saw_end = false;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const WalkNode& w = s->walk_nodes[i];
    ASSERT_EQ(w.child_count, nodes[i].children.size());
    for (std::size_t a = 0; a < w.child_count; ++a) {
      std::uint32_t expect = nodes[i].children[a];
      // Ends of streets may follow one another directly, so the search goes on until another kind
      // of node appears. Such an end has one child that matters, number 0.
      while (nodes[expect].kind == GameKind::kStreetEnd) {
        expect = nodes[expect].children[0];
        saw_end = true;
      }
      // All children lie in one flat list; a node owns child_count places from first_child on.
      EXPECT_EQ(s->child_list[w.first_child + a], expect);
    }
  }
  EXPECT_TRUE(saw_end);
}

TEST(MultiQueries, FreshSolverIsUniformWithoutValues) {
  for (Precision p : {Precision::full, Precision::compact}) {
    MultiConfig c = short_stack(3);
    c.precision = p;
    auto s = make(c);
    ASSERT_TRUE(s);
    for (std::uint64_t n : s->preflop_decisions) {
      const auto node = static_cast<std::uint32_t>(n);
      // With no regrets and no sums both strategies fall back to 1/k for k actions.
      const float k = s->walk_nodes[n].child_count;
      for (const std::vector<float>& strategy : {s->preflop_strategy(node), s->preflop_current(node)}) {
        ASSERT_EQ(strategy.size(), static_cast<std::size_t>(k) * kC);
        for (float x : strategy) ASSERT_FLOAT_EQ(x, 1.0f / k);
      }
      // NaN marks a class that was never visited, so that it cannot be mistaken for a value of 0.
      for (float x : s->preflop_values(node)) ASSERT_TRUE(std::isnan(x));
      for (float x : s->preflop_action_values(node)) ASSERT_TRUE(std::isnan(x));
    }
  }
}

// The current strategy clamps negative regrets; the average divides the sums as stored.
TEST(MultiQueries, StrategiesFromCells) {
  auto s = make(one_blind(3, 10));
  ASSERT_TRUE(s);
  const std::uint32_t sb = decision_of(*s, 1);
  const WalkNode& w = s->walk_nodes[sb];
  std::uint64_t state = 1;
  struct Case {
    std::uint64_t cls;
    float r0, r1;      // regrets of fold, call
    float s0, s1;      // sums
    float cur0, avg0;  // expected fold shares
  };
  // Class 5 clamps -3 to 0, so the call takes everything, and its sums give 2/8 = 0.25. Class 6
  // has no positive regret and no sums, so both strategies are uniform. Class 7 gives 3/4 from the
  // regrets and 1/1 from the sums.
  const Case cases[] = {
      {5, -3, 1, 2, 6, 0, 0.25f},
      {6, -1, -2, 0, 0, 0.5f, 0.5f},
      {7, 3, 1, 1, 0, 0.75f, 1.0f},
  };
  for (const Case& k : cases) {
    // These small whole numbers need no more than the upper 16 bits of a float, so half cells hold
    // them exactly whatever the random state.
    s->regrets.set(w.start + k.cls * w.stride, k.r0, state);
    s->regrets.set(w.start + k.cls * w.stride + 1, k.r1, state);
    s->sums.set(w.start + k.cls * w.stride, k.s0, state);
    s->sums.set(w.start + k.cls * w.stride + 1, k.s1, state);
  }
  const auto current = s->preflop_current(sb);
  const auto average = s->preflop_strategy(sb);
  for (const Case& k : cases) {
    EXPECT_FLOAT_EQ(current[k.cls], k.cur0) << k.cls;
    // A query result holds the fold shares of all classes first and the call shares after them, so
    // the call of a class sits kC places on. The tables themselves keep the actions of a class
    // together.
    EXPECT_FLOAT_EQ(current[kC + k.cls], 1 - k.cur0) << k.cls;
    EXPECT_FLOAT_EQ(average[k.cls], k.avg0) << k.cls;
  }
}

// The small blind's decision expanded at a uniform strategy: fold -0.1, call
// a showdown for 2 bb in which the strengths decide.
TEST(MultiWalk, ShowdownSharesAndOutsiders) {
  struct Case {
    std::uint32_t sb, bb;
    float expected;
  };
  // At a tie each gets 1 of the 2 big blinds back and nets 0, so the value is -0.05. The higher
  // strength wins 1: -0.05 + 0.5 = 0.45 for the small blind, and -0.55 when it loses.
  for (const Case& k : {Case{7, 7, 0.5f * -0.1f + 0.5f * 0.0f}, Case{9, 7, 0.5f * -0.1f + 0.5f * 1.0f},
                        Case{7, 9, 0.5f * -0.1f + 0.5f * -1.0f}}) {
    // A fresh solver for each case: a walk changes regrets, and the expected values need the
    // uniform strategy and a mean made of one visit.
    auto s = make(one_blind(3, 10));
    ASSERT_TRUE(s);
    Deal d;
    d.seats[1].strength = k.sb;
    d.seats[2].strength = k.bb;
    std::uint64_t state = 3;
    EXPECT_FLOAT_EQ(s->walk(1, d, state), k.expected) << k.sb << " " << k.bb;
    // Seat 0 only folds and has put in nothing.
    EXPECT_FLOAT_EQ(s->walk(0, d, state), 0.0f);
    const std::uint32_t sb = decision_of(*s, 1);
    // The deal sets strengths only, so the walk writes to class 0, and after one visit the mean is
    // the value itself.
    EXPECT_FLOAT_EQ(s->preflop_values(sb)[0], k.expected);
    EXPECT_FLOAT_EQ(s->preflop_values(decision_of(*s, 0))[0], 0.0f);
  }
}

// With one deal per seat every seat traverses once on every board.
TEST(MultiWalk, EverySeatTraversesOncePerBoard) {
  for (int players : {3, 5}) {
    MultiConfig c = one_blind(players, 10);
    c.boards = 7;
    c.deals = 1;
    c.precision = Precision::full;
    auto s = make(c);
    ASSERT_TRUE(s);
    s->iterate();
    // The count is boards x deals, 7 x 1, and does not grow with the number of seats that
    // traverse.
    EXPECT_EQ(s->deals, 7u);
    // Every seat before the big blind reaches its decision on each of its
    // walks; the big blind only when the small blind called.
    for (int seat = 0; seat < players; ++seat) {
      const std::uint32_t n = decision_of(*s, seat);
      double weight = 0;
      const std::uint64_t base = static_cast<std::uint64_t>(s->walk_nodes[n].preflop_index) * kC;
      // Each visit of a decision adds weight 1 to the class dealt, so the sum over all classes is
      // the number of visits.
      for (std::uint64_t cls = 0; cls < kC; ++cls) weight += s->node_values.weight(base + cls);
      if (seat < players - 1) {
        EXPECT_EQ(weight, 7.0) << players << " seat " << seat;
      } else {
        EXPECT_LE(weight, 7.0);
      }
    }
  }
}

TEST(MultiWalk, ChainedRedealAvoidsBoardAndOtherSeats) {
  auto s = make(one_blind(6, 10));
  ASSERT_TRUE(s);
  std::uint64_t state = 11;
  const BoardData board = BoardData::build({0, 5, 10, 20, 30}, s->config.postflop.grain, nullptr);
  Deal d;
  s->deal(board, d, state);
  int reused = 0;
  for (int i = 0; i < 3000; ++i) {
    // Starts from the board, so one check finds a card that is on the board as well as one held by
    // an earlier seat.
    CardSet seen = board.mask;
    for (int p = 0; p < 6; ++p) {
      ASSERT_EQ(std::popcount(d.seats[p].cards), 4);
      ASSERT_EQ(seen & d.seats[p].cards, 0u) << "seat " << p << " overlaps";
      seen |= d.seats[p].cards;
    }
    // The seats take turns, so each redeal has to respect hands that were themselves redealt
    // before. The whole deal is checked again at the next pass.
    const int m = i % 6;
    const CardSet before = d.seats[m].cards;
    s->redeal(board, d, m, state);
    if (d.seats[m].cards & before) ++reused;
    // Rebuilds the hand from its bits in ascending order and looks up its class, which must be the
    // preflop row. A redeal that changed the cards but kept the old row would fail here.
    ASSERT_EQ(d.seats[m].rows[0], s->classes->class_of[hand_index([&] {
                Hand4 h{};
                int j = 0;
                for (Card x = 0; x < 52; ++x)
                  if (d.seats[m].cards & card_bit(x)) h[j++] = x;
                return h;
              }())]);
  }
  // 47 - 20 live cards plus its own four: a share of new hands keeps one of them.
  EXPECT_GT(reused, 300);
}

// A game without postflop decisions deals without buckets: the same hands,
// classes and strengths as a game with them, from the same random draws.
TEST(MultiWalk, PreflopOnlyDealsMatchBucketedDeals) {
  auto bare = make(one_blind(3, 10));
  auto full = make(short_stack(3));
  ASSERT_TRUE(bare && full);
  std::uint64_t board_state = 5;
  for (int b = 0; b < 20; ++b) {
    const std::uint64_t packed = SampledSolver::deal_board(board_state);
    std::array<Card, 5> cards{};
    // The board arrives as five cards of one byte each, the first in the lowest byte.
    for (int i = 0; i < 5; ++i) cards[i] = static_cast<Card>(packed >> (8 * i));
    const BoardData data = BoardData::build(cards, full->config.postflop.grain, nullptr);
    std::uint64_t s1 = 100 + b, s2 = 100 + b;
    Deal d1, d2;
    bare->deal(data, d1, s1);
    full->deal(data, d2, s2);
    // Equal states afterwards show that both took the same number of draws. Otherwise a game with
    // buckets and one without would drift apart after the first deal.
    EXPECT_EQ(s1, s2);
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(d1.seats[p].cards, d2.seats[p].cards);
      EXPECT_EQ(d1.seats[p].rows[0], d2.seats[p].rows[0]);
      EXPECT_EQ(d1.seats[p].strength, d2.seats[p].strength);
    }
  }
}

TEST(MultiIteration, DealsZeroGivesNanValues) {
  MultiConfig c = one_blind(3, 10);
  c.boards = 2;
  c.deals = 0;
  auto s = make(c);
  ASSERT_TRUE(s);
  s->iterate();
  // The value of a seat is a mean over deals, and a mean of none is NaN. The iteration itself
  // still counts.
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(std::isnan(s->value[p]));
  EXPECT_EQ(s->deals, 0u);
  EXPECT_EQ(s->iteration, 1u);
}

TEST(MultiIteration, MarksAndSettlingSchedule) {
  for (int players : {3, 4}) {
    MultiConfig c = one_blind(players, 10);
    c.boards = 2;
    c.deals = 2;
    auto s = make(c);
    ASSERT_TRUE(s);
    // Before any walk every class is uniform: shares of 1/k.
    const Mark first = s->take_mark();
    // Below four players a mark keeps all classes, from four on one in sixteen: 16,432 / 16 =
    // 1027.
    const std::uint64_t n = players < 4 ? kC : 1027;
    EXPECT_EQ(s->sampled_classes(), n);
    ASSERT_EQ(first.rows.size(), s->preflop_decisions.size());
    for (std::size_t d = 0; d < first.rows.size(); ++d) {
      const std::size_t k = s->walk_nodes[s->preflop_decisions[d]].child_count;
      ASSERT_EQ(first.rows[d].size(), k * n);
      // Shares are stored as 16-bit fractions of 65535. A half is 32767.5 and rounds to 32768, so
      // two halves add up to 65536, one more than a whole.
      for (std::uint16_t x : first.rows[d]) ASSERT_EQ(x, k == 1 ? 65535 : 32768);
    }
    std::vector<std::uint32_t> taken;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> settled;
    for (int i = 0; i < 27; ++i) {
      // Keeps the measurement from before the iteration, so that a new one can be recognised by
      // the difference.
      const auto settling = s->settling;
      s->iterate();
      EXPECT_LE(s->marks.size(), 3u);
      if (!s->marks.empty() && s->marks.back().iteration == s->iteration) taken.push_back(s->iteration);
      if (s->settling != settling) settled.emplace_back(s->settling->iteration, s->settling->since);
    }
    // The gaps widen: each mark follows at 1.2 times the one before, rounded up. 6 x 1.2 = 7.2
    // gives 8, 22 x 1.2 = 26.4 gives 27, and the next would be 33.
    EXPECT_EQ(taken, (std::vector<std::uint32_t>{5, 6, 8, 10, 12, 15, 18, 22, 27})) << players;
    ASSERT_GE(settled.size(), 2u);
    // The first comparison needs three marks and sets the newest against the oldest kept: 8
    // against 5, then 10 against 6 once the mark of 5 has been dropped.
    EXPECT_EQ(settled[0], (std::pair<std::uint32_t, std::uint32_t>{8, 5}));
    EXPECT_EQ(settled[1], (std::pair<std::uint32_t, std::uint32_t>{10, 6}));
    EXPECT_EQ(s->next_mark, 33u);
  }
}

// From four players on the marks keep every sixteenth class: sampled class j is class 16 j.
TEST(MultiIteration, MarksSampleClasses) {
  for (int players : {3, 4}) {
    auto s = make(one_blind(players, 10));
    ASSERT_TRUE(s);
    const std::uint32_t sb = decision_of(*s, players - 2);
    const WalkNode& w = s->walk_nodes[sb];
    std::uint64_t state = 1;
    // Class 15 folds a quarter and class 16 three quarters. Their shares differ so that a mark
    // taken from the wrong class shows at once.
    for (std::uint64_t cls : {15u, 16u}) {
      s->sums.set(w.start + cls * w.stride, cls == 16 ? 3.0f : 1.0f, state);
      s->sums.set(w.start + cls * w.stride + 1, cls == 16 ? 1.0f : 3.0f, state);
    }
    const Mark mark = s->take_mark();
    const std::vector<std::uint16_t>& row = mark.rows[static_cast<std::size_t>(w.preflop_index)];
    const std::uint64_t n = s->sampled_classes();
    if (players < 4) {
      EXPECT_EQ(row[15], 16384u);  // round(0.25 x 65535)
      // The calls of the sampled classes start n places on, n being the number sampled and not kC.
      // 0.75 x 65535 = 49151.25 is rounded to 49151.
      EXPECT_EQ(row[n + 15], 49151u);
      EXPECT_EQ(row[16], 49151u);
    } else {
      EXPECT_EQ(row[0], 32768u);  // class 0, untouched
      EXPECT_EQ(row[1], 49151u);  // class 16
      EXPECT_EQ(row[n + 1], 16384u);
      // Class 15 was written too but is not sampled, so all the other places must still read one
      // half.
      for (std::uint64_t j = 2; j < n; ++j) ASSERT_EQ(row[j], 32768u) << j;
    }
  }
}

TEST(MultiIteration, SettlingWeighsClassesByReach) {
  auto s = make(one_blind(3, 10));
  ASSERT_TRUE(s);
  const std::uint64_t n = kC;
  Mark older = s->take_mark(), newer = older;
  const std::size_t sb = static_cast<std::size_t>(s->walk_nodes[decision_of(*s, 1)].preflop_index);
  // The small blind's class 0 moves from half folding to always folding.
  newer.rows[sb][0] = 65535;
  // Both shares have to move to keep the row whole. The change is half the sum of the differences,
  // 0.5 x (32767 + 32768) / 65535 = 0.5.
  newer.rows[sb][n] = 0;
  const double size0 = s->classes->class_size[0];
  double all = 0;
  for (std::uint32_t x : s->classes->class_size) all += x;
  // Three decisions reached with reach 1: total weight 3 x all hands; the
  // moved class weighs size0 with change 0.5.
  EXPECT_NEAR(s->settling_change(newer, older), size0 * (0.5 * (32767.0 + 32768.0) / 65535.0) / (3 * all), 1e-12);
  // Equal marks must give exactly 0, with no rounding left over.
  EXPECT_EQ(s->settling_change(older, older), 0.0);
}

// One thread and one seed: the same tables bit for bit.
TEST(MultiIteration, SingleThreadFullIsReproducible) {
  MultiConfig c = short_stack(3);
  c.precision = Precision::full;
  c.boards = 4;
  c.deals = 20;
  c.seed = 5;
  auto a = make(c);
  auto b = make(c);
  ASSERT_TRUE(a && b);
  // An arena with one slot runs the work on this thread alone. With more threads the order of the
  // updates varies and some can be lost, so the bits would differ from run to run.
  tbb::task_arena(1).execute([&] {
    for (int i = 0; i < 3; ++i) {
      a->iterate();
      b->iterate();
    }
  });
  const auto& ra = a->regrets.full_cells();
  const auto& rb = b->regrets.full_cells();
  // Compares the bytes, so a difference in the last bit or in the sign of a zero fails as well.
  EXPECT_EQ(std::memcmp(ra.data(), rb.data(), ra.size() * 4), 0);
  EXPECT_EQ(std::memcmp(a->sums.full_cells().data(), b->sums.full_cells().data(), a->sums.size() * 4), 0);
  EXPECT_EQ(std::memcmp(a->node_values.raw().data(), b->node_values.raw().data(), a->node_values.size() * 8), 0);
  EXPECT_EQ(a->value, b->value);
  // Something was learned after the flop as well.
  std::uint64_t nonzero = 0;
  // Regrets from the size of the sums onwards belong to streets after the flop.
  for (std::uint64_t i = a->sums.size(); i < a->regrets.size(); ++i) nonzero += ra.load(i) != 0;
  EXPECT_GT(nonzero, 0u);
}

TEST(MultiIteration, EveryPrecisionLearnsThePushFoldGame) {
  for (Precision p : {Precision::full, Precision::half_regrets, Precision::half, Precision::compact}) {
    MultiConfig c = one_blind(3, 10);
    c.precision = p;
    c.boards = 16;
    c.deals = 4000;
    auto s = make(c);
    ASSERT_TRUE(s);
    for (int i = 0; i < 4; ++i) s->iterate();
    // The small blind moves towards calling most hands (78 % at the equilibrium).
    const std::uint32_t sb = decision_of(*s, 1);
    const auto current = s->preflop_current(sb);
    const auto values = s->preflop_action_values(sb);
    double calls = 0;
    // Classes hold different numbers of hands, so the call share is weighted by class size and
    // divided by all 270,725 four-card hands. Offset kC picks the call, action 1.
    for (std::uint64_t cls = 0; cls < kC; ++cls) calls += s->classes->class_size[cls] * double{current[kC + cls]};
    calls /= 270725.0;
    EXPECT_GT(calls, 0.57) << static_cast<int>(p);  // 0.5 before any walk
    EXPECT_LT(calls, 0.9) << static_cast<int>(p);
    // Fold is worth exactly -0.1 wherever the class was reached.
    int reached = 0;
    for (std::uint64_t cls = 0; cls < kC; ++cls) {
      // NaN means that no walk visited the class, so there is no value to test. The count below
      // makes sure that enough classes are left.
      if (std::isnan(values[cls])) continue;
      ++reached;
      // Action values pass through the 16-bit coding, so a constant -0.1 may come back up to one
      // step away.
      ASSERT_NEAR(values[cls], -0.1f, s->action_values.step()) << cls;
    }
    EXPECT_GT(reached, 1000);
    // Seat 0 only folds: worth nothing.
    for (float v : s->preflop_values(decision_of(*s, 0)))
      if (!std::isnan(v)) {
        ASSERT_EQ(v, 0.0f);
      }
    EXPECT_EQ(s->value[0], 0.0);
  }
}

// What one seat wins the others lose: without rake the seat values sum to 0
// within the sampling noise (measured over iterations); rake takes from it.
TEST(MultiIteration, SeatValuesSumToMinusTheRake) {
  for (float percent : {0.0f, 10.0f}) {
    MultiConfig c = short_stack(3);
    c.precision = Precision::full;
    c.rake.percent = percent;
    c.boards = 8;
    c.deals = 100;
    auto s = make(c);
    ASSERT_TRUE(s);
    std::vector<double> sums;
    for (int i = 0; i < 12; ++i) {
      s->iterate();
      // The total of each iteration is one sample. The spread of twelve of them gives the noise,
      // so no tolerance has to be fixed beforehand.
      sums.push_back(s->value[0] + s->value[1] + s->value[2]);
      for (int p = 3; p < kSeats; ++p) ASSERT_EQ(s->value[p], 0.0);
    }
    double mean = 0, var = 0;
    for (double x : sums) mean += x / static_cast<double>(sums.size());
    for (double x : sums) var += (x - mean) * (x - mean) / static_cast<double>(sums.size() - 1);
    const double se = std::sqrt(var / static_cast<double>(sums.size()));
    if (percent == 0) {
      // Four standard errors either way: without rake the mean must stay within them, while a rake
      // of 10 % must push it clearly below them.
      EXPECT_LE(std::fabs(mean), 4 * se) << mean;
    } else {
      EXPECT_LT(mean, -4 * se) << mean;
    }
  }
}

// A compact iteration after which a code sits at 112 or more rescales once.
TEST(MultiIteration, CompactRescalesAfterOverflow) {
  MultiConfig c = short_stack(3);
  c.precision = Precision::compact;
  c.boards = 2;
  c.deals = 2;
  auto s = make(c);
  ASSERT_TRUE(s);
  Compact& compact = *s->regrets.compact_part();
  const std::int32_t power = compact.power();
  s->iterate();
  ASSERT_FALSE(compact.overflow());
  ASSERT_EQ(compact.power(), power);
  // An entry near the top of the code range.
  const std::uint64_t entry = s->regrets.size() - 1;
  std::uint64_t state = 1;
  // 100 units lie between code 116 (96) and code 117 (104). Whichever way it rounds, the code is
  // over 112 and the flag goes up.
  const float big = 100 * compact.scale();
  s->regrets.set(entry, big, state);
  ASSERT_TRUE(compact.overflow());
  const float before = s->regrets.get(entry);
  s->iterate();
  // Raising the flag does not rescale by itself; the next iteration does it, and by one power
  // only.
  EXPECT_EQ(compact.power(), power + 1);
  EXPECT_FALSE(compact.overflow());
  // The entry may also have gained regret during the iteration. The allowance of 10 units is
  // measured in the new scale, twice the old one.
  EXPECT_NEAR(s->regrets.get(entry), before, 10 * compact.scale());
  // At around 50 units the entry is now below 64, so a further iteration has no reason to rescale
  // again.
  s->iterate();
  EXPECT_EQ(compact.power(), power + 1);
}

TEST(MultiIteration, TwoPlayersAndCompactAreAccepted) {
  MultiConfig c = one_blind(2, 10);
  c.precision = Precision::compact;
  c.boards = 2;
  c.deals = 10;
  auto s = make(c);
  ASSERT_TRUE(s);
  s->iterate();
  // Two boards with ten deals each.
  EXPECT_EQ(s->deals, 20u);
  EXPECT_EQ(s->preflop_decisions.size(), 2u);
}

}  // namespace
}  // namespace plo::preflop::multi
