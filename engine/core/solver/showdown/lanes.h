#pragma once
// Showdown lanes: a river subtree evaluated for up to four opponent reach
// vectors at once. One sorted pass over a board's showdown table and one set
// of card-removal sums serve all four; pair and triple sums are kept 4-wide
// in f32 (one column per lane), totals and card sums in f64.
//
// A river batch (`Batch`) records every opponent reach vector that reaches a
// terminal of the subtree (`Game::collect`), evaluates them in groups of four
// (`Game::evaluate`), and turns the group results into the subtree's values
// (`Game::combine`). The Game members are declared in game.h.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/hand_index.h"
#include "core/solver/showdown/showdown.h"

namespace plo {

inline constexpr std::size_t kLanes = 4;

// What the lane kernels read of a game: both players' hand indexes and
// same-hand links. Borrowed; must outlive the call.
struct LaneHands {
  const std::array<HandIndex, 2>& index;
  const std::array<std::vector<std::uint32_t>, 2>& same_hand;
  const LiveIndex& live;  // the one the hand indexes were built with
};

// Masses and showdown sums of 1 to 4 lanes on `table` for `traverser`.
// `out` is resized to 2 x a x n (a lanes, n = the traverser's table length)
// and keeps its allocation: out[l x n + k] is lane l's compatible opponent
// weight of the traverser hand at table position k, out[a x n + l x n + k]
// its showdown sum (2 x weight below + weight tied). Lane l's reach is
// indexed by opponent hand.
void showdown_lanes(const ShowdownTable& table, std::uint64_t traverser, const LaneHands& hands,
                    std::span<const std::span<const float>> lanes, std::vector<float>& out);

// The entries of the traverser positions [begin, end) of showdown_lanes'
// result, into `out`, which holds the whole 2 x a x n result. Each range
// re-inserts the opponent hands below it in the same order, so any split
// gives the same bits and the ranges of one table can run on several
// threads.
void showdown_lanes_part(const ShowdownTable& table, std::uint64_t traverser, const LaneHands& hands,
                         std::span<const std::span<const float>> lanes, std::size_t begin, std::size_t end,
                         std::span<float> out);

// Masses of 1 to 4 lanes for every traverser hand, by hand index, without a
// board: out[l x N + h] for N = the traverser's hand count. `out` is resized
// and keeps its allocation.
void fold_lanes(std::uint64_t traverser, const LaneHands& hands, std::span<const std::span<const float>> lanes,
                std::vector<float>& out);

// Where `Game::combine` is in a batch's terminal and skip lists. One cursor
// serves every entry collected into the same batch, in collection order.
struct BatchCursor {
  std::uint64_t terminal = 0;
  std::uint64_t skip = 0;
};

// One river batch. Every vector keeps its allocation when the batch is
// cleared, so a batch reused from call to call allocates nothing once warm.
struct Batch {
  // Lane l's reach, reach_len entries, for l below lanes(); the vectors
  // beyond are kept for reuse.
  std::vector<std::vector<float>> reaches;
  std::size_t reach_len = 0;
  std::vector<std::uint8_t> flags;       // per lane: bit 0 fold, bit 1 showdown
  std::vector<std::uint32_t> terminals;  // lane of every terminal visit, depth first
  std::vector<std::uint8_t> skips;       // per opponent action visited: 1 = not walked
  std::vector<std::array<std::uint32_t, 2>> slots;  // per lane: (group, position)
  std::vector<std::vector<float>> results;          // per group (only the first `groups` are live)
  std::vector<std::uint32_t> widths;                // per group
  std::vector<std::uint8_t> showdown;               // per group
  std::size_t groups = 0;
  std::vector<std::uint32_t> listed;  // evaluate's scratch: lanes in group order

  std::size_t lanes() const { return flags.size(); }
  std::span<const float> reach(std::uint32_t lane) const;
  std::span<float> reach(std::uint32_t lane);
  // Opens a lane with a reach of `reach_len` entries, which the caller
  // writes whole (they hold whatever an earlier lane left); returns its
  // number.
  std::uint32_t open_lane();
  // Closes the lane opened last (one that turned out to reach nothing).
  void drop_last_lane();
  // Forgets every lane and group, keeping allocations.
  void clear(std::size_t reach_length);
  // A lane's masses (by table position when the group has a showdown, else
  // by traverser hand index) and the group's showdown flag.
  struct Mass {
    std::span<const float> values;
    bool by_position;
  };
  Mass mass(std::uint32_t lane) const;
  // A lane's showdown sums, by table position; its group must have a showdown.
  std::span<const float> sums(std::uint32_t lane) const;
};

}  // namespace plo
