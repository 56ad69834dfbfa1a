#pragma once
// The heads-up preflop solver: one walk tree in which every line that reaches
// the flop carries its own postflop betting subtree, lock-free regret and
// strategy-sum tables laid out by street and seat, and external-sampling
// iterations over sampled boards on the pool.
//
// Seat 0 is the small blind (first before the flop, last after it). Amounts in
// the trees are hundredths of a big blind; values are big blinds.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "preflop/classes.h"
#include "preflop/sampled/config.h"
#include "preflop/sampled/value_store.h"
#include "preflop/shared.h"
#include "preflop/showdown.h"
#include "preflop/tables.h"
#include "preflop/tree.h"
#include "preflop/walk_cost.h"

namespace plo::preflop {

struct BoardData;

namespace sampled {

enum class Kind : std::uint8_t { kDecision = 0, kFold = 1, kShowdown = 2, kStreetChange = 3 };

// A node of the walk tree; index 0 is the root, every node after its parent.
struct Node {
  std::vector<std::string> labels;      // decisions only, one per action
  std::vector<std::uint32_t> children;  // one per action; one at a street change
  std::array<std::int32_t, 2> contributions{};  // since the start of the hand, seat 0 first
  std::int64_t table = -1;              // decisions: the table record
  Kind kind = Kind::kDecision;
  std::uint8_t seat = 0;    // decision: the actor; fold: the folder
  std::uint8_t street = 0;  // decision: 0 preflop .. 3 river
};

// One per decision. Entry of (row r, action a) = base + r x stride + a.
struct Table {
  std::uint64_t base = 0;
  std::uint64_t actions = 0;
  std::uint64_t rows = 0;
  std::uint64_t stride = 0;
};

// What a walk reads at a node, one per walk node in the same order.
struct Record {
  std::uint64_t base = 0;
  std::uint64_t stride = 0;
  std::array<float, 2> payoffs{};  // fold: final values; else contributions, big blinds
  std::uint32_t first_child = 0;   // into the child list
  float rake = 0;                  // showdown only
  std::int32_t preflop = -1;       // preflop decisions: 0, 1, 2, ... in walk order
  std::uint8_t kind = 0;           // 0 decision, 1 fold, 2 showdown (street changes too)
  std::uint8_t player = 0;
  std::uint8_t street = 0;
  std::uint8_t actions = 0;
};

// A seat's dealt hand: class and rows per street (rows[0] is the class).
struct SeatHand {
  std::array<std::uint64_t, 4> rows{};
  std::uint32_t strength = 0;
  CardSet cards = 0;
};

struct Mark {
  std::uint32_t iteration = 0;
  std::vector<std::vector<float>> strategies;  // by preflop decision, action-major
};

// Frozen preflop strategies and their exact per-class values.
struct ControlVariate {
  std::vector<std::vector<float>> strategies;            // by preflop-tree node
  std::array<std::vector<std::vector<float>>, 2> values;  // by seat, then preflop-tree node
};

inline constexpr std::uint64_t kMaxWalkNodes = 50'000'000;
// The refusal of 8-bit tables for a heads-up solve.
inline constexpr const char* kCompactRefused = "8-bit tables are for three players or more.";
inline constexpr int kMaxActions = 8;
// Boards of a control-variate snapshot.
inline constexpr std::uint32_t kSnapshotBoards = 240;

}  // namespace sampled

struct SampledEstimate {
  std::array<std::uint64_t, 4> decisions{};  // preflop, flop, turn, river
  std::uint64_t bytes = 0;                    // the tables, as the solver reports them
  // What `bytes` leaves out but the solver still takes: the strategy marks,
  // the control variate, the flop table and the walk tree. A memory budget
  // checks the sum.
  std::uint64_t other_bytes = 0;
  std::uint64_t entries = 0;      // regret table
  std::uint64_t sum_entries = 0;  // strategy-sum table
  WalkNodes walk;                 // what one walk from the root visits, by seat
  IterationWeights weights;       // what a board and a deal of an iteration cost
  std::uint64_t required_bytes() const { return bytes + other_bytes; }
};

class SampledSolver {
 public:
  static Result<std::unique_ptr<SampledSolver>> make(const SampledConfig& config);
  static Result<std::uint64_t> shape_of(const SampledConfig& config);
  // The walk tree's node count, counted over the build's own rules without
  // building it (the count that refuses a tree past `kMaxWalkNodes`), or the
  // sentence that refuses the spot first.
  static Result<std::uint64_t> walk_size(const SampledConfig& config);
  static Result<SampledEstimate> estimate(const SampledConfig& config);
  // The estimate, or the sentence `make` would refuse the spot with short of
  // memory, in `make`'s order: 8-bit tables, then the estimate's own, then a
  // flop table that cannot be read or lacks a flop class (read up to its flop
  // list, not its entries). What a caller sizing a spot before making it asks.
  static Result<SampledEstimate> checked_estimate(const SampledConfig& config);

  // ---- Iteration ----
  void iterate();
  // One traversal from the root for `traverser` with the solver's current
  // weights, as the board body runs it (`t` as set by the last iteration).
  float traverse(int traverser, const std::array<sampled::SeatHand, 2>& hands, bool prune, std::uint64_t& state);
  static std::uint64_t deal_board(std::uint64_t& state);
  static sampled::SeatHand seat(const Grain& grain, const Classes& classes, const BoardData& board,
                                std::uint64_t& state, CardSet dead);
  static sampled::SeatHand deal(const BoardData& board, const Grain& grain, const Classes& classes,
                                const std::array<Card, 4>& hand);

  // ---- Queries (node: a walk node that is a preflop decision) ----
  std::vector<std::uint32_t> preflop_nodes() const;
  std::vector<float> preflop_strategy(std::uint32_t node) const;
  std::vector<float> preflop_current(std::uint32_t node) const;
  void current(std::uint64_t entry, int actions, float* out) const;
  std::vector<float> preflop_values(std::uint32_t node) const;
  std::vector<float> preflop_action_values(std::uint32_t node) const;
  void reset_average();

  // ---- Control variate ----
  void snapshot(std::uint64_t seed);
  float correct(const sampled::ControlVariate& cv, int traverser, const std::array<sampled::SeatHand, 2>& hands,
                std::uint32_t tree_node, float weight, std::uint64_t& state);

  // Bytes of the tables, the estimate's formula over the built solver.
  std::uint64_t memory_bytes() const;
  // Bytes of the solver's tables that sit on huge pages.
  std::uint64_t large_page_bytes() const;

  // ---- State (read by the iteration, the queries, saved solves and the service) ----
  SampledConfig config;
  std::optional<Settling> settling;
  Shared regrets;
  Shared sums;
  std::optional<Shared> baseline;
  std::vector<sampled::Node> nodes;
  std::vector<sampled::Table> tables;
  std::vector<ComboPairs> combo_pairs;
  tree::Tree tree;
  std::vector<std::int32_t> node_map;  // per preflop-tree node: its walk node
  std::vector<sampled::Mark> marks;
  ValueCells preflop_value_cells;
  ActionValues action_values;
  std::vector<sampled::Record> records;
  std::vector<std::uint32_t> child_list;
  std::unique_ptr<sampled::ControlVariate> control_variate;
  std::shared_ptr<const Classes> classes;
  std::shared_ptr<const FlopTable> flop_table;
  std::uint64_t deal_counter = 0;
  std::array<double, 2> value{0, 0};
  std::uint64_t shape = 0;
  std::uint32_t iteration = 0;
  float t = 1.0f;
  std::uint32_t next_mark = 5;
  std::uint32_t warm = 0;
  std::uint64_t preflop_entries = 0;
  std::uint32_t preflop_decisions = 0;

 private:
  void take_mark();
  double settling_change(const sampled::Mark& newer, const sampled::Mark& older) const;
};

// The mark after one taken at `iteration`: max(c + 1, ceil(1.2 c)).
std::uint32_t next_mark_after(std::uint32_t iteration);

}  // namespace plo::preflop
