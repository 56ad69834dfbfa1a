#pragma once
// The heads-up postflop game: the spot, its betting tree, the indexes the
// walk needs, the showdown tables of every complete board and one decision
// store per decision node.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/cards.h"
#include "core/hand_index.h"
#include "core/range.h"
#include "core/result.h"
#include "core/solver/abstraction.h"
#include "core/solver/progress.h"
#include "core/solver/reports/runouts.h"
#include "core/solver/reports/settling.h"
#include "core/solver/reports/summary.h"
#include "core/solver/reports/view.h"
#include "core/solver/showdown/buckets.h"
#include "core/solver/showdown/showdown.h"
#include "core/solver/steering/profile.h"
#include "core/solver/store.h"
#include "core/spot_config.h"
#include "core/suit_swap.h"
#include "core/tree.h"

namespace plo {

namespace monker {
struct Save;
}

// Records of the turn and river batches (lanes.h, batch.h).
struct Batch;
struct BatchCursor;
struct TurnPlan;

inline constexpr std::uint32_t kNoRunout = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint64_t kFirstSeed = 0x5EED0FF10Bull;
inline constexpr std::size_t kBlockLocks = 256;
// Steering a node that has no decision store.
inline constexpr const char* kNotDecision = "Only a decision can be locked.";

// A spot's size before it is built: what `Game::estimate` answers.
struct SpotEstimate {
  std::array<std::uint64_t, 2> hands{};
  std::uint64_t nodes = 0;
  std::uint64_t decisions = 0;
  std::uint64_t memory_bytes = 0;  // the estimate a built game reports as its memory
  // The estimate with the walks' working memory on the pool's threads: what a
  // create checks against the budget and the machine (`complete_memory_bytes`).
  std::uint64_t complete_bytes = 0;
  std::uint64_t budget_bytes = 0;  // the spot's own budget ("maxMemoryMb")
};

// What travels down a walk from node to node: one per dealt situation.
struct RiverSlots;

struct WalkContext {
  std::uint64_t other_levels = 0;  // abstracted games: classes at texture levels 2 and 3
  CardSet dead = 0;                // the board and every card dealt so far
  const ShowdownTable* table = nullptr;  // once the board has five cards
  const void* buckets = nullptr;         // abstracted games after the flop
  const void* turn_deal = nullptr;       // abstracted games once the turn is dealt
  std::uint32_t canonical = 0;  // block of every store below (after suit-swap folding)
  std::uint32_t raw = 0;        // the runout as dealt, numbered by live numbers
  std::uint8_t swap = 0;        // k > 0: the first dealt card was folded by swap k - 1
  std::uint8_t board_len = 0;
  std::uint8_t parallel = 0;    // 1 only at the root of an iteration or a quality walk
  RiverSlots* river_slots = nullptr;  // a measure's walks below a dealt turn
};

// Pass modes of the tree walk.
enum class WalkMode : std::uint32_t { update = 0, average = 1, best_response = 2, statistics = 3 };

struct WalkParams {
  WalkMode mode = WalkMode::update;
  float alpha = 0, beta = 0, gamma = 0;  // discounts of mode 0
};

// Running statistics of one node of an abstracted flop: per player values
// and reaches, and per (action, hand of the acting player) action values.
struct Sums {
  std::array<std::vector<float>, 2> value;
  std::array<std::vector<float>, 2> reach;
  std::vector<float> action;  // empty at a chance node

  static Sums make(std::size_t hands0, std::size_t hands1, std::size_t action_len);
  void clear();
};

// `all` gathers every update walk; `fifteenth` the statistics walks minus the
// update walks of every 15th iteration.
struct Stats {
  Sums all;
  Sums fifteenth;
};

// One dealt turn of an abstracted game, with the river data of each river
// card built on first use. Shared by the walks of one iteration.
struct TurnDeal {
  std::array<OnceCell<RiverData>, kCardCount> rivers;
  std::optional<Card> river;  // the sampled river; none when every river is walked
  Card turn = 0;

  TurnDeal(Card turn_card, std::optional<Card> sampled_river) : river(sampled_river), turn(turn_card) {}
};

// A flop chance node of an abstracted game as one walk of a quality measure
// reaches it: the opponent reach it brings, then the values its turns give.
struct FlopChance {
  std::uint32_t node = 0;
  int player = 0;
  WalkMode mode = WalkMode::average;
  CardSet dead = 0;
  std::uint8_t board_len = 0;
  std::vector<float> reach;
  std::vector<float> values;
};

// The flop chance nodes of one quality measure. A first round of walks only
// gathers them (`evaluated` false, zeros for values); the turns are then
// walked once per turn card for all of them together, so each turn's and
// river's data is built once per measure instead of once per chance node
// and walk; the second round reads the values back.
struct FlopChances {
  bool evaluated = false;
  std::vector<FlopChance> chances;
  std::vector<std::uint32_t> slot;  // by (node x 2 + player) x 2 + best response: chance + 1, 0 = none
};

// Quality of the average strategies, in chips per unit of pair weight.
struct Quality;

// The river values of a measure step's walks below a dealt turn, each slot
// both modes' values of one river. The walks run side by side, a thread
// each, and share the slots out by how many walks are left (`river_ring`):
// each walk runs two rivers at a time while the walks fill the pool, and
// more as they end, so the threads stay busy while the pool holds at most
// `river_slot_capacity` slots (21 at 8 threads), where a ring of a slot a
// thread on every walk held the square of the thread count.
struct RiverSlots {
  std::size_t len = 0;             // floats a mode's values take in a slot
  std::unique_ptr<float[]> store;  // slot i: its average's values, then its best response's
  std::mutex mutex;
  std::vector<std::uint32_t> free;  // capacity for every slot: returning one never allocates
  std::atomic<std::uint32_t> walks_left{0};

  RiverSlots(std::size_t slots, std::size_t slot_len);
};

// The slots a walk's ring takes when `walks_left` walks are left and
// `threads` run them: twice its share of the threads, at most all of them.
// Twice, since a ring is taken as a walk reaches a river chance node and
// kept to its end, so the threads that walks ending meanwhile free find
// rivers to take (one share made the measure about 5 % slower than rings
// of every thread, twice the same time).
std::size_t river_ring(std::size_t threads, std::size_t walks_left, std::size_t rivers);
// The most slots the walks' rings can hold at once: rings are held by
// walks still left, and each was taken when at least as many were left.
std::size_t river_slot_capacity(std::size_t threads, std::size_t rivers);

// A quality measure of an abstracted flop taken in steps, so that it can
// report how far it got and be given up between steps: the gathered flop
// chance nodes, then one turn card after another (its river data built once,
// every chance node walked under it). The steps change no solver state; the
// measure holds for the game as long as nothing changes it meanwhile.
struct MeasureSteps {
  FlopChances chances;
  std::vector<Card> live;                     // the turn cards, ascending
  bool buckets_ready = false;                 // every turn's buckets are built
  std::size_t turn = 0;                       // turns walked so far
  // The turn being walked has begun: `walked` and `turn_values` are its.
  // Its deal is the view's cached deal, held only during a step, so that a
  // view between steps and the measure keep one turn's river data between
  // them, not two.
  bool turn_begun = false;
  std::vector<std::uint8_t> walked;           // per chance node, under that turn
  std::vector<std::vector<float>> turn_values;  // per chance node, that turn's values
  // Per chance node: its best response's twin (an average chance node of the
  // same node and player that brings the same reach, walked with it) or the
  // twin it is walked with, or kNoTwin.
  std::vector<std::uint32_t> twin;
  static constexpr std::uint32_t kNoTwin = 0xFFFFFFFFu;
};

struct Quality {
  std::array<double, 2> ev{};
  std::array<double, 2> best_response{};
  double exploitability = 0;
};

struct Game {
  Tree tree;
  std::vector<Card> board;
  std::array<Range, 2> ranges;
  std::array<HandIndex, 2> hand_index;
  std::array<std::vector<std::uint32_t>, 2> same_hand;
  std::array<CardHolders, 2> holders;
  std::vector<ShowdownTable> tables;       // by runout number; exact games
  std::vector<std::uint32_t> runout_index;  // live numbers of the dealt cards -> runout number
  std::vector<std::optional<Store>> stores;  // present exactly at decision nodes
  std::unique_ptr<std::array<std::mutex, kBlockLocks>> block_locks;
  std::vector<SuitSwap> swaps;
  GameShape shape;
  LiveIndex live_index{};
  std::uint64_t live_count = 0;
  std::uint64_t triple_count = 0;
  double rake = 0;
  double rake_cap = 0;  // infinite without a cap
  double pair_weight = 0;
  std::uint64_t memory_bytes = 0;
  // memory_bytes plus what the walks hold besides (`working_memory`) at the
  // thread count the game was built on: what the budget is checked against,
  // a bound on the process's peak while the game iterates.
  std::uint64_t complete_memory_bytes = 0;
  std::uint64_t rng = kFirstSeed;
  std::array<double, 8> sample_sums{};
  std::uint32_t iteration = 0;
  std::uint32_t next_mark = 10;
  bool resumable = true;

  // ---- Abstracted flop games (sampled.cpp, reports/settling.cpp) ----
  std::optional<Abstraction> abstraction;
  std::vector<std::unique_ptr<Stats>> stats;  // by node: flop decisions and chance nodes
  std::vector<std::unique_ptr<TurnDeal>> deals;  // the current sampled iteration's deals
  std::vector<Card> deck;
  std::uint64_t deck_pos = 0;
  std::vector<SettlingMark> marks;
  SettlingState settling;
  // Set only while `quality` runs on an abstracted game.
  FlopChances* flop_chances = nullptr;

  BucketSource bucket_source() const;
  // The contexts below a dealt turn and a dealt river of an abstracted game.
  WalkContext deal_turn(CardSet dead, const TurnDeal& deal) const;
  WalkContext deal_river(CardSet dead, const TurnDeal& deal, Card river) const;
  // A chance node of an abstracted game: sampled, evaluation or river deals.
  void walk_deal(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
                 std::span<float> out, const WalkParams& params);
  void iterate_sampled();
  // A flop chance node under `flop_chances`: gathers it, or reads its values.
  void flop_chance(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
                   std::span<float> out, WalkMode mode);
  // The measure of an abstracted flop, in steps. `begin_measure` gathers
  // the flop chance nodes of the four walks; `measure_step` then walks the
  // turn cards under all of them together until `deadline` (at least one
  // piece of work a call: one turn's buckets, one river's data or one chance
  // node, or an average and best response twin pair, under one turn) and answers whether every turn is walked: turns in
  // card order, each turn's river data built once on the pool and freed
  // before the next, the chance nodes and rivers of a turn as pool tasks, the
  // values added in card order as the chance-node walk adds them, however the
  // steps fall. `finish_measure` reads them back in the four walks.
  std::unique_ptr<MeasureSteps> begin_measure();
  bool measure_step(MeasureSteps& m, std::chrono::steady_clock::time_point deadline);
  Quality finish_measure(MeasureSteps& m);
  // Draws the (turn, river) pairs of the next sampled iteration from the
  // game's generator and deck.
  std::vector<std::pair<Card, Card>> draw_deals();
  // Adds a node's values and reaches to its statistics (abstracted flop nodes).
  void record(std::uint32_t node, int player, std::span<const float> opp_reach, std::span<const float> values,
              std::span<const std::span<const float>> children, WalkMode mode);
  // Chain-combined regrets of the context's blocks, and updates of them, for
  // bucketed stores, under the striped block locks.
  std::vector<float> block_regrets(std::uint32_t node, const Store& store, const WalkContext& context) const;
  void block_update(std::uint32_t node, Store& store, const WalkContext& context, const double* deltas,
                    const float* additions);
  std::vector<float> block_average(std::uint32_t node, const Store& store, const WalkContext& context) const;
  std::mutex& block_lock(std::uint32_t node, const Store& store, std::uint64_t block) const;

  // Settling marks of abstracted games.
  void mark();
  void restart_marks(std::uint32_t extra);
  void street_visit(std::uint32_t node, const WalkContext& context, std::array<std::vector<float>, 2> reach,
                    float weight, std::vector<LineRecord>& records) const;
  void street_skip(std::uint32_t node, std::vector<LineRecord>& records) const;
  // ---- end of the abstracted games ----

  // Checks the spot in a fixed order and builds the game, or refuses with one
  // sentence and builds nothing. `memory_limit_bytes` is what the machine can
  // give (0 = unknown): a spot larger than it is refused like one over its
  // budget, rather than left for the kernel to kill. `limit_note` ends the
  // refusal when that figure, not the budget, refused: the caller's word on
  // what holds the rest of the machine's room. Builds the showdown tables on
  // the caller's oneTBB arena.
  static Result<std::unique_ptr<Game>> create(const SpotConfig& config, std::uint64_t memory_limit_bytes = 0,
                                               std::string_view limit_note = {});
  // The same checks, in the same order, up to the memory estimate, with
  // nothing of the solve allocated. A spot larger than its budget is not
  // refused here: its size is the answer. (Two ranges that cannot be dealt
  // together are only found by a build.)
  static Result<SpotEstimate> estimate(const SpotConfig& config);

  std::uint8_t start_street() const { return tree.street; }
  bool abstracted() const { return shape.abstracted; }
  std::size_t decision_count() const;
  // Cards the first deal can bring (0 for a river spot), and how many of them
  // are solved through a suit twin.
  std::uint64_t first_deal_cards() const;
  std::uint64_t twin_cards() const;

  WalkContext root_context() const;
  // The context of a chance node's child after `card` is dealt (exact games).
  WalkContext deal(const WalkContext& context, Card card) const;

  // One discounted iteration: an update walk for player 0, then player 1.
  // When it throws (out of memory), `unsound` is set: the stores hold part
  // of an iteration.
  void iterate();
  void iterate_once();
  bool unsound = false;
  // Counts the running iteration's work here while set (the caller sets it
  // before `iterate` and clears it after), and an exact game's `quality`. A
  // unit is a dealt card's subtree on the starting street, a river card's item
  // of a turn spot's root batch, or, on an abstracted flop, a 49th of a deal's
  // walk below a turn chance node or at the end of its flop chance node
  // (making a deal whose turn buckets are new counts a share for each of its
  // river tables). A subtree that a walk leaves out (no opponent reach) counts
  // where it is left, so the figure moves as the work does. The pool threads only add to `done`,
  // relaxed: the walks compute exactly what they compute without it.
  IterationProgress* progress = nullptr;
  // Units before the first walk (making an abstracted flop's deals), of one
  // walk, and of one chance node of the starting street in a walk (of an
  // abstracted flop: of one deal's step, at a flop or turn chance node).
  std::uint64_t progress_lead_units = 0;
  std::uint64_t progress_walk_units = 0;
  std::uint64_t progress_chance_units = 0;
  std::uint64_t progress_step_units = 0;  // of an abstracted flop's deal step
  void progress_begin(std::uint64_t walks, std::uint64_t units_per_walk, std::uint64_t chance_units,
                      std::uint64_t lead_units = 0);
  void progress_unit(std::uint64_t units = 1) {
    if (progress != nullptr && units > 0) progress->add(units);
  }
  // The lead and `walks` whole walks of the iteration are done.
  void progress_walked(std::uint64_t walks);
  // A walk leaves out the subtree at `node` under `context`: one look-up in
  // `progress_steps`, so that a counted walk allocates and walks nothing more
  // than an uncounted one.
  void progress_skipped(std::uint32_t node, const WalkContext& context);
  // This thread's count of an abstracted flop's river nodes left out under
  // the turn chance node it walks (`progress_steps`).
  static std::uint64_t& river_left_out();
  // By node, counted once when the game is built: the chance nodes at or
  // below it that a walk counts a step at. An exact game's are those of the
  // starting street (the first met on each line); an abstracted flop's count
  // nodes instead, as one deal's walk passes them, a showdown as several
  // (count_progress_steps).
  std::vector<std::uint32_t> progress_steps;
  // Of an exact game's starting-street chance nodes, those whose child is a
  // showdown (an all-in's run-out).
  std::uint64_t progress_showdowns = 0;
  void count_progress_steps();
  // The units of one walk of an exact game (a quality measure counts its
  // walks with them too), and of one starting-street chance node in it.
  std::uint64_t exact_walk_units() const;
  std::uint64_t exact_chance_units() const;
  // Of a turn spot's walk, the units its root batch's plan counts.
  std::uint64_t turn_plan_units() const;
  // Both players' values under the average strategies and against a best
  // response. Changes no solver state.
  Quality quality();
  // The four walks of a measure (average and best response of each player)
  // as they are, with the exploitability they give.
  Quality four_walks();
  // Forgets the strategy sums (not of locked decisions or locked rows), the
  // statistics and the running sums; regrets stay.
  void reset_average();
  // The reset that follows a change of locks, aims or profiles, carried out
  // when the next iteration starts; a resumable snapshot is written as the
  // reset would leave the game. Until then every reader sees the average as
  // the last iteration left it, so a second change in a row (a lock at the
  // current play, a profile of the other seat) starts from the solver's
  // play, not from uniform play.
  void reset_average_later() { average_reset_pending = true; }
  void settle_average() {
    if (average_reset_pending) reset_average();
  }
  bool average_reset_pending = false;

  // The traverser's counterfactual values of `node` for every hand, written
  // into `out`; in modes 0 and 3 also updates stores and statistics.
  void walk(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
            std::span<float> out, const WalkParams& params);

  // The value of `child` after `card` is dealt, under the context `below`:
  // hands holding the card neither reach nor win anything there.
  // With a non-empty `best` (average mode only) the subtree is walked by
  // `walk_pair`, its best response's values going there.
  void walk_dealt(std::uint32_t child, const WalkContext& below, Card card, int player,
                  std::span<const float> opp_reach, std::span<float> values, const WalkParams& params,
                  std::span<float> best = {});

  // Below a dealt turn of an abstracted game's measure: the average's values
  // of `node` into `out` and the best response's into `best`, in one walk.
  // The opponent plays its average strategy in both, so both reach every
  // node with the same opponent reach; one walk builds each river batch's
  // lanes and the opponent's strategies once for the two (the costliest part
  // of a measure), and each value is computed by the operations of the walk
  // of its own mode, so the figures are those of two walks to the last bit.
  void walk_pair(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
                 std::span<float> out, std::span<float> best);

  // Decision passes at one node (block = the context's canonical runout).
  // Strategies are written into `s`, resized to actions x hands (left empty
  // for a best response on a free store); the walks pass vectors they reuse,
  // so the passes allocate nothing once warm.
  void own_strategy(std::uint32_t node, const Store& store, const WalkContext& context, WalkMode mode, int player,
                    std::vector<float>& s) const;
  void opponent_strategy(std::uint32_t node, Store& store, const WalkContext& context, WalkMode mode, float gamma,
                         int acting, std::span<const float> reach, std::vector<float>& s);
  void finish_own(std::uint32_t node, Store& store, const WalkContext& context, const WalkParams& params,
                  int player, std::span<const float> strategy, std::span<const std::span<const float>> children,
                  std::span<float> out);
  // A node of the traverser once its children's values are in: its strategy
  // (read only now, so that it does not sit in memory while the children
  // are walked; they never touch this node's store), then `finish_own`.
  void close_own(std::uint32_t node, Store& store, const WalkContext& context, const WalkParams& params,
                 int player, std::span<const std::span<const float>> children, std::span<float> out);
  // Normalised strategy sums of the context's block for `player`, hands
  // permuted through the context's suit swap.
  void average_strategy(std::uint32_t node, const Store& store, const WalkContext& context, int player,
                        std::vector<float>& s) const;
  std::vector<float> average_strategy(std::uint32_t node, const Store& store, const WalkContext& context,
                                      int player) const {
    std::vector<float> s;
    average_strategy(node, store, context, player, s);
    return s;
  }

  // Expected value of a value vector for `player` per unit of pair weight.
  double expected_value(int player, std::span<const float> values) const;

  // out[i] = payoff x the opponent reach compatible with traverser hand i.
  void fold_values(std::uint64_t traverser, std::span<const float> opp_reach, double payoff,
                   std::span<float> out) const;

  // ---- Turn and river batches (showdown/batch.cpp) and showdown lanes (showdown/lanes.cpp) ----
  // From the turn on, exact games evaluate whole subtrees at once instead of
  // recursing node by node. false: the walk recurses everywhere (the plain
  // path, kept as the tests' oracle of the batches).
  bool batches = true;

  // Masses and showdown sums of 1 to 4 opponent reach vectors on `table`
  // for `traverser`, as lanes.h's `showdown_lanes` lays them out: with a
  // lanes and n = the traverser's table length, [l x n + k] is lane l's mass
  // at table position k and [a x n + l x n + k] its showdown sum.
  std::vector<float> showdown_lanes(const ShowdownTable& table, std::uint64_t traverser,
                                    std::span<const std::span<const float>> lanes) const;

  // River batch: the values of the river subtree below decision `node` for
  // one opponent reach vector, by lanes. With a non-empty `best` (average
  // mode only) it also writes the best response's values there: the
  // opponent plays its average strategy in both, so the same lanes serve.
  void walk_river(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
                  std::span<float> out, const WalkParams& params, std::span<float> best = {});
  // Turn batch: the values of the subtree below `node` (a decision or chance
  // node on a four-card board of an exact game), river cards solved together;
  // `best` as for walk_river.
  void walk_turn(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
                 std::span<float> out, const WalkParams& params, std::span<float> best = {});

  // The steps of the batches (batch.cpp documents them).
  void collect(std::uint32_t node, const WalkContext& context, std::uint64_t traverser, std::uint32_t lane,
               Batch& batch, WalkMode mode, float gamma);
  void evaluate(const ShowdownTable& table, std::uint64_t traverser, std::size_t hands, Batch& batch) const;
  void combine(std::uint32_t node, const WalkContext& context, std::uint64_t traverser, const ShowdownTable& table,
               const Batch& batch, BatchCursor& cursor, std::span<float> out, const WalkParams& params);
  void plan_turn(std::uint32_t node, const WalkContext& context, std::uint64_t traverser,
                 std::span<const float> opp_reach, WalkMode mode, float gamma, TurnPlan& plan);
  void river_values(const WalkContext& context, std::uint64_t traverser, const WalkParams& params, TurnPlan& plan);
  void finish_turn(std::uint32_t node, const WalkContext& context, std::uint64_t traverser,
                   std::span<const float> opp_reach, std::span<float> out, const WalkParams& params,
                   const TurnPlan& plan, std::uint64_t& cursor);
  // ---- end of the batches ----

  // ---- Studying a solve: node location and view (reports/view.cpp), equity at a
  // node (reports/equity.cpp), twin unfolding (steering/mirror.cpp) ----
  // The turn deal built for the last viewed path of an abstracted game; the
  // one thing the reading operations write, under its own lock.
  struct ViewCache {
    std::mutex lock;
    std::shared_ptr<const TurnDeal> deal;
  };
  std::unique_ptr<ViewCache> view_cache = std::make_unique<ViewCache>();
  // The cached deal of `turn`, built in place of the one cached before.
  std::shared_ptr<const TurnDeal> cached_turn_deal(Card turn) const;

  // The node a path reaches under both players' average strategies, with
  // its facts and arrays; with `values` also masses, values and action
  // values. Fails with one of the path sentences of view.h.
  Result<NodeView> locate_with(std::span<const PathStep> path, bool values) const;
  // The node, raw store block and dead cards a path reaches, without looking
  // at any strategy.
  Result<BlockLocation> block_at(std::span<const PathStep> path) const;
  // Every hand's all-in equity at the node a path reaches, per player, NaN
  // where it is not defined. `share` spreads the board completions over the
  // pool; without it they run one after the other on the calling thread
  // (for callers that are already one of many pool tasks). Same result.
  Result<std::array<std::vector<float>, 2>> equity(std::span<const PathStep> path, bool share = true) const;
  // Writes every twin card's strategies from its solved card and forgets the
  // suit swaps.
  void unfold_twins();
  // The run-out report of the chance node a path reaches (reports/runouts.cpp), and
  // its per-card task: the row of `card` dealt after the path.
  Result<RunoutReport> runouts(std::span<const PathStep> path) const;
  Result<RunoutRow> runout_row(std::span<const PathStep> path, Card card, bool river) const;
  // Appends the summary line of the decision the action path reaches and of
  // every first-street decision below it, in pre-order (reports/summary.cpp).
  // `path` is extended and restored on the way; `reached` is the path's share
  // of the game.
  Status summarize(std::vector<std::uint64_t>& path, float reached, std::vector<LineSummary>& lines) const;
  // ---- end of studying a solve ----

  // ---- Steering a solve: locks and board pins (steering/board_pins.cpp), range aims
  // (steering/aim.cpp) and play profiles (steering/profile.cpp). Each call that changes the
  // game checks everything first, so a refusal leaves the game as it was.
  std::array<ProfileSlot, 2> profiles;
  // What the game may use: the spot's budget, capped by what the machine
  // could give when the game was built. `complete_memory_bytes` stays the
  // figure; stores widened by hand locks since then add `widened_bytes`.
  std::uint64_t memory_budget_bytes = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t widened_bytes = 0;

  // The node a path names: whole-decision and range locks cover every block,
  // yet each card step must be a card the spot can deal there (as for
  // `block_at`).
  Result<std::uint32_t> follow_actions(std::span<const PathStep> path) const;
  // The frequencies normalised to sum 1, or the shares sentence.
  static Result<std::vector<float>> shares(std::span<const float> frequencies, std::uint64_t actions);
  // Locks the whole decision, to the shares of `frequencies` or, without
  // them, to its current strategy sums.
  Status lock(std::span<const PathStep> path, std::optional<std::span<const float>> frequencies);
  // Releases the decision at the path (its lock, aim, and the hand locks or
  // pins of the path's block or board), or every decision without a path.
  Status unlock(std::optional<std::span<const PathStep>> path);
  // Holds the range as a whole to the shares of `frequencies` (an aim).
  Status lock_range(std::span<const PathStep> path, std::span<const float> frequencies);
  // Holds (fix) or releases single hands of the acting player on the path's
  // block; with an empty `rows` held hands keep their present play.
  Status lock_hands(std::span<const PathStep> path, std::span<const std::uint32_t> hands,
                    std::span<const float> rows, bool fix);
  // Decisions that are locked, hold locked rows or pins, or carry an aim.
  std::uint64_t steered_count() const;
  // Per player, decisions whose aim was made by a profile.
  std::array<std::uint64_t, 2> profiled_counts() const;

  // Appends a `Seen` for every decision of `player` below `node` (first
  // visit of each node and canonical block wins), under the average
  // strategies. Reads only; the cards of a chance node are read on the pool
  // and joined in card order, so the records do not depend on the threads.
  void read_play(std::uint64_t node, const WalkContext& context, int player, std::span<const float> own_reach,
                 std::span<const float> opp_reach, std::vector<Seen>& seen) const;
  // Installs a profile for `seat` as aims on its decisions, or removes it.
  Status apply_profile(std::uint32_t seat, const std::optional<Profile>& profile);
  // How far aimed decisions play from their aims, in per cent of the
  // reach-weighted action mass; NaN when no aim has weight.
  double off_target() const;
  // ---- end of steering ----

  // ---- Saved solves (core/formats/snapshot.cpp) ----
  // The game's solver state as bytes: compact keeps only the average
  // strategies as 16-bit shares. A resumable snapshot taken while a reset of
  // the average is pending holds the game as that reset will leave it, and
  // leaves the game as it is. Fails only when a count does not fit the
  // format's 32 bits.
  Result<std::vector<std::uint8_t>> snapshot_as(bool compact) const;
  // The same, calling `sized` with the snapshot's byte count once its buffer
  // is held and before its bytes are made (a large solve takes seconds to
  // put together; its reader can show progress from the size on). After
  // `sized` nothing fails but running out of memory in a store's scratch.
  Result<std::vector<std::uint8_t>> snapshot_as(bool compact, const std::function<void(std::uint64_t)>& sized) const;
  // The same bytes handed on as they are made: `sized` with their count
  // first, then `piece` with spans, in order, that add up to it. Stores are
  // made a window of about `window_bytes` at a time (a larger store on its
  // own), so a sender's first bytes leave at once and the solve is never held
  // twice. A piece that answers false (its bytes could not be passed on) ends
  // the snapshot with a refusal; so does a count beyond the format's 32 bits,
  // before `sized`. Every buffer but a compact store's scratch is held before
  // `sized`, so running out of memory after it is as unlikely as before.
  Status snapshot_stream(bool compact, const std::function<void(std::uint64_t)>& sized,
                         const std::function<bool(std::span<const std::uint8_t>)>& piece,
                         std::uint64_t window_bytes = kSnapshotWindowBytes) const;
  static constexpr std::uint64_t kSnapshotWindowBytes = std::uint64_t{16} << 20;
  // Reads a snapshot of a game of the same spot into this one, or refuses
  // with one sentence and leaves the game as it was.
  Status restore(std::span<const std::uint8_t> bytes);
  // The spot solves some cards of its first deal through suit twins.
  bool spot_has_twins() const;

  // ---- A MonkerSolver save (formats/monker/game.cpp) ----
  // Writes the save's strategies as this game's average strategy (the game
  // was built from the save's own spot), leaves it at iteration 1 and not
  // resumable, and checks the values against the save's. On failure the
  // game is half written and must be dropped.
  Status take_save(const monker::Save& save);
  // Replaces the strategy sums of the block a path reaches with
  // `frequencies` (actions x hands of the acting player, action-major).
  Status set_average(std::span<const PathStep> path, std::span<const float> frequencies);
};

// The memory estimate of a spot, from its tree, before anything is allocated.
// `boards_per_iteration` counts only for abstracted games.
std::uint64_t estimate_memory(const Tree& tree, const GameShape& shape, std::uint64_t boards_per_iteration = 0);

// What the walks hold beyond the estimate while the game iterates on
// `threads` threads, read off the tree: the hands' records and the tree, each
// thread's frame stack, river batch and (exact flop games) turn plan, a
// turn-start game's one plan (`twin_cards`: river cards solved through a suit
// twin), and an abstracted game's deal values, update journal and river data. With the
// estimate it bounds the process's peak (checked in docs/benchmarks.md).
std::uint64_t working_memory(const Tree& tree, const GameShape& shape, std::uint64_t boards_per_iteration,
                             std::uint64_t threads, std::uint64_t twin_cards);

}  // namespace plo
