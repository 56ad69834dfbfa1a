#pragma once
// The turn batch of exact games: the subtree below the first node met with a
// four-card board, evaluated in two passes over the turn street around one
// river stage that solves every river chance node for every river card at
// once (in parallel at the root of a turn-start walk). The Game members are
// declared in game.h; the river lanes are in lanes.h.

#include <cstdint>
#include <span>
#include <vector>

#include "core/cards.h"

namespace plo {

// One visit of a turn batch. Every vector keeps its allocation when the plan
// is cleared, so a plan reused from visit to visit allocates nothing once warm.
struct TurnPlan {
  // Every river chance node reached, depth first, with the opponent reach
  // arriving there: entry e's reach is entry_reach[e x reach_len, ...).
  std::vector<std::uint32_t> entry_nodes;
  std::vector<float> entry_reach;
  std::size_t reach_len = 0;
  // The opponent's strategy rows at every turn decision of the opponent that
  // was reached (actions x opponent hands); only the first `strategy_count`
  // slots are live.
  std::vector<std::uint32_t> strategy_nodes;
  std::vector<std::vector<float>> strategies;
  std::size_t strategy_count = 0;
  // Entry e's value averaged over the river cards: river[e x value_len, ...).
  std::vector<float> river;
  std::size_t value_len = 0;
  // 2 when a measure carries the best response beside the average: its
  // values of entry e are kept as entry entries + e (river, table, kept).
  std::size_t outputs = 1;

  // River stage scratch.
  struct Twin {
    Card card;
    Card mapped;
    std::uint32_t swap;
  };
  struct Item {
    std::uint32_t card;   // position in `solved`
    std::uint32_t entry;  // a decision entry, or kShowdownGroup
  };
  static constexpr std::uint32_t kShowdownGroup = 0xFFFFFFFFu;
  std::vector<Card> solved;
  std::vector<Twin> twins;
  std::vector<std::uint32_t> decision_entries;
  std::vector<std::uint32_t> showdown_entries;
  std::vector<float> table;  // per card in flight and entry (x outputs): value_len values
  std::vector<std::uint32_t> twin_source;  // per twin: its mapped card's position in `solved`
  std::vector<float> kept;   // per twin and entry (x outputs): the mapped card's values

  void clear(std::size_t reach_length, std::size_t value_length);
  std::uint32_t add_entry(std::uint32_t node, std::span<const float> reach);
  std::span<const float> entry(std::size_t e) const;
  // The vector that holds the strategy planned at `node`, added when there is
  // none; it keeps the allocation of the plan's earlier use of the slot.
  std::vector<float>& strategy_slot(std::uint32_t node);
  // The strategy planned at `node`; stops the program when there is none.
  std::span<const float> strategy(std::uint32_t node) const;
  std::span<const float> river_value(std::size_t e) const;
};

// reach[h] x strategy[action x n + h] for every h into `out` (n entries);
// false when n is 0 or no product is above 0 (the action is not walked).
// `parallel` shares the hands over the pool.
bool reach_after(std::span<const float> reach, std::span<const float> strategy, std::size_t action,
                 std::span<float> out, bool parallel = false);

}  // namespace plo
