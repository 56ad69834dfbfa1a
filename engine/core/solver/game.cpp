#include "core/solver/game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/eval.h"
#include "core/gigabytes.h"
#include "core/solver/fresh.h"
#include "core/solver/showdown/lanes.h"
#include "core/utf8.h"

namespace plo {

namespace {

std::string advice(std::uint8_t start_street, const SpotConfig& config, bool abstracted) {
  if (!abstracted)
    return start_street == 0 ? "Solve the flop with hand abstraction, or narrow the ranges."
                             : "Use fewer bet sizes, a smaller stack or narrower ranges.";
  if (config.abstraction && config.abstraction->turn_exact)
    return "Group the turn into buckets instead of keeping every hand apart, or use fewer bet sizes, "
           "a smaller stack or narrower ranges.";
  return "Use a smaller texture, fewer buckets or fewer bet sizes.";
}

Failure too_large(std::uint64_t needed, std::uint64_t available, const std::string& advice_text) {
  const GigabytePair figures = gigabytes_apart(needed, available);
  return fail("This spot needs about " + figures.needed + " GB, more than the " + figures.available +
              " GB available. " + advice_text);
}

// Complete boards of an exact game in runout-number order, and the index
// from the dealt cards' live numbers to that order.
void number_runouts(const std::vector<Card>& board, const LiveIndex& live, std::uint64_t live_count,
                    std::vector<std::uint32_t>& runout_index,
                    std::vector<std::vector<Card>>& complete) {
  std::vector<Card> live_cards;
  for (int c = 0; c < kCardCount; ++c)
    if (live[c] != kBoardCard) live_cards.push_back(static_cast<Card>(c));
  if (board.size() == 5) {
    runout_index.assign(1, 0);
    complete.push_back(board);
  } else if (board.size() == 4) {
    runout_index.resize(live_count);
    for (Card r : live_cards) {
      runout_index[live[r]] = live[r];
      complete.push_back(board);
      complete.back().push_back(r);
    }
  } else {
    runout_index.assign(live_count * live_count, kNoRunout);
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < live_cards.size(); ++i)
      for (std::size_t j = i + 1; j < live_cards.size(); ++j) {
        const Card t = live_cards[i], r = live_cards[j];
        runout_index[live[t] * live_count + live[r]] = n;
        runout_index[live[r] * live_count + live[t]] = n;
        complete.push_back(board);
        complete.back().push_back(t);
        complete.back().push_back(r);
        ++n;
      }
  }
}

}  // namespace

std::uint64_t estimate_memory(const Tree& tree, const GameShape& shape, std::uint64_t boards_per_iteration) {
  std::uint64_t total = 0;
  const std::uint64_t hands = shape.hands[0] + shape.hands[1];
  for (const Node& node : tree.nodes) {
    // Statistics cells of the flop nodes of an abstracted game.
    const bool flop_stats = shape.abstracted && node.street == 0;
    if (node.kind == NodeKind::kChance && flop_stats) total = saturating_add(total, saturating_mul(hands, 16));
    if (node.kind != NodeKind::kDecision) continue;
    total = saturating_add(total, store_bytes(shape, node.street, node.player, node.actions.size()));
    if (flop_stats) {
      total = saturating_add(total, saturating_mul(saturating_mul(node.actions.size(), shape.hands[node.player]), 4));
      total = saturating_add(total, saturating_mul(hands, 16));
    }
  }
  const std::uint64_t l = shape.live_count;
  if (shape.abstracted) {
    total = saturating_add(total, saturating_mul(saturating_mul(l, hands), 16));
    return saturating_add(total, saturating_mul(saturating_mul(boards_per_iteration, hands), 40));
  }
  const std::uint64_t boards = shape.start_street == 0 ? l * (l - 1) / 2 : shape.start_street == 1 ? l : 1;
  total = saturating_add(total, saturating_mul(saturating_mul(boards, hands), 8));
  if (boards <= 64) total = saturating_add(total, saturating_mul(saturating_mul(boards, hands), 4));
  return total;
}

namespace {

// What one walk of the tree can hold at once, read off the tree's shape: the
// largest count any part of the tree gives.
struct TreeLoad {
  // Along the deepest line, vectors a hand long: per decision its strategy
  // (a vector per action) and, at the traverser's own, the values of its
  // actions, at the opponent's a reach. From the root (the calling thread's)
  // and from the first street a pool thread walks alone.
  std::uint64_t line_vectors = 0;
  std::uint64_t thread_line_vectors = 0;
  // Per traverser, the most lanes one river batch opens: one, and one per
  // action of each opponent decision under the river's first decision.
  std::array<std::uint64_t, 2> river_lanes{};
  // Exact games, per traverser, in one turn plan: the river chance nodes it
  // reaches (entries) and the opponent's turn strategies (actions, summed).
  std::array<std::uint64_t, 2> turn_entries{};
  std::array<std::uint64_t, 2> turn_strategies{};
  // Abstracted games, per walker: the bytes one deal of a flop chance node
  // journals (every bucketed block it updates, kept until each deal of the
  // node is done, so that the updates land in deal order).
  std::array<std::uint64_t, 2> journal_bytes{};
  std::uint64_t tree_bytes = 0;
  // The most actions of any decision: a view or report holds a strategy
  // and a value vector per action of the node it stands on.
  std::uint64_t most_actions = 0;
  // Reading a player's play for a profile (`read_play`): a strategy (a
  // vector per action) and a reach at every decision of a line, either
  // player's, from the root to the first dealt card on the calling thread and
  // below it, to the end of the line, on each pool thread.
  std::uint64_t read_line_vectors = 0;
  std::uint64_t thread_read_line_vectors = 0;
  // Per player, the records that reading makes: one per decision of theirs
  // and board it is read on (every sequence of dealt cards, twins apart).
  std::array<std::uint64_t, 2> seen_records{};
  // The aims profiles leave on every decision they can steer, both players':
  // targets, offsets, measured shares and base, a number per block and action.
  std::uint64_t aim_bytes = 0;
};

// What one journaled update holds besides its numbers: the record, two
// vector headers and the allocator's bookkeeping.
constexpr std::uint64_t kJournalEntryBytes = 160;

// A node view or equity request, besides a vector per action: the reaches,
// masses, values and strengths of both players (ten), and the equity's
// per-hand sums and weights in f64, its totals and one chunk's (sixteen).
constexpr std::uint64_t kRequestVectors = 26;
// One card of a run-out report, besides two vectors per action (strategy and
// action values): the view after the card (eight), the masses it weighs by
// (two) and that card's equity, its sums, one chunk's, table and lanes
// (eighteen).
constexpr std::uint64_t kReportCardVectors = 28;

// One record of a profile's reading, besides its shares: the record, its
// shares' allocation, the room its lists keep as they grow (each up to twice
// what it holds, and a list and the one it is moved into side by side), its
// key in the set that keeps the first of a node and board, and its place in
// the lists by node.
constexpr std::uint64_t kSeenRecordBytes = 320;
// An aim's four vectors: their headers and the allocator's bookkeeping.
constexpr std::uint64_t kAimBytes = 192;

// The engine's resident size before any spot: its code, libraries and pool.
constexpr std::uint64_t kProgramBytes = std::uint64_t{8} << 20;

struct LoadCounter {
  const Tree& tree;
  const GameShape& shape;
  TreeLoad load;

  std::uint64_t line(std::uint32_t i, int traverser) const {
    const Node& node = tree.nodes[i];
    std::uint64_t deepest = 0;
    for (std::uint32_t c : node.children) deepest = std::max(deepest, line(c, traverser));
    if (node.kind != NodeKind::kDecision) return deepest;
    const std::uint64_t actions = node.actions.size();
    return saturating_add(deepest, node.player == traverser ? 2 * actions : actions + 1);
  }
  // The longest line from the nodes of `street` that follow a dealt card.
  std::uint64_t street_line(std::uint32_t i, std::uint8_t street, bool first) const {
    const Node& node = tree.nodes[i];
    if (first && node.street == street && node.kind == NodeKind::kDecision)
      return std::max(line(i, 0), line(i, 1));
    std::uint64_t deepest = 0;
    for (std::uint32_t c : node.children)
      deepest = std::max(deepest, street_line(c, street, node.kind == NodeKind::kChance));
    return deepest;
  }

  void river_subtree(std::uint32_t i, std::array<std::uint64_t, 2>& lanes) const {
    const Node& node = tree.nodes[i];
    if (node.kind == NodeKind::kDecision) lanes[1 - node.player] += node.actions.size();
    for (std::uint32_t c : node.children) river_subtree(c, lanes);
  }

  void turn_subtree(std::uint32_t i, std::uint64_t& entries, std::array<std::uint64_t, 2>& strategies) const {
    const Node& node = tree.nodes[i];
    if (node.kind == NodeKind::kChance) {
      ++entries;
      return;
    }
    if (node.kind == NodeKind::kDecision) strategies[1 - node.player] += node.actions.size();
    for (std::uint32_t c : node.children) turn_subtree(c, entries, strategies);
  }

  void journal_subtree(std::uint32_t i, std::array<std::uint64_t, 2>& bytes) const {
    const Node& node = tree.nodes[i];
    if (node.kind == NodeKind::kDecision && node.street > shape.start_street) {
      // The walker's own decisions journal regret deltas (f64), the
      // opponent's strategy additions (f32).
      const std::uint64_t block = saturating_mul(node.actions.size(), street_rows(shape, node.street, node.player));
      for (int p = 0; p < 2; ++p)
        bytes[p] = saturating_add(bytes[p], saturating_add(saturating_mul(block, node.player == p ? 8 : 4),
                                                           kJournalEntryBytes));
    }
    for (std::uint32_t c : node.children) journal_subtree(c, bytes);
  }

  // The longest line of `read_play` from node i: to the first dealt card, or
  // `through` every later one (an abstracted game reads no further than the
  // flop's).
  std::uint64_t read_line(std::uint32_t i, bool through) const {
    const Node& node = tree.nodes[i];
    if (node.kind == NodeKind::kChance)
      return through && !shape.abstracted && !node.children.empty() ? read_line(node.children[0], true) : 0;
    std::uint64_t deepest = 0;
    for (std::uint32_t c : node.children) deepest = std::max(deepest, read_line(c, through));
    if (node.kind != NodeKind::kDecision) return deepest;
    return saturating_add(deepest, node.actions.size() + 1);
  }
  // The longest such line below the first dealt card of any line from node i.
  std::uint64_t read_below(std::uint32_t i) const {
    const Node& node = tree.nodes[i];
    if (node.kind == NodeKind::kChance)
      return shape.abstracted || node.children.empty() ? 0 : read_line(node.children[0], true);
    std::uint64_t deepest = 0;
    for (std::uint32_t c : node.children) deepest = std::max(deepest, read_below(c));
    return deepest;
  }

  // `first`: the node is the tree's root or comes right after a dealt card.
  void visit(std::uint32_t i, bool first) {
    const Node& node = tree.nodes[i];
    if (node.kind == NodeKind::kDecision) {
      const std::uint64_t dealt = node.street - shape.start_street;
      const std::uint64_t l = shape.live_count;
      if (!shape.abstracted || dealt == 0) {
        const std::uint64_t sequences = dealt == 0 ? 1 : dealt == 1 ? l : saturating_mul(l, l > 0 ? l - 1 : 0);
        load.seen_records[node.player] = saturating_add(load.seen_records[node.player], sequences);
      }
      // Bucketed decisions (an abstracted game's later streets) take no aim.
      if (!shape.abstracted || dealt == 0 || (node.street == 1 && shape.turn_exact)) {
        const std::uint64_t numbers = saturating_mul(street_blocks(shape, node.street).total(), node.actions.size());
        load.aim_bytes = saturating_add(load.aim_bytes, saturating_add(saturating_mul(numbers, 16), kAimBytes));
      }
    }
    // The node, its vectors and their allocator's bookkeeping, and its
    // count of progress steps.
    load.tree_bytes = saturating_add(load.tree_bytes, sizeof(Node) + node.actions.capacity() * sizeof(Action) +
                                                          node.children.capacity() * sizeof(std::uint32_t) + 32 +
                                                          sizeof(std::uint32_t));
    if (node.kind == NodeKind::kDecision) load.most_actions = std::max<std::uint64_t>(load.most_actions, node.actions.size());
    if (first && node.kind == NodeKind::kDecision && node.street == 2) {
      std::array<std::uint64_t, 2> lanes{1, 1};
      river_subtree(i, lanes);
      for (int p = 0; p < 2; ++p) load.river_lanes[p] = std::max(load.river_lanes[p], lanes[p]);
    }
    if (first && !shape.abstracted && node.kind == NodeKind::kDecision && node.street == 1) {
      std::uint64_t entries = 0;
      std::array<std::uint64_t, 2> strategies{};
      turn_subtree(i, entries, strategies);
      for (int p = 0; p < 2; ++p) {
        load.turn_entries[p] = std::max(load.turn_entries[p], entries);
        load.turn_strategies[p] = std::max(load.turn_strategies[p], strategies[p]);
        // The all-in entries of a river card share one batch, a lane each.
        load.river_lanes[p] = std::max(load.river_lanes[p], entries);
      }
    }
    if (shape.abstracted && node.kind == NodeKind::kChance && node.street == 0) {
      std::array<std::uint64_t, 2> bytes{};
      journal_subtree(i, bytes);
      for (int p = 0; p < 2; ++p) load.journal_bytes[p] = std::max(load.journal_bytes[p], bytes[p]);
    }
    for (std::uint32_t c : node.children) visit(c, node.kind == NodeKind::kChance);
  }
};

TreeLoad tree_load(const Tree& tree, const GameShape& shape) {
  LoadCounter counter{tree, shape, {}};
  if (tree.nodes.empty()) return counter.load;
  counter.visit(0, true);
  counter.load.line_vectors = std::max(counter.line(0, 0), counter.line(0, 1));
  counter.load.read_line_vectors = counter.read_line(0, false);
  counter.load.thread_read_line_vectors = counter.read_below(0);
  // Pool threads walk the deals below the flop of an abstracted game, the
  // river cards of an exact one, and nothing alone in a river-start game.
  if (shape.start_street < 2) {
    const std::uint8_t street = shape.abstracted ? 1 : 2;
    counter.load.thread_line_vectors = counter.street_line(0, street, false);
  }
  return counter.load;
}

}  // namespace

std::uint64_t working_memory(const Tree& tree, const GameShape& shape, std::uint64_t boards_per_iteration,
                             std::uint64_t threads, std::uint64_t twin_cards) {
  const TreeLoad load = tree_load(tree, shape);
  const std::array<std::uint64_t, 2> h = shape.hands;
  const std::uint64_t vector = saturating_mul(std::max(h[0], h[1]), 4);
  // Per thread: the card-removal sums, small scratch and what its heap keeps
  // of what it freed, the frame stack of the deepest line it walks alone, one
  // river batch (each lane the opponent's reach and, with a showdown, two sums
  // a traverser hand) and, in an exact flop game, one turn plan (each entry a
  // reach, and the average and best-response values of the entry and of its
  // card in flight).
  std::uint64_t per_thread = std::uint64_t{2} << 20;
  per_thread = saturating_add(per_thread, saturating_mul(load.thread_line_vectors, vector));
  // The card-removal sums' scratch that grows with the ranges and stays with
  // its thread: the lanes' reaches by opponent hand (16 bytes a hand) and
  // the codes of the traverser hands one sweep reads (24 bytes a hand). A
  // river-start game with more threads than lane groups splits each sweep
  // into up to four ranges of hands; the most groups give the fewest ranges.
  std::uint64_t split = 1;
  if (shape.start_street == 2 && threads > 1) {
    const std::uint64_t groups = std::max<std::uint64_t>(
        1, (std::max(load.river_lanes[0], load.river_lanes[1]) + kLanes - 1) / kLanes);
    split = std::clamp<std::uint64_t>((threads + groups - 1) / groups, 1, 4);
  }
  std::uint64_t lane_scratch = 0;
  for (int p = 0; p < 2; ++p)
    lane_scratch = std::max(lane_scratch, saturating_add(saturating_mul(h[1 - p], 16), saturating_mul(h[p], 24) / split));
  // An abstracted game's threads hand their deals' frames and batches back
  // to the heap between deals, and the scratch below and a report's cards
  // reuse that memory: the batch and line counted per thread already cover
  // them (peaks measured at 20,000 hands a side, 30 and 1,000 buckets).
  if (!shape.abstracted) per_thread = saturating_add(per_thread, lane_scratch);
  std::uint64_t batch = 0, plan = 0;
  for (int p = 0; p < 2; ++p) {
    const std::uint64_t lane = saturating_add(saturating_mul(h[1 - p], 4), saturating_mul(h[p], 8));
    batch = std::max(batch, saturating_mul(load.river_lanes[p], lane));
    const std::uint64_t entry = saturating_add(saturating_mul(h[1 - p], 4), saturating_mul(h[p], 16));
    plan = std::max(plan, saturating_add(saturating_mul(load.turn_entries[p], entry),
                                         saturating_mul(load.turn_strategies[p], saturating_mul(h[1 - p], 4))));
  }
  // A river-start game walks its whole tree as one batch on the calling
  // thread; below a dealt card every pool thread may hold one.
  const bool one_batch = shape.start_street == 2;
  if (!one_batch) per_thread = saturating_add(per_thread, batch);
  // What the requests on a solve hold besides the walks' own scratch, which
  // stays lent to its thread: a node view or the equity at a node on the
  // calling thread (the view's vectors, the equity's sums in f64 and a
  // showdown table) and, where cards remain to be dealt, a run-out report's
  // card on every pool thread (the view after the card with its values, and
  // the equity there).
  const std::uint64_t actions = load.most_actions;
  const std::uint64_t request_vectors = saturating_add(kRequestVectors, actions);
  const std::uint64_t card_vectors = saturating_add(kReportCardVectors, saturating_mul(2, actions));
  if (!one_batch && !shape.abstracted) per_thread = saturating_add(per_thread, saturating_mul(card_vectors, vector));
  // The calling thread: the program itself, the frame stack of the whole
  // line and, at an exact flop's chance node, the values of every turn card.
  std::uint64_t shared = kProgramBytes;
  if (one_batch) shared = saturating_add(shared, batch);
  // A save: one window of stores side by side (a store larger than the
  // window is a window of its own) and the statistics cells whole. One
  // request runs at a time, so the larger of the two is held.
  std::uint64_t stores = 0, largest_store = 0, cells = 0;
  for (const Node& node : tree.nodes) {
    const bool flop_stats = shape.abstracted && node.street == 0;
    if (flop_stats && node.kind == NodeKind::kChance) cells = saturating_add(cells, saturating_mul(h[0] + h[1], 16));
    if (node.kind != NodeKind::kDecision) continue;
    const std::uint64_t bytes = store_bytes(shape, node.street, node.player, node.actions.size());
    stores = saturating_add(stores, bytes);
    largest_store = std::max(largest_store, bytes);
    if (flop_stats)
      cells = saturating_add(cells, saturating_add(saturating_mul(h[0] + h[1], 16),
                                                   saturating_mul(node.actions.size(), saturating_mul(h[node.player], 8))));
  }
  const std::uint64_t window = std::min(stores, std::max(largest_store, Game::kSnapshotWindowBytes));
  std::uint64_t requests = std::max(saturating_mul(request_vectors, vector), saturating_add(window, cells));
  shared = saturating_add(shared, saturating_mul(load.line_vectors, vector));
  if (!shape.abstracted && shape.start_street == 0) {
    per_thread = saturating_add(per_thread, plan);
    shared = saturating_add(shared, saturating_mul(kCardCount, vector));
  }
  if (!shape.abstracted && shape.start_street == 1) {
    // A turn-start game plans its whole turn at once, on the calling thread:
    // its river cards run through a ring of two a thread, and the cards a
    // suit swap solves through their twin keep the twin's values aside. The
    // iteration's plan (one value a hand) and the measure's (two) are kept
    // for reuse side by side.
    const std::uint64_t ring = std::min<std::uint64_t>(shape.live_count, 2 * std::max<std::uint64_t>(threads, 1));
    std::uint64_t plans = 0;
    for (int p = 0; p < 2; ++p) {
      const std::uint64_t held = saturating_mul(saturating_add(ring, twin_cards), saturating_mul(h[p], 12));
      plans = std::max(plans, saturating_add(saturating_mul(load.turn_entries[p], held), saturating_mul(plan, 2)));
    }
    shared = saturating_add(shared, plans);
  }
  if (shape.abstracted) {
    // A flop chance node's deals: each one's values, and the journal of
    // every deal's bucketed updates until all are done.
    const std::uint64_t journal = std::max(load.journal_bytes[0], load.journal_bytes[1]);
    shared = saturating_add(shared, saturating_mul(boards_per_iteration, saturating_add(journal, vector)));
    // River data: an iteration's deals hold one river each, its table (hand,
    // value and key of each hand the board leaves) and its buckets (one a
    // hand); a view's or a measure's turn deal holds every river of its turn,
    // without keys. The game lets go of that deal when it iterates and when a
    // measure ends. On one thread the one heap then reuses the deals' memory
    // for the view's, so the larger of the two; on more, the pool threads'
    // heaps keep what they free out of the calling thread's reach (a save
    // after an iteration at 8 threads holds both), so the two.
    const std::uint64_t hands = saturating_add(h[0], h[1]);
    const std::uint64_t rows = shape.river_table_hands != 0 ? std::min(shape.river_table_hands, hands) : hands;
    const std::uint64_t deals =
        saturating_mul(boards_per_iteration, saturating_add(saturating_mul(hands, 4), saturating_mul(rows, 12)));
    const std::uint64_t rivers = shape.live_count > 0 ? shape.live_count - 1 : 0;
    const std::uint64_t turn_deal =
        saturating_mul(rivers, saturating_add(saturating_mul(hands, 4), saturating_mul(rows, 8)));
    shared = saturating_add(shared, threads > 1 ? saturating_add(turn_deal, deals) : std::max(deals, turn_deal));
    // A measure keeps, for each flop chance node, each player and each of
    // the average and the best response, the opponent's reach, the values
    // and the values under the turn being walked, from its first step to its
    // last: beside the view or the save a request between two steps makes,
    // and beside the turn deal the steps walk. A step's walks side by side
    // also share the slots of their rivers' values (`RiverSlots`), both
    // modes' values a slot. (Counted instead in the deals' room, which the
    // measure gives back to the system as it begins, the figure fell below a
    // measure's peak at 8 threads by up to 2 %: the pool threads' heaps keep
    // part of each turn's rivers apart from the next.)
    std::uint64_t flop_chances = 0;
    for (const Node& node : tree.nodes)
      if (node.street == 0 && node.kind == NodeKind::kChance) ++flop_chances;
    const std::uint64_t slots = saturating_mul(
        river_slot_capacity(static_cast<std::size_t>(std::max<std::uint64_t>(threads, 1)), rivers), 2 * vector);
    const std::uint64_t arrays = saturating_mul(flop_chances, saturating_mul(hands, 24));
    requests = saturating_add(arrays, std::max(requests, slots));
  }
  shared = saturating_add(shared, requests);
  // A play profile: what reading a player's play holds while it is applied
  // (records, and the lines' strategies and reaches, which stay with their
  // threads), and the aims it leaves. Whatever else a request holds besides
  // comes after it, beside what it leaves.
  shared = saturating_add(shared, saturating_mul(load.read_line_vectors, vector));
  // Below a dealt card the pool threads' stacks already hold their walks'
  // lines, of as many vectors a decision or more; only a longer line grows them.
  if (load.thread_read_line_vectors > load.thread_line_vectors)
    per_thread = saturating_add(
        per_thread, saturating_mul(load.thread_read_line_vectors - load.thread_line_vectors, vector));
  shared = saturating_add(shared, saturating_mul(std::max(load.seen_records[0], load.seen_records[1]), kSeenRecordBytes));
  shared = saturating_add(shared, load.aim_bytes);
  // The hands' own records: range, weights, card indexes, same-hand links
  // and card holders.
  shared = saturating_add(shared, saturating_mul(saturating_add(h[0], h[1]), 56));
  shared = saturating_add(shared, load.tree_bytes);
  return saturating_add(shared, saturating_mul(threads, per_thread));
}

namespace {

// The most hands of both ranges that hold neither of two cards off `board`:
// by card and by pair of cards, the hands that hold them.
std::uint64_t river_table_hands(const std::array<Range, 2>& ranges, CardSet board) {
  std::array<std::uint64_t, kCardCount> one{};
  std::vector<std::uint64_t> two(std::size_t{kCardCount} * kCardCount, 0);
  std::uint64_t all = 0;
  for (const Range& range : ranges)
    for (const Hand& hand : range.hands) {
      ++all;
      for (std::size_t i = 0; i < hand.size(); ++i) {
        ++one[hand[i]];
        for (std::size_t j = 0; j < hand.size(); ++j)
          if (j != i) ++two[std::size_t{hand[i]} * kCardCount + hand[j]];
      }
    }
  std::uint64_t most = 0;
  for (int t = 0; t < kCardCount; ++t)
    for (int r = t + 1; r < kCardCount; ++r) {
      if ((board & card_bit(static_cast<Card>(t))) || (board & card_bit(static_cast<Card>(r)))) continue;
      const std::uint64_t held = one[t] + one[r] - two[std::size_t(t) * kCardCount + r];
      most = std::max(most, all - std::min(all, held));
    }
  return most;
}

constexpr const char* kNeverDealtTogether =
    "The two ranges cannot be dealt together: every pair of hands shares a card.";

// Whether some hand of each range (all of weight above 0 once the dead cards
// are out) can be dealt beside the other. Wide ranges meet such a pair within
// the first few hands; only ranges whose every pair shares a card are walked
// in full (2.6e8 pairs when both are every hand holding one card, a fraction
// of a second), and those are refused.
bool dealt_together(const std::array<Range, 2>& ranges) {
  std::vector<CardSet> second;
  second.reserve(ranges[1].size());
  for (const Hand& h : ranges[1].hands) second.push_back(hand_mask(h));
  for (const Hand& h : ranges[0].hands) {
    const CardSet mine = hand_mask(h);
    for (CardSet theirs : second)
      if ((mine & theirs) == 0) return true;
  }
  return false;
}

// What the checks of a spot leave before anything large is allocated: the
// parsed pieces, the shape and the memory estimate. Shared by `create` and
// `estimate` so that the two check in one order and give one figure.
struct Prepared {
  std::vector<Card> board;
  std::array<Range, 2> ranges;
  Tree tree;
  GameShape shape;
  LiveIndex live{};
  std::optional<Abstraction> abstraction;
  bool abstracted = false;
  std::vector<SuitSwap> swaps;
  std::uint64_t estimate = 0;
  // The estimate with what the walks hold besides, on the calling pool's
  // threads: the figure the budget and the machine must hold.
  std::uint64_t complete = 0;
  std::uint64_t budget = 0;
};

Result<Prepared> prepare(const SpotConfig& config) {
  Prepared p;
  auto board_cards = parse_cards(config.board);
  if (!board_cards) return fail(board_cards.error());
  p.board = std::move(board_cards).value();
  if (p.board.size() < 3 || p.board.size() > 5) return fail("The board needs three, four or five cards.");
  if (Status st = validate_numbers(config); !st) return fail(st.error());

  CardSet board_mask = 0;
  for (Card c : p.board) board_mask |= card_bit(c);

  for (int i = 0; i < 2; ++i) {
    if (is_blank(config.ranges[i])) {
      p.ranges[i] = Range::full(board_mask);
    } else {
      auto r = parse_range(config.ranges[i]);
      if (!r) return fail(std::string(kPlayerNames[i]) + " range: " + r.error());
      p.ranges[i] = std::move(r).value();
    }
    p.ranges[i].remove_dead(board_mask);
    if (p.ranges[i].size() == 0)
      return fail(std::string("The ") + kPlayerNames[i] + " range has no hands that fit this board.");
  }
  if (!dealt_together(p.ranges)) return fail(kNeverDealtTogether);

  auto tree = Tree::build(tree_config(config, p.board.size()));
  if (!tree) return fail(tree.error());
  p.tree = std::move(tree).value();

  const std::uint8_t start_street = static_cast<std::uint8_t>(p.board.size() - 3);
  p.live = live_index_table(p.board);
  p.shape.start_street = start_street;
  p.shape.live_count = live_count_of(p.board);
  p.shape.hands = {p.ranges[0].size(), p.ranges[1].size()};

  // Hand and board abstraction only changes flop spots; later spots solve
  // exactly whatever the configuration says.
  p.abstracted = config.abstraction.has_value() && start_street == 0;
  if (p.abstracted) {
    std::array<std::uint64_t, 2> rows = p.shape.hands;
    auto built = Abstraction::build(*config.abstraction, p.board, p.live, rows);
    if (!built) return fail(built.error());
    p.abstraction = std::move(built).value();
    fill_shape(*p.abstraction, p.shape);
    p.shape.river_table_hands = river_table_hands(p.ranges, board_mask);
  }
  const std::uint64_t boards = p.abstracted ? config.abstraction->boards : 0;
  p.estimate = estimate_memory(p.tree, p.shape, boards);
  std::uint64_t twins = 0;
  if (!p.abstracted && start_street < 2) {
    p.swaps = find_swaps(p.board, p.ranges[0], p.ranges[1]);
    if (start_street == 1)
      for (int c = 0; c < kCardCount; ++c)
        for (const SuitSwap& swap : p.swaps)
          if (p.live[c] != kBoardCard && suit_of(static_cast<Card>(c)) == swap.suits[1]) {
            ++twins;
            break;
          }
  }
  const auto threads = static_cast<std::uint64_t>(tbb::this_task_arena::max_concurrency());
  // The stores' formula gives each live turn card's buckets 16 bytes a hand;
  // they hold 4 (one u32 bucket a hand of each player), which the figure
  // the machine must hold counts instead. Its 40 bytes a hand for each deal's
  // river data give way to what the deals and a view's turn deal hold
  // (`working_memory`).
  std::uint64_t held_estimate = p.estimate;
  if (p.abstracted) {
    const std::uint64_t hands = p.shape.hands[0] + p.shape.hands[1];
    held_estimate -= std::min(held_estimate, saturating_mul(saturating_mul(p.shape.live_count, hands), 12));
    held_estimate -= std::min(held_estimate, saturating_mul(saturating_mul(boards, hands), 40));
  }
  p.complete = saturating_add(held_estimate, working_memory(p.tree, p.shape, boards, threads, twins));
  p.budget = budget_bytes(config);
  return p;
}

}  // namespace

Result<SpotEstimate> Game::estimate(const SpotConfig& config) {
  auto prepared = prepare(config);
  if (!prepared) return fail(prepared.error());
  const Prepared& p = *prepared;
  SpotEstimate e;
  e.hands = p.shape.hands;
  e.nodes = p.tree.nodes.size();
  for (const Node& node : p.tree.nodes) e.decisions += node.kind == NodeKind::kDecision;
  e.memory_bytes = p.estimate;
  e.complete_bytes = p.complete;
  e.budget_bytes = p.budget;
  return e;
}

Result<std::unique_ptr<Game>> Game::create(const SpotConfig& config, std::uint64_t memory_limit_bytes,
                                           std::string_view limit_note) {
  auto prepared = prepare(config);
  if (!prepared) return fail(prepared.error());
  Prepared& prep = *prepared;
  const std::vector<Card>& board = prep.board;
  const std::uint8_t start_street = prep.shape.start_street;
  const GameShape& shape = prep.shape;
  const bool abstracted = prep.abstracted;
  const std::uint64_t estimate = prep.estimate;
  const std::uint64_t complete = prep.complete;
  const std::uint64_t budget = prep.budget;
  // The spot's budget and the machine's memory must both hold the whole
  // figure, not only the stores: a spot that fits by it must not run out.
  const std::uint64_t available = memory_limit_bytes != 0 ? std::min(memory_limit_bytes, budget) : budget;
  std::string advice_text = advice(start_street, config, abstracted);
  if (available < budget) advice_text += limit_note;
  if (complete > available) return too_large(complete, available, advice_text);

  try {
    auto game = std::make_unique<Game>();
    Game& g = *game;
    g.tree = std::move(prep.tree);
    g.board = board;
    g.ranges = std::move(prep.ranges);
    g.shape = shape;
    g.live_index = prep.live;
    g.live_count = shape.live_count;
    g.triple_count = triple_count_of(g.live_count);
    for (int p = 0; p < 2; ++p) g.hand_index[p] = HandIndex::build(g.ranges[p].hands, g.live_index);
    g.same_hand = same_hand_links(g.ranges[0].hands, g.ranges[1].hands);
    for (int p = 0; p < 2; ++p) g.holders[p] = CardHolders::build(g.ranges[p].hands);
    g.complete_memory_bytes = complete;
    // Counted once here, so that a walk that leaves a subtree out counts it
    // with one look-up.
    g.count_progress_steps();

    std::vector<std::vector<Card>> complete;
    if (!abstracted) number_runouts(board, g.live_index, g.live_count, g.runout_index, complete);
    const bool keep_keys = complete.size() < 65;
    g.tables.resize(complete.size());
    // One task per board; each writes only its own slot, so the tables land
    // in runout order whatever the scheduling.
    tbb::parallel_for(std::size_t{0}, complete.size(), [&](std::size_t i) {
      const BoardEval eval = BoardEval::build(complete[i]);
      CardSet mask = 0;
      for (Card c : complete[i]) mask |= card_bit(c);
      g.tables[i] = ShowdownTable::scored(eval, g.ranges, g.hand_index, mask, keep_keys);
    });

    g.stores.resize(g.tree.nodes.size());
    for (std::size_t i = 0; i < g.tree.nodes.size(); ++i) {
      const Node& node = g.tree.nodes[i];
      if (node.kind != NodeKind::kDecision) continue;
      auto store = Store::create(shape, node.street, node.player, node.actions.size());
      if (!store) throw std::bad_alloc();
      g.stores[i] = std::move(store).value();
    }
    // The packed arrays come untouched from fresh mappings: fault their pages
    // in on every thread now rather than on the first iteration.
    std::vector<PageSpan> pages;
    for (auto& slot : g.stores)
      for (Store* s = slot ? &*slot : nullptr; s != nullptr; s = s->next.get())
        if (s->packed) {
          pages.push_back({s->packed->regrets16.data(), s->packed->regrets16.size() * sizeof(std::int16_t)});
          pages.push_back({s->packed->sums16.data(), s->packed->sums16.size() * sizeof(std::uint16_t)});
        }
    touch_pages(pages);

    if (abstracted) {
      g.stats.resize(g.tree.nodes.size());
      for (std::size_t i = 0; i < g.tree.nodes.size(); ++i) {
        const Node& node = g.tree.nodes[i];
        if (node.street != 0 || (node.kind != NodeKind::kDecision && node.kind != NodeKind::kChance)) continue;
        const std::size_t action_len =
            node.kind == NodeKind::kDecision ? node.actions.size() * g.ranges[node.player].size() : 0;
        g.stats[i] = std::make_unique<Stats>(
            Stats{Sums::make(g.ranges[0].size(), g.ranges[1].size(), action_len),
                  Sums::make(g.ranges[0].size(), g.ranges[1].size(), action_len)});
      }
      g.rng = kFirstSeed ^ config.abstraction->seed;
      g.abstraction = std::move(prep.abstraction);
    } else {
      g.swaps = std::move(prep.swaps);
      g.rng = kFirstSeed;
    }
    g.block_locks = std::make_unique<std::array<std::mutex, kBlockLocks>>();
    g.rake = config.rake_pct / 100.0;
    g.rake_cap = config.rake_cap > 0 ? config.rake_cap : std::numeric_limits<double>::infinity();
    g.memory_bytes = estimate;
    g.memory_budget_bytes = available;

    std::vector<float> compatible(g.ranges[0].size());
    g.fold_values(0, g.ranges[1].weights, 1.0, compatible);
    double pair_weight = 0.0;
    for (std::size_t i = 0; i < compatible.size(); ++i)
      pair_weight += static_cast<double>(g.ranges[0].weights[i]) * static_cast<double>(compatible[i]);
    // Checked on the hands before anything was built; weights too small for
    // their products in floats still end here.
    if (!(pair_weight > 0)) return fail(kNeverDealtTogether);
    g.pair_weight = pair_weight;
    return game;
  } catch (const std::bad_alloc&) {
    return too_large(complete, available, advice_text);
  }
}

std::size_t Game::decision_count() const {
  std::size_t n = 0;
  for (const Node& node : tree.nodes) n += node.kind == NodeKind::kDecision;
  return n;
}

std::uint64_t Game::first_deal_cards() const { return start_street() == 2 ? 0 : live_count; }

std::uint64_t Game::twin_cards() const {
  if (start_street() == 2) return 0;
  std::uint64_t n = 0;
  for (int c = 0; c < kCardCount; ++c) {
    if (live_index[c] == kBoardCard) continue;
    for (const SuitSwap& s : swaps)
      if (s.suits[1] == suit_of(static_cast<Card>(c))) {
        ++n;
        break;
      }
  }
  return n;
}

WalkContext Game::root_context() const {
  WalkContext ctx;
  for (Card c : board) ctx.dead |= card_bit(c);
  ctx.board_len = static_cast<std::uint8_t>(board.size());
  if (board.size() == 5) ctx.table = &tables[runout_index[0]];
  ctx.parallel = 1;
  return ctx;
}

WalkContext Game::deal(const WalkContext& context, Card card) const {
  PLO_CHECK(card < kCardCount);
  PLO_CHECK(live_index[card] != kBoardCard);
  WalkContext next;
  if (context.board_len == board.size()) {
    std::uint8_t swap = 0;
    Card solved = card;
    for (std::size_t j = 0; j < swaps.size(); ++j)
      if (swaps[j].suits[1] == suit_of(card)) {
        solved = make_card(rank_of(card), swaps[j].suits[0]);
        swap = static_cast<std::uint8_t>(j + 1);
        break;
      }
    next.canonical = live_index[solved];
    next.raw = live_index[card];
    next.swap = swap;
  } else {
    const std::uint64_t n = live_count;
    Card mapped = card;
    if (context.swap > 0) {
      const SuitSwap& s = swaps[context.swap - 1];
      mapped = exchange_suits(card, s.suits[0], s.suits[1]);
    }
    next.canonical = static_cast<std::uint32_t>(context.canonical * n + live_index[mapped]);
    next.raw = static_cast<std::uint32_t>(context.raw * n + live_index[card]);
    next.swap = context.swap;
  }
  next.dead = context.dead | card_bit(card);
  next.board_len = static_cast<std::uint8_t>(context.board_len + 1);
  if (next.board_len == 5) {
    PLO_CHECK(next.raw < runout_index.size());
    const std::uint32_t runout = runout_index[next.raw];
    PLO_CHECK(runout < tables.size());
    next.table = &tables[runout];
  }
  next.parallel = 0;
  return next;
}

void Game::fold_values(std::uint64_t traverser, std::span<const float> opp_reach, double payoff,
                       std::span<float> out) const {
  plo::fold_values(traverser, hand_index, same_hand, opp_reach, payoff, out);
}

}  // namespace plo
