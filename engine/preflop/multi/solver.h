#pragma once
// The solver for three to six players (it takes two as well): the game
// flattened into walk nodes over lock-free regret and strategy-sum tables
// laid out by street and seat, external-sampling iterations with the
// traverser cycling through the seats, strategy marks with settling, and the
// per-decision read-outs.
//
// Seats are in preflop order, the blinds last. Amounts in the game are
// hundredths of a big blind; values are big blinds.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/result.h"
#include "preflop/classes.h"
#include "preflop/multi/config.h"
#include "preflop/multiway.h"
#include "preflop/sampled/solver.h"
#include "preflop/sampled/value_store.h"
#include "preflop/saved/solve_file.h"
#include "preflop/shared.h"

namespace plo::preflop::multi {

inline constexpr int kMaxActions = 8;
inline constexpr int kSeats = multiway::kMaxSeats;

// What a walk reads at a game node, one per game node at the same index.
struct WalkNode {
  std::uint64_t start = 0;   // decisions: entry of row 0, action 0
  std::uint64_t stride = 0;  // decisions: entries per row
  // Fold end: final result per seat. Every other kind: each seat's own
  // contribution (positive). Big blinds.
  std::array<float, kSeats> payoff{};
  std::uint32_t first_child = 0;     // into the child list
  std::int32_t preflop_index = -1;   // preflop decisions only
  float pot = 0;                     // showdowns: net of rake
  std::uint8_t kind = 0;             // 0 decision, 1 fold end, 2 showdown (and street end)
  std::uint8_t actor = 0;
  std::uint8_t street = 0;
  std::uint8_t child_count = 0;
  std::uint8_t seats = 0;  // showdowns: bit s for every seat still in
};

// The hands of one deal; only the first `players` seats are filled.
struct Deal {
  std::array<sampled::SeatHand, kSeats> seats{};
};

// Per game node: (start, stride) of its decision block, both 0 for other
// nodes; `total` entries in all, the first `preflop` of them preflop.
struct TableLayout {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> placement;
  std::uint64_t total = 0;
  std::uint64_t preflop = 0;
};

Result<TableLayout> layout(const std::vector<multiway::GameNode>& nodes, const Grain& grain, std::uint64_t classes);
std::uint64_t shape_hash(const multiway::Game& game, const TableLayout& layout);

// A mark: per preflop decision, action-major 16-bit shares of the sampled
// classes (every class below four players, every sixteenth from four on).
using Mark = saved::ShareMark;

struct MultiEstimate {
  std::array<std::uint64_t, 4> decisions{};  // preflop, flop, turn, river
  std::uint64_t bytes = 0;                    // the tables, as memory_bytes() reports them
  // What `bytes` leaves out but a built solver still takes: game nodes, walk
  // nodes, child list, per-node indexes and the boards being walked at once.
  // A memory budget checks the sum.
  std::uint64_t other_bytes = 0;
  std::uint64_t entries = 0;      // regret table
  std::uint64_t sum_entries = 0;  // strategy-sum table (the preflop entries)
  // The marks' part of `bytes`. Their rows are taken by the walking threads
  // and freed by the next mark, so the C library's heaps hold up to a tenth
  // more than the shares while marks turn over (measured 6 to 11 %).
  std::uint64_t mark_bytes = 0;
  WalkNodes walk;            // what one walk from the root visits, by seat
  IterationWeights weights;  // what a board and a deal of an iteration cost
  std::uint64_t required_bytes() const { return bytes + other_bytes + mark_bytes / 8; }
};

class MultiSolver {
 public:
  static Result<std::unique_ptr<MultiSolver>> make(const MultiConfig& config);
  static Result<MultiEstimate> estimate(const MultiConfig& config);
  static Result<std::uint64_t> shape_of(const MultiConfig& config);
  // The board count a configuration's 0 stands for.
  static std::uint32_t default_boards(int players);

  // Bytes of the tables by the estimate's formula.
  std::uint64_t memory_bytes() const;
  // Bytes of game nodes, walk nodes, child list and indexes held.
  std::uint64_t node_bytes() const;
  std::uint64_t large_page_bytes() const;

  // ---- Iteration ----
  void iterate();
  // Every seat dealt in order, each avoiding the board and the seats before it.
  void deal(const BoardData& board, Deal& out, std::uint64_t& state) const;
  // A new hand for seat s avoiding the board and `in_use`.
  void seat(const BoardData& board, Deal& out, int s, CardSet in_use, std::uint64_t& state) const;
  // After seat m's walk of a chained deal: m alone gets a new hand, which
  // may reuse m's released cards but never the board's or another seat's.
  void redeal(const BoardData& board, Deal& deal, int m, std::uint64_t& state) const;
  // One walk from the root for traverser m at the current weight.
  float walk(int m, const Deal& deal, std::uint64_t& state);
  // The mark of the current sums (not stored).
  Mark take_mark() const;
  double settling_change(const Mark& newer, const Mark& older) const;
  std::uint64_t sampled_classes() const;
  // Forgets the averages (sums, node values, action values, marks and
  // settling); regrets, counts, seat values and the warm count stay.
  void reset_average();

  // ---- Queries (node: a preflop decision of the game) ----
  std::vector<float> preflop_strategy(std::uint32_t node) const;
  std::vector<float> preflop_current(std::uint32_t node) const;
  std::vector<float> preflop_values(std::uint32_t node) const;
  std::vector<float> preflop_action_values(std::uint32_t node) const;

  // The pieces a saved solve reads and fills.
  saved::MultiParts parts();

  // ---- State ----
  MultiConfig config;
  multiway::Game game;
  std::shared_ptr<const Classes> classes;
  std::vector<WalkNode> walk_nodes;
  std::vector<std::uint32_t> child_list;
  Shared regrets;
  Shared sums;
  std::vector<std::uint64_t> preflop_decisions;
  std::vector<std::int32_t> preflop_index;
  ValueCells node_values;
  ActionValues action_values;
  std::vector<Mark> marks;
  std::optional<Settling> settling;
  std::uint64_t deals = 0;
  std::array<double, kSeats> value{};
  std::uint64_t shape = 0;
  std::uint32_t iteration = 0;
  float t = 1.0f;
  std::uint32_t next_mark = 5;
  std::uint32_t warm = 0;

 private:
  const WalkNode& preflop_decision(std::uint32_t node) const;
};

}  // namespace plo::preflop::multi
