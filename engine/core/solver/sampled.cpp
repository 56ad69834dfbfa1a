// Abstracted flop games: sampled turn and river deals, bucketed store
// updates under the striped block locks, and the node statistics.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/random.h"
#include "core/solver/frames.h"
#include "core/solver/game.h"
#include "core/solver/packed.h"
#include "core/solver/parallel.h"
#include "core/solver/showdown/batch.h"
#include "core/solver/simd.h"
#include "core/solver/strategy.h"
#include "platform/memory.h"

namespace plo {

namespace {

std::uint64_t level_block(const Store& store, const WalkContext& context) {
  switch (store.level) {
    case 0: return context.canonical;
    case 1: return context.other_levels & 0xFFFFFFFFu;
    case 2: return context.other_levels >> 32;
    default: fatal("a texture level above 2");
  }
}

// Updates of bucketed blocks made by one deal of a parallel chance node.
// Deals that share a block would otherwise update it in whatever order the
// threads reach it; collecting each deal's updates and applying them in deal
// order after the deals join makes the result the same for any thread count.
struct PendingUpdate {
  std::uint32_t node;
  Store* store;
  WalkContext context;
  std::vector<double> deltas;
  std::vector<float> additions;
};
thread_local std::vector<PendingUpdate>* t_pending = nullptr;

// A deal's walk counts kDealUnits for each node it passes (at the turn
// chance node above a river's nodes, and at its flop chance node for the
// turn's).
constexpr std::uint64_t kDealUnits = 1;

// A river table (scoring every hand of both ranges on a board, then a lane
// pass each) costs about as much as 20 units of a deal's walk: on full
// ranges with 1,000 buckets at 8 threads, the 24 turn builds of a first
// iteration took 50-53 % of its time, and count 43 % with 20. (Counted as
// one deal's whole walk, the build's share of the units followed the size of
// the tree rather than its own work: a first iteration read 30 points
// behind its time.)
constexpr std::uint64_t kTableUnits = 20 * kDealUnits;


}  // namespace

Sums Sums::make(std::size_t hands0, std::size_t hands1, std::size_t action_len) {
  Sums s;
  s.value = {std::vector<float>(hands0), std::vector<float>(hands1)};
  s.reach = {std::vector<float>(hands0), std::vector<float>(hands1)};
  s.action.assign(action_len, 0.0f);
  return s;
}

void Sums::clear() {
  for (auto* v : {&value[0], &value[1], &reach[0], &reach[1], &action}) std::fill(v->begin(), v->end(), 0.0f);
}

BucketSource Game::bucket_source() const {
  if (!abstraction) fatal("the spot is abstracted");
  return BucketSource{*abstraction, std::span<const Card>(board).first(3), ranges, hand_index, same_hand};
}

std::mutex& Game::block_lock(std::uint32_t node, const Store& store, std::uint64_t block) const {
  // Wrapping 32-bit arithmetic; only the stripe matters.
  const std::uint32_t key = static_cast<std::uint32_t>(block) +
                            131u * (4u * node + static_cast<std::uint32_t>(store.level));
  return (*block_locks)[key % kBlockLocks];
}

WalkContext Game::deal_turn(CardSet dead, const TurnDeal& deal) const {
  const Abstraction& a = *abstraction;
  WalkContext ctx;
  const Card t = deal.turn;
  const std::uint64_t level1 = a.levels.size() > 1 ? a.levels[1].turn_class[t] : 0;
  const std::uint64_t level2 = a.levels.size() > 2 ? a.levels[2].turn_class[t] : 0;
  ctx.other_levels = level1 | (level2 << 32);
  ctx.dead = dead | card_bit(t);
  ctx.buckets = &turn_buckets(bucket_source(), t);
  ctx.turn_deal = &deal;
  ctx.canonical = ctx.raw = a.levels[0].turn_class[t];
  ctx.board_len = 4;
  ctx.parallel = 0;
  return ctx;
}

WalkContext Game::deal_river(CardSet dead, const TurnDeal& deal, Card river) const {
  PLO_CHECK(river < kCardCount);
  const Abstraction& a = *abstraction;
  const RiverData& data = deal.rivers[river].get(
      [&] { return river_data(bucket_source(), deal.turn, river, deal.river.has_value()); });
  const std::size_t pair = std::size_t{deal.turn} * kCardCount + river;
  WalkContext ctx;
  const std::uint64_t level1 = a.levels.size() > 1 ? a.levels[1].river_class[pair] : 0;
  const std::uint64_t level2 = a.levels.size() > 2 ? a.levels[2].river_class[pair] : 0;
  ctx.other_levels = level1 | (level2 << 32);
  ctx.dead = dead | card_bit(river);
  ctx.table = &data.table;
  ctx.buckets = &data.buckets;
  ctx.turn_deal = &deal;
  ctx.canonical = ctx.raw = a.levels[0].river_class[pair];
  ctx.board_len = 5;
  ctx.parallel = 0;
  return ctx;
}

void Game::walk_deal(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
                     std::span<float> out, const WalkParams& params) {
  if (!abstraction) fatal("the spot is abstracted");
  if (flop_chances != nullptr && context.turn_deal == nullptr &&
      (params.mode == WalkMode::average || params.mode == WalkMode::best_response)) {
    flop_chance(node, context, player, opp_reach, out, params.mode);
    return;
  }
  const std::uint32_t child = tree.nodes[node].children[0];
  std::vector<Card> live;
  for (int c = 0; c < kCardCount; ++c)
    if (!(context.dead & card_bit(static_cast<Card>(c)))) live.push_back(static_cast<Card>(c));

  auto deal_walk = [&](Card card, const WalkContext& below, std::vector<float>& values) {
    values.assign(ranges[player].size(), 0.0f);
    walk_dealt(child, below, card, player, opp_reach, values, params);
  };

  const bool parallel = context.parallel != 0;
  const bool journal = parallel && params.mode == WalkMode::update;
  std::vector<std::vector<float>> values;
  const TurnDeal* deal = static_cast<const TurnDeal*>(context.turn_deal);
  if (deal == nullptr) {
    if (params.mode == WalkMode::average || params.mode == WalkMode::best_response) {
      values.resize(live.size());
      for_each_index(live.size(), parallel, [&](std::size_t i) {
        const TurnDeal evaluation(live[i], std::nullopt);
        deal_walk(live[i], deal_turn(context.dead, evaluation), values[i]);
      });
    } else {
      values.resize(deals.size());
      const std::uint64_t own_turn = progress_steps[node] - progress_steps[child];
      std::vector<std::vector<PendingUpdate>> pending(journal ? deals.size() : 0);
      for_each_index(deals.size(), parallel, [&](std::size_t i) {
        // Restored on the way out however the walk ends: a walk stopped by
        // running out of memory must not leave this thread journaling into
        // a vector that no longer exists.
        struct Journal {
          std::vector<PendingUpdate>* outer = t_pending;
          ~Journal() { t_pending = outer; }
        } journal_scope;
        if (journal) t_pending = &pending[i];
        deal_walk(deals[i]->turn, deal_turn(context.dead, *deals[i]), values[i]);
        // The turn's own nodes of this chance node's subtree: half as the
        // deal's walk ends, half as its journaled updates land (one thread
        // lands every deal's, after them all).
        if (parallel) progress_unit(kDealUnits * (own_turn - own_turn / 2));
      });
      for (auto& updates : pending) {
        for (PendingUpdate& u : updates)
          block_update(u.node, *u.store, u.context, u.deltas.empty() ? nullptr : u.deltas.data(),
                       u.additions.empty() ? nullptr : u.additions.data());
        progress_unit(kDealUnits * (own_turn / 2));
      }
      if (!journal && parallel) progress_unit(kDealUnits * (own_turn / 2) * deals.size());
    }
  }

  std::fill(out.begin(), out.end(), 0.0f);
  std::size_t dealt = values.size();
  if (deal == nullptr) {
    for (const auto& v : values)
      simd::add(out.data(), v.data(), out.size());
  } else {
    std::vector<Card> rivers;
    if (deal->river) rivers.push_back(*deal->river);
    else rivers = live;
    // Rivers run through a ring of two slots per thread, each river's values
    // added in card order as soon as it and every river before it are done:
    // the sums of one pass in card order, while only the ring's vectors are
    // held (a measure walks all 48 rivers of every turn line, 211,876 hands a
    // side with full ranges).
    const std::size_t ring = std::min(
        rivers.size(),
        parallel ? 2 * static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())) : 1);
    values.resize(ring);
    // The river nodes this walk leaves out (no opponent reach) come off the
    // total as they are left, and off what it counts here: counted whole, a
    // river batch that leaves out most of its lines ran the figure ahead of
    // its time. Restored however the walk ends.
    struct RiverLeft {
      std::uint64_t outer = river_left_out();
      ~RiverLeft() { river_left_out() = outer; }
    } river_left;
    river_left_out() = 0;
    ordered_ring(
        rivers.size(), 1, ring, parallel,
        [&](std::size_t k, std::size_t) {
          deal_walk(rivers[k], deal_river(context.dead, *deal, rivers[k]), values[k % ring]);
        },
        [&](std::size_t k) { simd::add(out.data(), values[k % ring].data(), out.size()); });
    dealt = rivers.size();
    // A turn chance node of the iteration's walk: a step of its deal.
    if (params.mode == WalkMode::update || params.mode == WalkMode::statistics) {
      const std::uint64_t left = std::min<std::uint64_t>(progress_steps[node], river_left_out());
      progress_unit(kDealUnits * (progress_steps[node] - left));
    }
  }
  const std::size_t n = std::max<std::size_t>(dealt, 1);
  const float scale = (1.0f / static_cast<float>(44 - context.board_len)) * static_cast<float>(live.size()) /
                      static_cast<float>(n);
  for (float& x : out) x *= scale;
  record(node, player, opp_reach, out, {}, params.mode);
}

// Not zeroed here: a walk zeroes the slots it takes, and pages no walk takes
// are never touched.
RiverSlots::RiverSlots(std::size_t slots, std::size_t slot_len)
    : len(slot_len), store(new float[slots * 2 * slot_len]) {
  free.reserve(slots);
  for (std::size_t i = slots; i-- > 0;) free.push_back(static_cast<std::uint32_t>(i));
}

std::size_t river_ring(std::size_t threads, std::size_t walks_left, std::size_t rivers) {
  const std::size_t t = std::max<std::size_t>(threads, 1);
  const std::size_t left = std::clamp<std::size_t>(walks_left, 1, t);
  return std::max<std::size_t>(1, std::min({rivers, t, (2 * t + left - 1) / left}));
}

std::size_t river_slot_capacity(std::size_t threads, std::size_t rivers) {
  // With `left` walks left, at most min(left, threads) run, each holding a
  // ring taken when `left` or more were left: at most river_ring(left) each.
  std::size_t most = 0;
  for (std::size_t left = 1; left <= std::max<std::size_t>(threads, 1); ++left)
    most = std::max(most, left * river_ring(threads, left, rivers));
  return most;
}

namespace {

// A walk's ring of river slots, given back as it ends; neither taking nor
// giving back allocates.
class RiverSlotLease {
 public:
  RiverSlotLease(RiverSlots& slots, std::size_t count) : slots_(slots), count_(count) {
    const std::lock_guard lock(slots_.mutex);
    PLO_CHECK(count <= slots_.free.size() && count <= taken_.size());
    for (std::size_t i = 0; i < count; ++i) {
      taken_[i] = slots_.free.back();
      slots_.free.pop_back();
    }
  }
  // Slot i's values of one mode (0 the average, 1 the best response), the
  // first `n` zeroed.
  std::span<float> zeroed(std::size_t i, int mode, std::size_t n) const {
    float* const at = slots_.store.get() + (std::size_t{taken_[i]} * 2 + mode) * slots_.len;
    std::fill(at, at + n, 0.0f);
    return {at, n};
  }
  ~RiverSlotLease() {
    const std::lock_guard lock(slots_.mutex);
    for (std::size_t i = 0; i < count_; ++i) slots_.free.push_back(taken_[i]);
  }
  RiverSlotLease(const RiverSlotLease&) = delete;
  RiverSlotLease& operator=(const RiverSlotLease&) = delete;

 private:
  RiverSlots& slots_;
  std::size_t count_;
  std::array<std::uint32_t, kCardCount> taken_{};
};

}  // namespace

void Game::walk_pair(std::uint32_t node_index, const WalkContext& context, int player,
                     std::span<const float> opp_reach, std::span<float> out, std::span<float> best) {
  PLO_CHECK(abstracted() && (player == 0 || player == 1) && node_index < tree.nodes.size());
  PLO_CHECK(best.size() == out.size() && context.turn_deal != nullptr);
  const Node& node = tree.nodes[node_index];
  WalkParams average;
  average.mode = WalkMode::average;
  WalkParams responding;
  responding.mode = WalkMode::best_response;

  if (batches && node.kind == NodeKind::kDecision && context.board_len == 5) {
    walk_river(node_index, context, player, opp_reach, out, average, best);
    return;
  }
  switch (node.kind) {
    case NodeKind::kFold:
    case NodeKind::kShowdown:
      // No decision below: both modes' values are the same.
      walk(node_index, context, player, opp_reach, out, average);
      std::copy(out.begin(), out.end(), best.begin());
      return;
    case NodeKind::kChance: {
      // Every river under the dealt turn, as `walk_deal` deals them.
      const TurnDeal& deal = *static_cast<const TurnDeal*>(context.turn_deal);
      const std::uint32_t child = node.children[0];
      SmallList<Card, kCardCount> live;
      for (int c = 0; c < kCardCount; ++c)
        if (!(context.dead & card_bit(static_cast<Card>(c)))) live.push_back(static_cast<Card>(c));
      SmallList<Card, kCardCount> rivers;
      if (deal.river) rivers.push_back(*deal.river);
      else
        for (const Card c : live) rivers.push_back(c);
      // Only a measure step's walks reach a dealt turn's chance nodes here,
      // side by side: a share of the step's slots (`RiverSlots`).
      PLO_CHECK(context.parallel != 0 && context.river_slots != nullptr);
      RiverSlots& shared = *context.river_slots;
      const std::size_t ring =
          river_ring(static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())),
                     shared.walks_left.load(std::memory_order_relaxed), rivers.size());
      const RiverSlotLease lease(shared, ring);
      // Slot k % ring holds river k's average values, slot ring + k % ring
      // its best response's.
      std::array<std::span<float>, 2 * kCardCount> spans;
      for (std::size_t i = 0; i < ring; ++i) {
        spans[i] = lease.zeroed(i, 0, out.size());
        spans[ring + i] = lease.zeroed(i, 1, out.size());
      }
      std::fill(out.begin(), out.end(), 0.0f);
      std::fill(best.begin(), best.end(), 0.0f);
      ordered_ring(
          rivers.size(), 1, ring, true,
          [&](std::size_t k, std::size_t) {
            walk_dealt(child, deal_river(context.dead, deal, rivers[k]), rivers[k], player, opp_reach,
                       spans[k % ring], average, spans[ring + k % ring]);
          },
          [&](std::size_t k) {
            simd::add(out.data(), spans[k % ring].data(), out.size());
            simd::add(best.data(), spans[ring + k % ring].data(), best.size());
          });
      const std::size_t n = std::max<std::size_t>(rivers.size(), 1);
      const float scale = (1.0f / static_cast<float>(44 - context.board_len)) * static_cast<float>(live.size()) /
                          static_cast<float>(n);
      for (float& x : out) x *= scale;
      for (float& x : best) x *= scale;
      record(node_index, player, opp_reach, out, {}, average.mode);
      record(node_index, player, opp_reach, best, {}, responding.mode);
      return;
    }
    case NodeKind::kDecision:
      break;
  }

  if (!stores[node_index]) fatal("decision store");
  Store& store = *stores[node_index];
  const std::size_t actions = node.children.size();
  if (node.player == player) {
    Frames children(actions, out.size());
    Frames best_children(actions, out.size());
    for (std::size_t a = 0; a < actions; ++a)
      walk_pair(node.children[a], context, player, opp_reach, children[a], best_children[a]);
    close_own(node_index, store, context, average, player, children.all(), out);
    record(node_index, player, opp_reach, out, children.all(), average.mode);
    close_own(node_index, store, context, responding, player, best_children.all(), best);
    record(node_index, player, opp_reach, best, best_children.all(), responding.mode);
    return;
  }

  // The opponent's average strategy, read once for both.
  const Frames strategy_frame(1, FrameKind::strategies);
  opponent_strategy(node_index, store, context, average.mode, average.gamma, 1 - player, opp_reach,
                    strategy_frame.vector(0));
  const std::span<const float> strategy = strategy_frame[0];
  std::fill(out.begin(), out.end(), 0.0f);
  std::fill(best.begin(), best.end(), 0.0f);
  const Frames reach(1, opp_reach.size());
  const Frames value(2, out.size());
  for (std::size_t a = 0; a < actions; ++a) {
    std::fill(value[0].begin(), value[0].end(), 0.0f);
    std::fill(value[1].begin(), value[1].end(), 0.0f);
    if (reach_after(opp_reach, strategy, a, reach[0]))
      walk_pair(node.children[a], context, player, reach[0], value[0], value[1]);
    simd::add(out.data(), value[0].data(), out.size());
    simd::add(best.data(), value[1].data(), best.size());
  }
  record(node_index, player, opp_reach, out, {}, average.mode);
  record(node_index, player, opp_reach, best, {}, responding.mode);
}

void Game::flop_chance(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
                       std::span<float> out, WalkMode mode) {
  FlopChances& f = *flop_chances;
  if (f.slot.empty()) f.slot.assign(tree.nodes.size() * 4, 0);
  const std::size_t key = (std::size_t{node} * 2 + static_cast<std::size_t>(player)) * 2 +
                          (mode == WalkMode::best_response ? 1 : 0);
  PLO_CHECK(key < f.slot.size());
  if (!f.evaluated) {
    // A tree reaches each node once per walk.
    PLO_CHECK(f.slot[key] == 0);
    FlopChance c;
    c.node = node;
    c.player = player;
    c.mode = mode;
    c.dead = context.dead;
    c.board_len = context.board_len;
    c.reach.assign(opp_reach.begin(), opp_reach.end());
    f.chances.push_back(std::move(c));
    f.slot[key] = static_cast<std::uint32_t>(f.chances.size());
    // The opponent's reach into later chance nodes does not depend on
    // these values, so zeros gather every chance node the walk will reach.
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  if (f.slot[key] == 0) fatal("a flop chance node gathered before its values are read");
  const std::vector<float>& values = f.chances[f.slot[key] - 1].values;
  PLO_CHECK(values.size() == out.size());
  std::copy(values.begin(), values.end(), out.begin());
}

namespace {

// Points `flop_chances` at a measure's chance nodes while its walks run.
struct ChancesScope {
  FlopChances*& slot;
  ChancesScope(FlopChances*& s, FlopChances& chances) : slot(s) { slot = &chances; }
  ~ChancesScope() { slot = nullptr; }
};

}  // namespace

std::unique_ptr<MeasureSteps> Game::begin_measure() {
  // The arrays below and the turn deals it walks would otherwise stand beside
  // what the last iteration's deals left in the pool threads' heaps.
  engine::platform::release_free_heap();
  auto m = std::make_unique<MeasureSteps>();
  {
    // The first round only gathers the chance nodes; its figures are not read.
    const ChancesScope scope(flop_chances, m->chances);
    four_walks();
  }
  if (!m->chances.chances.empty()) {
    const CardSet dead = m->chances.chances[0].dead;
    for (const FlopChance& c : m->chances.chances) PLO_CHECK(c.dead == dead);
    for (int c = 0; c < kCardCount; ++c)
      if (!(dead & card_bit(static_cast<Card>(c)))) m->live.push_back(static_cast<Card>(c));
    for (FlopChance& c : m->chances.chances) c.values.assign(ranges[c.player].size(), 0.0f);
  }
  // The average and the best response of a player reach each flop chance
  // node with the same opponent reach (the opponent plays its average in
  // both); such twins are walked together. Compared to the bit, so that a
  // pair that differed would only be walked apart.
  const std::vector<FlopChance>& chances = m->chances.chances;
  m->twin.assign(chances.size(), MeasureSteps::kNoTwin);
  for (std::size_t i = 0; i < chances.size(); ++i) {
    if (chances[i].mode != WalkMode::average) continue;
    for (std::size_t j = 0; j < chances.size(); ++j) {
      const FlopChance& a = chances[i];
      const FlopChance& b = chances[j];
      if (b.mode != WalkMode::best_response || b.node != a.node || b.player != a.player ||
          m->twin[j] != MeasureSteps::kNoTwin || b.reach.size() != a.reach.size() ||
          std::memcmp(a.reach.data(), b.reach.data(), a.reach.size() * sizeof(float)) != 0)
        continue;
      m->twin[i] = static_cast<std::uint32_t>(j);
      m->twin[j] = static_cast<std::uint32_t>(i);
      break;
    }
  }
  return m;
}

bool Game::measure_step(MeasureSteps& m, std::chrono::steady_clock::time_point deadline) {
  FlopChances& f = m.chances;
  if (f.evaluated) return true;
  if (f.chances.empty()) {
    f.evaluated = true;
    return true;
  }
  // A piece starts only before the deadline, or when it is the first of the
  // call: every call gets somewhere, however short its time.
  std::atomic<bool> started{false};
  const auto may_start = [&] {
    return !started.exchange(true) || std::chrono::steady_clock::now() < deadline;
  };
  const std::vector<Card>& live = m.live;
  const BucketSource source = bucket_source();
  if (!m.buckets_ready) {
    // Each builds 48 river tables on one thread; kept by the abstraction.
    tbb::parallel_for(std::size_t{0}, live.size(), [&](std::size_t i) {
      if (may_start()) turn_buckets(source, live[i]);
    });
    for (const Card turn : live)
      if (abstraction->turn_buckets[turn].peek() == nullptr) return false;
    m.buckets_ready = true;
  }
  const std::uint8_t board_len = f.chances[0].board_len;
  std::optional<RiverSlots> slots;
  while (m.turn < live.size()) {
    const Card turn = live[m.turn];
    if (!m.turn_begun) {
      m.turn_begun = true;
      m.walked.assign(f.chances.size(), 0);
      m.turn_values.resize(f.chances.size());
    }
    // A view between two steps may have put another turn in the cache: the
    // rivers are then built again, alike.
    const std::shared_ptr<const TurnDeal> held = cached_turn_deal(turn);
    const TurnDeal& deal = *held;
    bool rivers = true;
    tbb::parallel_for(std::size_t{0}, live.size(), [&](std::size_t i) {
      const Card river = live[i];
      if (river != turn && deal.rivers[river].peek() == nullptr && may_start())
        deal.rivers[river].get([&] { return river_data(source, turn, river, false); });
    });
    for (const Card river : live)
      if (river != turn && deal.rivers[river].peek() == nullptr) rivers = false;
    if (!rivers) return false;
    WalkContext below = deal_turn(f.chances[0].dead, deal);
    below.parallel = 1;  // the rivers under each chance node as pool tasks
    const auto walks_this_task = [&](std::size_t i) {
      // A best response with a twin is walked by its twin's task (which
      // marks it walked meanwhile: not read here).
      return !(m.twin[i] != MeasureSteps::kNoTwin && f.chances[i].mode == WalkMode::best_response) &&
             m.walked[i] == 0;
    };
    // Held for this step only: a save or a view between steps finds them gone.
    if (!slots) {
      const auto threads = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
      std::size_t len = 0;
      for (const FlopChance& c : f.chances) len = std::max(len, c.values.size());
      slots.emplace(river_slot_capacity(threads, live.size() - 1), len);
    }
    std::uint32_t walks = 0;
    for (std::size_t i = 0; i < f.chances.size(); ++i) walks += walks_this_task(i) ? 1 : 0;
    slots->walks_left.store(walks);
    below.river_slots = &*slots;
    tbb::parallel_for(std::size_t{0}, f.chances.size(), [&](std::size_t i) {
      const FlopChance& c = f.chances[i];
      const std::uint32_t twin = m.twin[i];
      if (!walks_this_task(i)) return;
      // Ended, walked or not: the walks still running may take more slots.
      struct Ended {
        std::atomic<std::uint32_t>& left;
        ~Ended() { left.fetch_sub(1); }
      } ended{slots->walks_left};
      if (!may_start()) return;
      WalkParams params;
      params.mode = c.mode;
      m.turn_values[i].assign(c.values.size(), 0.0f);
      // A thread that waits for this walk's rivers takes no other chance
      // node's walk meanwhile: otherwise walks stack up on one thread, each
      // holding its ring of river values.
      tbb::this_task_arena::isolate([&] {
        if (twin == MeasureSteps::kNoTwin) {
          walk_dealt(tree.nodes[c.node].children[0], below, turn, c.player, c.reach, m.turn_values[i], params);
        } else {
          m.turn_values[twin].assign(c.values.size(), 0.0f);
          walk_dealt(tree.nodes[c.node].children[0], below, turn, c.player, c.reach, m.turn_values[i], params,
                     m.turn_values[twin]);
          m.walked[twin] = 1;
        }
      });
      m.walked[i] = 1;
    });
    // Each chance node adds its turns in card order, whichever call walked them.
    bool all = true;
    for (std::size_t i = 0; i < f.chances.size(); ++i) {
      if (m.walked[i] == 1) {
        simd::add(f.chances[i].values.data(), m.turn_values[i].data(), m.turn_values[i].size());
        m.walked[i] = 2;
      }
      all = all && m.walked[i] == 2;
    }
    if (!all) return false;
    m.turn_begun = false;
    ++m.turn;
  }
  // The scale of the chance-node walk with every live card dealt.
  const float scale = (1.0f / static_cast<float>(44 - board_len)) * static_cast<float>(live.size()) /
                      static_cast<float>(live.size());
  for (FlopChance& c : f.chances)
    for (float& x : c.values) x *= scale;
  m.turn_values.clear();
  // The last turn's river data would stay in the view's cache beside what
  // comes next (a save's window); a view of that turn builds it again.
  {
    std::lock_guard<std::mutex> hold(view_cache->lock);
    view_cache->deal.reset();
  }
  f.evaluated = true;
  return true;
}

Quality Game::finish_measure(MeasureSteps& m) {
  PLO_CHECK(m.chances.evaluated);
  const ChancesScope scope(flop_chances, m.chances);
  return four_walks();
}

void Game::record(std::uint32_t node, int player, std::span<const float> opp_reach, std::span<const float> values,
                  std::span<const std::span<const float>> children, WalkMode mode) {
  if (node >= stats.size() || !stats[node]) return;
  PLO_CHECK(player == 0 || player == 1);
  const int opponent = 1 - player;
  const float t = static_cast<float>(iteration);
  const float w = t * t;
  Stats& s = *stats[node];
  auto add = [&](Sums& sums, float weight) {
    if (weight == 0.0f) return;
    std::vector<float>& value = sums.value[player];
    for (std::size_t h = 0; h < value.size() && h < values.size(); ++h) value[h] += weight * values[h];
    std::vector<float>& reach = sums.reach[opponent];
    for (std::size_t h = 0; h < reach.size() && h < opp_reach.size(); ++h) reach[h] += weight * opp_reach[h];
    if (!children.empty()) {
      const std::size_t hands = values.size();
      PLO_CHECK(sums.action.size() == children.size() * hands);
      for (std::size_t a = 0; a < children.size(); ++a)
        for (std::size_t h = 0; h < hands; ++h) sums.action[a * hands + h] += weight * children[a][h];
    }
  };
  if (mode == WalkMode::update) {
    add(s.all, w);
    if (abstraction && iteration % 15 == 0) add(s.fifteenth, -w);
  } else if (mode == WalkMode::statistics) {
    add(s.fifteenth, w);
  }
}

std::vector<float> Game::block_regrets(std::uint32_t node, const Store& store, const WalkContext& context) const {
  const std::uint64_t b = level_block(store, context);
  PLO_CHECK(b < store.blocks && b < store.visits.size());
  std::vector<float> regrets(store.block_len);
  std::uint32_t n;
  {
    std::lock_guard<std::mutex> lock(block_lock(node, store, b));
    n = store.visit_count(b);
    const float h = (store.squared ? 3.0f : 2.0f) / (1.0f + static_cast<float>(n));
    store.read_block_regrets(b, regrets);
    for (float& x : regrets) x *= h;
  }
  if (store.next) {
    const std::vector<float> coarser = block_regrets(node, *store.next, context);
    const float w = static_cast<float>(n) / (32.0f + static_cast<float>(n));
    for (std::size_t i = 0; i < regrets.size() && i < coarser.size(); ++i)
      regrets[i] = coarser[i] * (1.0f - w) + regrets[i] * w;
  }
  return regrets;
}

void Game::block_update(std::uint32_t node, Store& store, const WalkContext& context, const double* deltas,
                        const float* additions) {
  if (t_pending != nullptr) {
    PendingUpdate u{node, &store, context, {}, {}};
    if (deltas) u.deltas.assign(deltas, deltas + store.block_len);
    if (additions) u.additions.assign(additions, additions + store.block_len);
    t_pending->push_back(std::move(u));
    return;
  }
  for (Store* level = &store; level != nullptr; level = level->next.get()) {
    const std::uint64_t b = level_block(*level, context);
    PLO_CHECK(b < level->blocks && b < level->visits.size());
    const std::uint64_t rows = level->rows;
    packed::Scratch row(rows);
    std::lock_guard<std::mutex> lock(block_lock(node, *level, b));
    if (deltas != nullptr) {
      const std::uint32_t n = level->add_visit(b);
      float w = static_cast<float>(n) / (static_cast<float>(n) + 1.0f);
      if (level->squared) w = w * w;
      for (std::uint64_t a = 0; a < level->actions; ++a) {
        level->read_regrets(b, a, row.span());
        for (std::uint64_t r = 0; r < rows; ++r)
          row[r] = static_cast<float>(deltas[a * rows + r]) + row[r] * w;
        level->write_regrets(b, a, row.span());
      }
    }
    if (additions != nullptr) {
      const std::uint32_t n = level->visit_count(b);
      const float w = static_cast<float>(n) / (static_cast<float>(n) + 1.0f);
      for (std::uint64_t a = 0; a < level->actions; ++a) {
        level->read_sums(b, a, row.span());
        for (std::uint64_t r = 0; r < rows; ++r) row[r] = row[r] * w + additions[a * rows + r];
        level->write_sums(b, a, row.span());
      }
    }
  }
}

std::vector<float> Game::block_average(std::uint32_t node, const Store& store, const WalkContext& context) const {
  const std::uint64_t b = level_block(store, context);
  PLO_CHECK(b < store.blocks);
  const std::uint64_t actions = store.actions, rows = store.rows;
  std::vector<float> sums(store.block_len);
  std::vector<std::uint8_t> positive(rows, 0);
  std::uint32_t n;
  {
    std::lock_guard<std::mutex> lock(block_lock(node, store, b));
    store.read_block_sums(b, sums);
    n = store.visits.empty() ? 0 : store.visit_count(b);
  }
  for (std::uint64_t a = 0; a < actions; ++a)
    for (std::uint64_t r = 0; r < rows; ++r) positive[r] |= sums[a * rows + r] > 0.0f;
  std::vector<float> own = normalize(sums, actions, rows);
  if (!store.next) return own;
  const std::vector<float> coarser = block_average(node, *store.next, context);
  const float w = static_cast<float>(n) / (32.0f + static_cast<float>(n));
  for (std::uint64_t a = 0; a < actions; ++a)
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::size_t i = a * rows + r;
      own[i] = positive[r] ? w * own[i] + (1.0f - w) * coarser[i] : coarser[i];
    }
  return own;
}

std::vector<std::pair<Card, Card>> Game::draw_deals() {
  if (!abstraction) fatal("the spot is abstracted");
  std::vector<Card> live;
  for (int c = 0; c < kCardCount; ++c)
    if (live_index[c] != kBoardCard) live.push_back(static_cast<Card>(c));
  const std::uint64_t l = live.size();
  std::uint64_t k = abstraction->config.boards == 0 ? 1 : abstraction->config.boards;
  k = std::min(k, l);

  if (deck.size() < deck_pos + k) {
    deck = live;
    for (std::uint64_t j = l - 1; j >= 1; --j) {
      const std::uint64_t i = splitmix_next(rng) % (j + 1);
      std::swap(deck[j], deck[i]);
    }
    deck_pos = 0;
  }
  std::vector<Card> turns(deck.begin() + static_cast<std::ptrdiff_t>(deck_pos),
                          deck.begin() + static_cast<std::ptrdiff_t>(deck_pos + k));
  std::vector<Card> rivers(k);
  for (std::uint64_t i = 0; i < k; ++i) {
    Card r;
    do {
      r = live[splitmix_next(rng) % l];
    } while (r == turns[i]);
    rivers[i] = r;
  }
  deck_pos += k;
  std::vector<std::pair<Card, Card>> pairs(k);
  for (std::uint64_t i = 0; i < k; ++i) pairs[i] = {turns[i], rivers[i]};
  return pairs;
}

void Game::iterate_sampled() {
  const std::uint32_t t = iteration;
  // A view's turn deal would stand beside this iteration's deals: its river
  // data is built again by the next view that needs it.
  {
    std::lock_guard<std::mutex> hold(view_cache->lock);
    view_cache->deal.reset();
  }
  const std::vector<std::pair<Card, Card>> pairs = draw_deals();
  const std::uint64_t k = pairs.size();
  const std::uint64_t l = live_count;
  std::vector<Card> turns(k), rivers(k);
  for (std::uint64_t i = 0; i < k; ++i) std::tie(turns[i], rivers[i]) = pairs[i];

  std::vector<std::unique_ptr<TurnDeal>> made(k);
  std::vector<double> masses(k);
  const BucketSource source = bucket_source();
  // A deal's walk counts kDealUnits units for each node it passes. Making a
  // deal counts kTableUnits for each river table it builds: the turn's 48
  // when its buckets are new (counted as each is done: a long build must move
  // the figure), then the deal's own river.
  const std::uint64_t steps = progress != nullptr ? std::max<std::uint64_t>(progress_steps.empty() ? 0 : progress_steps[0], 1) : 0;
  std::vector<std::uint64_t> making(k, 0);
  std::uint64_t lead = 0;
  // Each build runs on one thread, beside deals whose buckets are kept and
  // take a moment: fewer builds than threads leave the rest idle, and their
  // share of the iteration's time grows by as much (the one turn left after
  // two iterations took a sixth of a later one at 8 threads, counted 2 %).
  std::uint64_t fresh = 0;
  for (std::uint64_t i = 0; i < k; ++i) fresh += abstraction->turn_buckets[turns[i]].peek() == nullptr ? 1 : 0;
  const auto threads = static_cast<std::uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  const std::uint64_t build_table_units =
      fresh == 0 ? kTableUnits : kTableUnits * threads * ((fresh + threads - 1) / threads) / fresh;
  for (std::uint64_t i = 0; i < k && progress != nullptr; ++i) {
    const bool built = abstraction->turn_buckets[turns[i]].peek() != nullptr;
    making[i] = built ? kTableUnits : kTurnBucketRivers * build_table_units + kTableUnits;
    lead += making[i];
  }
  progress_begin(t % 15 == 0 ? 4 : 2, steps * k * kDealUnits, k * kDealUnits, lead);
  progress_step_units = kDealUnits;
  tbb::parallel_for(std::uint64_t{0}, k, [&](std::uint64_t i) {
    BuildCount built{progress, build_table_units, 0};
    turn_buckets(source, turns[i], progress != nullptr ? &built : nullptr);
    made[i] = std::make_unique<TurnDeal>(turns[i], rivers[i]);
    made[i]->rivers[rivers[i]].get([&] { return river_data(source, turns[i], rivers[i], true); });
    std::vector<float> reach1 = ranges[1].weights;
    for (Card c : {turns[i], rivers[i]})
      for (std::uint32_t h : holders[1][c]) reach1[h] = 0.0f;
    std::vector<float> f(ranges[0].size());
    fold_values(0, reach1, 1.0, f);
    for (Card c : {turns[i], rivers[i]})
      for (std::uint32_t h : holders[0][c]) f[h] = 0.0f;
    double mass = 0.0;
    for (std::size_t h = 0; h < f.size(); ++h) mass += static_cast<double>(ranges[0].weights[h]) * f[h];
    masses[i] = mass;
    progress_unit(making[i] - std::min(making[i], built.added));
  });
  progress_walked(0);
  std::uint64_t walked = 0;
  double mass_sum = 0.0;
  for (double m : masses) mass_sum += m;
  const double g = mass_sum / static_cast<double>(k) * static_cast<double>(l * (l - 1)) /
                   static_cast<double>((l - 8) * (l - 9)) / pair_weight;
  deals = std::move(made);

  const double w = static_cast<double>(t) * static_cast<double>(t);
  sample_sums[2] += w * g;
  sample_sums[6] += w;

  WalkParams params;
  params.mode = WalkMode::update;
  const float x = static_cast<float>(t - 1);
  params.alpha = params.beta = params.gamma = x / (x + 1.0f);
  WalkContext root;
  for (int i = 0; i < 3; ++i) root.dead |= card_bit(board[i]);
  root.board_len = 3;
  root.parallel = 1;

  auto walker_value = [&](int p, WalkMode mode) {
    WalkParams pp = params;
    pp.mode = mode;
    std::vector<float> out(ranges[p].size(), 0.0f);
    walk(0, root, p, ranges[1 - p].weights, out, pp);
    progress_walked(++walked);
    double sum = 0.0;
    for (std::size_t h = 0; h < out.size(); ++h) sum += static_cast<double>(ranges[p].weights[h]) * out[h];
    return sum / pair_weight;
  };
  std::array<double, 2> current{};
  const int first = 1 - static_cast<int>(t % 2);
  for (int p : {first, 1 - first}) {
    current[p] = walker_value(p, WalkMode::update);
    sample_sums[p] += w * current[p];
  }
  if (t % 15 == 0) {
    sample_sums[7] += w;
    sample_sums[5] += w * g;
    for (int p = 0; p < 2; ++p) {
      const double average = walker_value(p, WalkMode::statistics);
      sample_sums[3 + p] += w * (average - current[p]);
    }
  }
  deals.clear();
}

}  // namespace plo
