// Turn and river batches of the tree walk.
//
// River batch (`walk_river`): `collect` walks a river subtree once and opens
// one lane per distinct opponent reach vector that arrives at a terminal;
// `evaluate` computes every lane's masses and showdown sums four lanes at a
// time (lanes.cpp); `combine` walks the subtree again in the same order,
// turns the group results into terminal values and backs them up through
// the decision passes. Both walks visit nodes in the same order and push or
// read one skip entry per opponent action and one terminal entry per
// terminal visit, so a single cursor pair keeps them in step. A river-start
// walk runs its batch on one thread and shares each node's hand loops over
// the pool (fixed chunks, so the same bits at any thread count).
//
// Turn batch (`walk_turn`): `plan_turn` walks the turn street once, fixing
// the opponent's strategies and recording every river chance node with the
// reach that arrives there; `river_values` solves all of them for every river
// card (one task per card and entry at the root of a turn-start walk, in
// a ring of cards whose results land in fixed slots and are summed in card
// order, so the values do not depend on the thread count); `finish_turn`
// backs the values up through the turn decisions.
//
// Scratch: batches and plans are lent by a shared pool and value vectors by
// the calling thread; all keep their allocations, so after the first
// iterations these passes allocate nothing themselves.

#include "core/solver/showdown/batch.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/fatal.h"
#include "core/solver/frames.h"
#include "core/solver/game.h"
#include "core/solver/parallel.h"
#include "core/solver/showdown/lanes.h"
#include "core/solver/simd.h"

namespace plo {

namespace {

// fatal() adds "internal error: " in front.
constexpr const char* kNoRiverDeal = "entered unreachable code: no cards are dealt after the river";
constexpr const char* kNoTurnShowdown = "entered unreachable code: no showdown before the river";

// An object lent by a pool that all threads share, and given back with its
// allocations when the lease ends. Leases may nest and may end on any
// thread. Sharing the pool lets every object grow to the largest batch any
// thread has seen, so the allocations stop after the first iterations
// whatever the scheduling; a lease is taken a few thousand times per
// iteration at most, so the lock costs nothing measurable.
template <class T>
class Lent {
 public:
  Lent() {
    Pool& p = pool();
    {
      const std::lock_guard lock(p.mutex);
      if (!p.free.empty()) {
        object_ = std::move(p.free.back());
        p.free.pop_back();
      }
    }
    if (!object_) object_ = std::make_unique<T>();
  }
  ~Lent() {
    Pool& p = pool();
    const std::lock_guard lock(p.mutex);
    p.free.push_back(std::move(object_));
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;

  T& operator*() const { return *object_; }
  T* operator->() const { return object_.get(); }

 private:
  struct Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<T>> free;
  };
  static Pool& pool() {
    static Pool p;
    return p;
  }
  std::unique_ptr<T> object_;
};

void add_into(std::span<float> out, std::span<const float> v, bool parallel = false) {
  for_each_chunk(std::min(out.size(), v.size()), parallel, [&](std::size_t begin, std::size_t end) {
    simd::add(out.data() + begin, v.data() + begin, end - begin);
  });
}

void fill_zero(std::span<float> out, bool parallel) {
  for_each_chunk(out.size(), parallel,
                 [&](std::size_t begin, std::size_t end) { std::fill(out.begin() + begin, out.begin() + end, 0.0f); });
}

}  // namespace

bool reach_after(std::span<const float> reach, std::span<const float> strategy, std::size_t action,
                 std::span<float> out, bool parallel) {
  const std::size_t n = reach.size();
  if (n == 0) return false;
  PLO_CHECK(strategy.size() >= (action + 1) * n && out.size() == n);
  const float* s = strategy.data() + action * n;
  std::atomic<bool> any_shared{false};
  for_each_chunk(n, parallel, [&](std::size_t begin, std::size_t end) {
    using namespace simd;
    I4 any4{};
    std::size_t h = begin;
    for (; h + kWidth <= end; h += kWidth) {
      const F4 x = load(reach.data() + h) * load(s + h);
      store(out.data() + h, x);
      any4 |= x > F4{};
    }
    bool any = (any4[0] | any4[1] | any4[2] | any4[3]) != 0;
    for (; h < end; ++h) {
      out[h] = reach[h] * s[h];
      any |= out[h] > 0.0f;
    }
    if (any) any_shared.store(true, std::memory_order_relaxed);
  });
  return any_shared.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// TurnPlan

void TurnPlan::clear(std::size_t reach_length, std::size_t value_length) {
  entry_nodes.clear();
  entry_reach.clear();
  reach_len = reach_length;
  outputs = 1;
  strategy_nodes.clear();
  strategy_count = 0;
  river.clear();
  value_len = value_length;
}

std::uint32_t TurnPlan::add_entry(std::uint32_t node, std::span<const float> reach) {
  PLO_CHECK(reach.size() == reach_len);
  entry_nodes.push_back(node);
  entry_reach.insert(entry_reach.end(), reach.begin(), reach.end());
  return static_cast<std::uint32_t>(entry_nodes.size() - 1);
}

std::span<const float> TurnPlan::entry(std::size_t e) const {
  PLO_CHECK(e < entry_nodes.size());
  return {entry_reach.data() + e * reach_len, reach_len};
}

std::vector<float>& TurnPlan::strategy_slot(std::uint32_t node) {
  for (std::size_t i = 0; i < strategy_count; ++i)
    if (strategy_nodes[i] == node) return strategies[i];
  if (strategies.size() <= strategy_count) strategies.resize(strategy_count + 1);
  strategy_nodes.push_back(node);
  return strategies[strategy_count++];
}

std::span<const float> TurnPlan::strategy(std::uint32_t node) const {
  // A turn street holds a few dozen decisions; a scan beats a map here.
  for (std::size_t i = 0; i < strategy_count; ++i)
    if (strategy_nodes[i] == node) return strategies[i];
  fatal("no entry found for key");
}

std::span<const float> TurnPlan::river_value(std::size_t e) const {
  PLO_CHECK((e + 1) * value_len <= river.size());
  return {river.data() + e * value_len, value_len};
}

// ---------------------------------------------------------------------------
// River batch

void Game::walk_river(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
                      std::span<float> out, const WalkParams& params, std::span<float> best) {
  PLO_CHECK(player == 0 || player == 1);
  const std::uint64_t traverser = static_cast<std::uint64_t>(player);
  Lent<Batch> batch;
  batch->clear(opp_reach.size());
  const std::uint32_t lane = batch->open_lane();
  std::copy(opp_reach.begin(), opp_reach.end(), batch->reach(lane).begin());
  collect(node, context, traverser, lane, *batch, params.mode, params.gamma);
  if (context.table == nullptr) fatal("a complete board has a showdown table");
  evaluate(*context.table, traverser, out.size(), *batch);
  BatchCursor cursor;
  combine(node, context, traverser, *context.table, *batch, cursor, out, params);
  if (best.empty()) return;
  PLO_CHECK(params.mode == WalkMode::average && best.size() == out.size());
  WalkParams responding = params;
  responding.mode = WalkMode::best_response;
  BatchCursor again;
  combine(node, context, traverser, *context.table, *batch, again, best, responding);
}

void Game::collect(std::uint32_t node_index, const WalkContext& context, std::uint64_t traverser,
                   std::uint32_t lane, Batch& batch, WalkMode mode, float gamma) {
  PLO_CHECK(traverser <= 1 && node_index < tree.nodes.size() && lane < batch.lanes());
  const Node& node = tree.nodes[node_index];
  switch (node.kind) {
    case NodeKind::kChance:
      fatal(kNoRiverDeal);
    case NodeKind::kFold:
      batch.flags[lane] |= 1;
      batch.terminals.push_back(lane);
      return;
    case NodeKind::kShowdown:
      batch.flags[lane] |= 2;
      batch.terminals.push_back(lane);
      return;
    case NodeKind::kDecision:
      break;
  }
  if (node.player == traverser) {
    for (const std::uint32_t child : node.children) collect(child, context, traverser, lane, batch, mode, gamma);
    return;
  }
  if (!stores[node_index]) fatal("decision store");
  const Frames strategy_frame(1, FrameKind::strategies);
  opponent_strategy(node_index, *stores[node_index], context, mode, gamma, static_cast<int>(1 - traverser),
                    batch.reach(lane), strategy_frame.vector(0));
  const std::span<const float> strategy = strategy_frame[0];
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    const std::uint32_t next = batch.open_lane();
    if (!reach_after(batch.reach(lane), strategy, i, batch.reach(next), context.parallel != 0)) {
      batch.drop_last_lane();
      batch.skips.push_back(1);
      // An abstracted flop's iteration counts the river lines it leaves out.
      if (abstracted() && (mode == WalkMode::update || mode == WalkMode::statistics))
        progress_skipped(node.children[i], context);
      continue;
    }
    batch.skips.push_back(0);
    collect(node.children[i], context, traverser, next, batch, mode, gamma);
  }
}

void Game::evaluate(const ShowdownTable& table, std::uint64_t traverser, std::size_t hands, Batch& batch) const {
  PLO_CHECK(traverser <= 1 && hands == hand_index[traverser].keys.size());
  // Lanes with a showdown first, so that at most one group mixes showdown
  // and fold-only lanes and the fold-only groups skip the sorted sweep.
  batch.listed.clear();
  for (std::uint32_t l = 0; l < batch.lanes(); ++l)
    if (batch.flags[l] & 2) batch.listed.push_back(l);
  for (std::uint32_t l = 0; l < batch.lanes(); ++l)
    if (batch.flags[l] == 1) batch.listed.push_back(l);
  const std::size_t count = batch.listed.size();
  const std::size_t groups = (count + kLanes - 1) / kLanes;
  batch.groups = groups;
  batch.slots.assign(batch.lanes(), {0, 0});
  batch.widths.assign(groups, 0);
  batch.showdown.assign(groups, 0);
  if (batch.results.size() < groups) batch.results.resize(groups);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t lane = batch.listed[i];
    const std::size_t g = i / kLanes;
    batch.slots[lane] = {static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(i % kLanes)};
    ++batch.widths[g];
    if (batch.flags[lane] & 2) batch.showdown[g] = 1;
  }

  // Turn and flop games are already parallel above the river. A river-start
  // game evaluates its groups in parallel, and when it has more threads than
  // groups it also splits each showdown group's traverser positions into
  // ranges (the same bits for any split).
  const int threads = tbb::this_task_arena::max_concurrency();
  const bool parallel = tree.street == 2 && threads > 1;
  const std::size_t ranges =
      parallel && groups > 0 ? std::clamp<std::size_t>((threads + groups - 1) / groups, 1, 4) : 1;
  const std::size_t n = table.order[traverser].size();
  for (std::size_t g = 0; g < groups; ++g)
    if (batch.showdown[g]) batch.results[g].resize(2 * batch.widths[g] * n);
  const LaneHands lane_hands{hand_index, same_hand, live_index};
  const auto task = [&](std::size_t i) {
    const std::size_t g = i / ranges, r = i % ranges;
    const std::size_t width = batch.widths[g];
    PLO_CHECK(width >= 1 && width <= kLanes);
    if (!batch.showdown[g] && r > 0) return;
    std::array<std::span<const float>, kLanes> reaches;
    for (std::size_t l = 0; l < width; ++l) reaches[l] = batch.reach(batch.listed[g * kLanes + l]);
    const std::span<const std::span<const float>> lanes(reaches.data(), width);
    if (batch.showdown[g])
      showdown_lanes_part(table, traverser, lane_hands, lanes, n * r / ranges, n * (r + 1) / ranges,
                          batch.results[g]);
    else
      fold_lanes(traverser, lane_hands, lanes, batch.results[g]);
  };
  for_each_index(groups * ranges, parallel, task);
}

void Game::combine(std::uint32_t node_index, const WalkContext& context, std::uint64_t traverser,
                   const ShowdownTable& table, const Batch& batch, BatchCursor& cursor, std::span<float> out,
                   const WalkParams& params) {
  PLO_CHECK(traverser <= 1 && node_index < tree.nodes.size());
  const Node& node = tree.nodes[node_index];
  const std::vector<std::uint32_t>& order = table.order[traverser];
  // A river-start walk runs its batch on one thread and shares each node's
  // hands over the pool instead.
  const bool shared = context.parallel != 0;
  switch (node.kind) {
    case NodeKind::kChance:
      fatal(kNoRiverDeal);
    case NodeKind::kFold: {
      PLO_CHECK(cursor.terminal < batch.terminals.size());
      const std::uint32_t lane = batch.terminals[cursor.terminal++];
      const float payoff = static_cast<float>(
          fold_payoff(traverser, node.player, node.commit[node.player], tree.pot, rake, rake_cap));
      const Batch::Mass mass = batch.mass(lane);
      if (mass.by_position) {
        // Hands outside the table (holding a board card) keep 0.
        fill_zero(out, shared);
        const std::size_t n = std::min(mass.values.size(), order.size());
        for_each_chunk(n, shared, [&](std::size_t begin, std::size_t end) {
          for (std::size_t k = begin; k < end; ++k) {
            PLO_CHECK(order[k] < out.size());
            out[order[k]] = mass.values[k] * payoff;
          }
        });
      } else {
        const std::size_t n = std::min(mass.values.size(), out.size());
        for_each_chunk(out.size(), shared, [&](std::size_t begin, std::size_t end) {
          for (std::size_t h = begin; h < end; ++h) out[h] = h < n ? mass.values[h] * payoff : 0.0f;
        });
      }
      return;
    }
    case NodeKind::kShowdown: {
      PLO_CHECK(cursor.terminal < batch.terminals.size());
      const std::uint32_t lane = batch.terminals[cursor.terminal++];
      const std::span<const float> sums = batch.sums(lane);
      const std::span<const float> masses = batch.mass(lane).values;
      PLO_CHECK(sums.size() >= order.size() && masses.size() >= order.size());
      const double a = static_cast<double>(node.commit[0]) / 100.0;
      const double p = static_cast<double>(tree.pot) / 100.0;
      const double r = pot_rake(a, p, rake, rake_cap);
      // sums = 2W + T and masses = W + T + L for the weights W below, T
      // tied and L above, so S x (A + (P - R) / 2) - D x A is
      // W x (A + P - R) + T x (P - R) / 2 - L x A.
      const float b = static_cast<float>((((p + a) - r) + a) * 0.5);
      const float commit = static_cast<float>(a);
      fill_zero(out, shared);
      for_each_chunk(order.size(), shared, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
          PLO_CHECK(order[k] < out.size());
          out[order[k]] = sums[k] * b - masses[k] * commit;
        }
      });
      return;
    }
    case NodeKind::kDecision:
      break;
  }
  if (!stores[node_index]) fatal("decision store");
  Store& store = *stores[node_index];
  const std::size_t actions = node.children.size();
  if (node.player == traverser) {
    // Every child writes its whole vector, so the frames need no zeros.
    Frames children(actions);
    for (std::size_t a = 0; a < actions; ++a) {
      children.vector(a).resize(out.size());
      combine(node.children[a], context, traverser, table, batch, cursor, children[a], params);
    }
    close_own(node_index, store, context, params, static_cast<int>(traverser), children.all(), out);
    return;
  }
  // The opponent's strategy is already in the lanes' reaches: the children's
  // values add up unweighted, in action order.
  fill_zero(out, shared);
  const Frames scratch(1);
  scratch.vector(0).resize(out.size());
  for (std::size_t a = 0; a < actions; ++a) {
    PLO_CHECK(cursor.skip < batch.skips.size());
    if (batch.skips[cursor.skip++]) continue;
    combine(node.children[a], context, traverser, table, batch, cursor, scratch[0], params);
    add_into(out, scratch[0], shared);
  }
}

// ---------------------------------------------------------------------------
// Turn batch

void Game::walk_turn(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
                     std::span<float> out, const WalkParams& params, std::span<float> best) {
  PLO_CHECK(player == 0 || player == 1);
  PLO_CHECK(best.empty() || (params.mode == WalkMode::average && best.size() == out.size()));
  const std::uint64_t traverser = static_cast<std::uint64_t>(player);
  Lent<TurnPlan> plan;
  plan->clear(opp_reach.size(), out.size());
  plan->outputs = best.empty() ? 1 : 2;
  plan_turn(node, context, traverser, opp_reach, params.mode, params.gamma, *plan);
  // A turn spot's root batch counts its plan as it ends (see `river_values`).
  if (context.parallel != 0 && context.board_len == board.size()) progress_unit(turn_plan_units());
  if (!plan->entry_nodes.empty()) river_values(context, traverser, params, *plan);
  std::uint64_t cursor = 0;
  finish_turn(node, context, traverser, opp_reach, out, params, *plan, cursor);
  PLO_CHECK(cursor == plan->entry_nodes.size());
  if (best.empty()) return;
  // The best response's river values follow the average's.
  WalkParams responding = params;
  responding.mode = WalkMode::best_response;
  finish_turn(node, context, traverser, opp_reach, best, responding, *plan, cursor);
  PLO_CHECK(cursor == 2 * plan->entry_nodes.size());
}

void Game::plan_turn(std::uint32_t node_index, const WalkContext& context, std::uint64_t traverser,
                     std::span<const float> opp_reach, WalkMode mode, float gamma, TurnPlan& plan) {
  PLO_CHECK(traverser <= 1 && node_index < tree.nodes.size());
  const Node& node = tree.nodes[node_index];
  switch (node.kind) {
    case NodeKind::kChance:
      plan.add_entry(node_index, opp_reach);
      return;
    case NodeKind::kFold:
      return;
    case NodeKind::kShowdown:
      fatal(kNoTurnShowdown);
    case NodeKind::kDecision:
      break;
  }
  if (node.player == traverser) {
    for (const std::uint32_t child : node.children) plan_turn(child, context, traverser, opp_reach, mode, gamma, plan);
    return;
  }
  if (!stores[node_index]) fatal("decision store");
  // Computed straight into the plan's slot for the node; the span stays
  // valid while deeper nodes add slots (vectors move with their buffers).
  std::vector<float>& slot = plan.strategy_slot(node_index);
  opponent_strategy(node_index, *stores[node_index], context, mode, gamma, static_cast<int>(1 - traverser),
                    opp_reach, slot);
  const std::span<const float> strategy = slot;
  const Frames reach(1, opp_reach.size());
  for (std::size_t i = 0; i < node.children.size(); ++i)
    if (reach_after(opp_reach, strategy, i, reach[0], context.parallel != 0))
      plan_turn(node.children[i], context, traverser, reach[0], mode, gamma, plan);
}

void Game::river_values(const WalkContext& context, std::uint64_t traverser, const WalkParams& params,
                        TurnPlan& plan) {
  PLO_CHECK(traverser <= 1);
  const std::uint64_t opponent = 1 - traverser;
  const std::size_t entries = plan.entry_nodes.size();
  const std::size_t slots = entries * plan.outputs;
  const std::size_t len = plan.value_len;
  PLO_CHECK(plan.outputs == 1 || (plan.outputs == 2 && params.mode == WalkMode::average));

  // River cards; on the game's first dealt street, cards that a suit swap
  // maps onto another are not solved but read through the swap's hand map.
  plan.solved.clear();
  plan.twins.clear();
  const bool first_street = context.board_len == board.size() && !swaps.empty();
  for (int c = 0; c < kCardCount; ++c) {
    const Card card = static_cast<Card>(c);
    if (context.dead & card_bit(card)) continue;
    bool twin = false;
    if (first_street)
      for (std::size_t j = 0; j < swaps.size(); ++j)
        if (swaps[j].suits[1] == suit_of(card)) {
          plan.twins.push_back({card, make_card(rank_of(card), swaps[j].suits[0]), static_cast<std::uint32_t>(j)});
          twin = true;
          break;
        }
    if (!twin) plan.solved.push_back(card);
  }

  plan.decision_entries.clear();
  plan.showdown_entries.clear();
  for (std::uint32_t e = 0; e < entries; ++e) {
    const Node& chance = tree.nodes[plan.entry_nodes[e]];
    PLO_CHECK(!chance.children.empty());
    if (tree.nodes[chance.children[0]].kind == NodeKind::kShowdown)
      plan.showdown_entries.push_back(e);
    else
      plan.decision_entries.push_back(e);
  }
  // Twins read their mapped card's values once every solved card is in:
  // those cards' values are kept aside (slot t of `kept` for twin t).
  plan.twin_source.clear();
  for (const TurnPlan::Twin& twin : plan.twins) {
    const auto at = std::find(plan.solved.begin(), plan.solved.end(), twin.mapped);
    if (at == plan.solved.end()) fatal("a solved card");
    plan.twin_source.push_back(static_cast<std::uint32_t>(at - plan.solved.begin()));
  }
  plan.kept.resize(plan.twins.size() * slots * len);

  // Cards run through a ring of two slots per thread (one per thread
  // leaves threads idle at the end). A card's values are added into the
  // river values in card order as soon as every card before it is in, and
  // its slot then takes the card one ring further on, so the sums are those
  // of one pass in card order (the same for any thread count) while no
  // thread waits for a whole group of cards to finish, and the stage holds
  // the values of one ring instead of every card's: with 10,000 hands a side
  // and a dozen chance entries, 48 cards' values would be 20 MB.
  const std::size_t cards = plan.solved.size();
  const bool parallel = context.parallel != 0 && tbb::this_task_arena::max_concurrency() > 1;
  const std::size_t ring =
      parallel ? std::min(cards, 2 * static_cast<std::size_t>(tbb::this_task_arena::max_concurrency())) : 1;
  plan.table.resize(ring * slots * len);
  // Card k's (entry) result lives in ring slot k mod ring, filled exactly once
  // before the card is added.
  const auto slot = [&](std::size_t k, std::size_t e) {
    PLO_CHECK(k < cards && e < slots);
    return std::span<float>(plan.table.data() + ((k % ring) * slots + e) * len, len);
  };
  // The best response's slot beside an entry's, or none.
  const auto best_slot = [&](std::size_t k, std::size_t e) {
    return plan.outputs == 2 ? slot(k, entries + e) : std::span<float>{};
  };
  const auto clear_holders = [&](std::span<float> values, Card c) {
    for (const std::uint32_t h : holders[traverser][c]) {
      PLO_CHECK(h < values.size());
      values[h] = 0.0f;
    }
  };
  // The entry's reach without the opponent hands that hold the river card.
  const auto dealt_reach = [&](std::size_t e, Card c, std::span<float> reach) {
    const std::span<const float> from = plan.entry(e);
    std::copy(from.begin(), from.end(), reach.begin());
    for (const std::uint32_t h : holders[opponent][c]) {
      PLO_CHECK(h < reach.size());
      reach[h] = 0.0f;
    }
  };

  // Item j of card k: the card's decision entries in order, then its
  // all-in entries' shared batch.
  const std::size_t per_card = plan.decision_entries.size() + (plan.showdown_entries.empty() ? 0 : 1);
  // A turn spot's root batch is its walk's whole work: each item is a unit.
  const bool counted = context.parallel != 0 && context.board_len == board.size();
  const auto item_task = [&](std::size_t k, std::size_t j) {
    struct Counted {
      Game& game;
      bool on;
      ~Counted() {
        if (on) game.progress_unit();
      }
    } count_item{*this, counted};
    const TurnPlan::Item item{static_cast<std::uint32_t>(k), j < plan.decision_entries.size()
                                                                  ? plan.decision_entries[j]
                                                                  : TurnPlan::kShowdownGroup};
    const Card c = plan.solved[item.card];
    const WalkContext next = deal(context, c);
    if (item.entry != TurnPlan::kShowdownGroup) {
      const std::uint32_t child = tree.nodes[plan.entry_nodes[item.entry]].children[0];
      const Frames reach(1, plan.reach_len);
      dealt_reach(item.entry, c, reach[0]);
      const std::span<float> values = slot(item.card, item.entry);
      const std::span<float> best = best_slot(item.card, item.entry);
      walk_river(child, next, static_cast<int>(traverser), reach[0], values, params, best);
      clear_holders(values, c);
      if (!best.empty()) clear_holders(best, c);
      return;
    }
    // Every all-in entry of this card shares one batch: their lanes are
    // evaluated together, four at a time.
    if (next.table == nullptr) fatal("a complete board has a showdown table");
    Lent<Batch> batch;
    batch->clear(plan.reach_len);
    for (const std::uint32_t e : plan.showdown_entries) {
      const std::uint32_t lane = batch->open_lane();
      dealt_reach(e, c, batch->reach(lane));
      collect(tree.nodes[plan.entry_nodes[e]].children[0], next, traverser, lane, *batch, params.mode,
              params.gamma);
    }
    evaluate(*next.table, traverser, len, *batch);
    // The entries' values, then (in a measure) their best response's from the same lanes.
    WalkParams pass = params;
    for (std::size_t output = 0; output < plan.outputs; ++output) {
      if (output == 1) pass.mode = WalkMode::best_response;
      BatchCursor cursor;
      for (const std::uint32_t e : plan.showdown_entries) {
        const std::span<float> values = slot(item.card, output * entries + e);
        combine(tree.nodes[plan.entry_nodes[e]].children[0], next, traverser, *next.table, *batch, cursor, values,
                pass);
        clear_holders(values, c);
      }
    }
  };

  // Adds card k's values into the river values (and keeps those its twins read).
  const auto add_card = [&](std::size_t k) {
    for (std::size_t e = 0; e < slots; ++e) {
      add_into({plan.river.data() + e * len, len}, slot(k, e));
      for (std::size_t t = 0; t < plan.twins.size(); ++t)
        if (plan.twin_source[t] == k) std::ranges::copy(slot(k, e), plan.kept.begin() + (t * slots + e) * len);
    }
  };

  plan.river.assign(slots * len, 0.0f);
  ordered_ring(cards, per_card, ring, parallel, item_task, add_card);

  // Then the twins, then the average over the cards that can come for a
  // given pair of hands (52 - board - 8 hole cards).
  const float scale = 1.0f / static_cast<float>(44 - context.board_len);
  for (std::size_t e = 0; e < slots; ++e) {
    const std::span<float> value(plan.river.data() + e * len, len);
    for (std::size_t t = 0; t < plan.twins.size(); ++t) {
      const std::span<const float> from(plan.kept.data() + (t * slots + e) * len, len);
      const std::vector<std::uint32_t>& map = swaps[plan.twins[t].swap].maps[traverser];
      const std::size_t n = std::min(map.size(), len);
      for (std::size_t h = 0; h < n; ++h) {
        PLO_CHECK(map[h] < from.size());
        value[h] += from[map[h]];
      }
    }
    for (float& x : value) x *= scale;
  }
}

void Game::finish_turn(std::uint32_t node_index, const WalkContext& context, std::uint64_t traverser,
                       std::span<const float> opp_reach, std::span<float> out, const WalkParams& params,
                       const TurnPlan& plan, std::uint64_t& cursor) {
  PLO_CHECK(traverser <= 1 && node_index < tree.nodes.size());
  const Node& node = tree.nodes[node_index];
  switch (node.kind) {
    case NodeKind::kChance: {
      const std::span<const float> value = plan.river_value(cursor);
      PLO_CHECK(value.size() == out.size());
      std::copy(value.begin(), value.end(), out.begin());
      ++cursor;
      return;
    }
    case NodeKind::kFold: {
      const double payoff = fold_payoff(traverser, node.player, node.commit[node.player], tree.pot, rake, rake_cap);
      fold_values(traverser, opp_reach, payoff, out);
      return;
    }
    case NodeKind::kShowdown:
      fatal(kNoTurnShowdown);
    case NodeKind::kDecision:
      break;
  }
  const std::size_t actions = node.children.size();
  if (node.player == traverser) {
    if (!stores[node_index]) fatal("decision store");
    Store& store = *stores[node_index];
    Frames children(actions, out.size());
    for (std::size_t a = 0; a < actions; ++a)
      finish_turn(node.children[a], context, traverser, opp_reach, children[a], params, plan, cursor);
    close_own(node_index, store, context, params, static_cast<int>(traverser), children.all(), out);
    record(node_index, static_cast<int>(traverser), opp_reach, out, children.all(), params.mode);
    return;
  }
  const std::span<const float> strategy = plan.strategy(node_index);
  std::fill(out.begin(), out.end(), 0.0f);
  Frames reach(1, opp_reach.size());
  Frames scratch(1, out.size());
  for (std::size_t a = 0; a < actions; ++a) {
    if (!reach_after(opp_reach, strategy, a, reach[0], context.parallel != 0)) continue;
    finish_turn(node.children[a], context, traverser, reach[0], scratch[0], params, plan, cursor);
    add_into(out, scratch[0], context.parallel != 0);
  }
  record(node_index, static_cast<int>(traverser), opp_reach, out, {}, params.mode);
}

}  // namespace plo
