// The recursive pass over the betting tree, in vector form: every hand of the
// traverser at once, the opponent as a reach vector. Work splits into pool
// tasks only above the first dealt card; each task fills its own vector and
// the parent adds them in action or card order, so values do not depend on
// the number of threads.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <tbb/parallel_for.h>

#include "core/iterations.h"
#include "core/solver/frames.h"
#include "core/solver/game.h"
#include "core/solver/parallel.h"
#include "core/solver/showdown/batch.h"
#include "core/solver/simd.h"

namespace plo {

namespace {

// What an abstracted flop's deal walk counts for a showdown node against one
// for any other node: a showdown sorts both ranges' hands by strength and
// sweeps them (four lanes at a time in a river batch), a fold or a decision
// passes over the hands once. On full ranges with 1,000 buckets the
// showdowns took about 60 % of a walk's processor time; counted as one node
// each, the second and third iterations at 8 threads read 10-19 points from
// their time share, counted as 4, 4-11.
constexpr std::uint32_t kShowdownPasses = 4;

struct Twin {
  Card card;
  Card solved;
  std::size_t swap;
};

}  // namespace

void Game::walk(std::uint32_t node_index, const WalkContext& context, int player, std::span<const float> opp_reach,
                std::span<float> out, const WalkParams& params) {
  PLO_CHECK(player == 0 || player == 1);
  PLO_CHECK(node_index < tree.nodes.size());
  const Node& node = tree.nodes[node_index];
  const int opponent = 1 - player;
  PLO_CHECK(out.size() == ranges[player].size() && opp_reach.size() == ranges[opponent].size());

  // From the turn on, whole subtrees go to the batches.
  if (batches && node.kind == NodeKind::kDecision && context.board_len == 5) {
    walk_river(node_index, context, player, opp_reach, out, params);
    return;
  }
  if (batches && !abstracted() && context.board_len == 4 &&
      (node.kind == NodeKind::kDecision || node.kind == NodeKind::kChance)) {
    walk_turn(node_index, context, player, opp_reach, out, params);
    return;
  }

  switch (node.kind) {
    case NodeKind::kFold: {
      const double payoff =
          fold_payoff(static_cast<std::uint64_t>(player), node.player, node.commit[node.player], tree.pot, rake, rake_cap);
      fold_values(static_cast<std::uint64_t>(player), opp_reach, payoff, out);
      return;
    }
    case NodeKind::kShowdown: {
      if (context.table == nullptr) fatal("a complete board has a showdown table");
      showdown_values(*context.table, static_cast<std::uint64_t>(player), hand_index, same_hand, opp_reach,
                      node.commit[0], tree.pot, rake, rake_cap, out);
      return;
    }
    case NodeKind::kChance: {
      if (abstracted()) {
        walk_deal(node_index, context, player, opp_reach, out, params);
        return;
      }
      // Every live card is a deal; on the first dealt street, cards that a
      // suit swap maps onto another are not walked but copied from it.
      const std::uint32_t child = node.children[0];
      // At most 49 cards: fixed arrays keep the walk free of allocation.
      SmallList<Card, kCardCount> solved;
      SmallList<Twin, kCardCount> twins;
      const bool first_street = context.board_len == board.size();
      for (int c = 0; c < kCardCount; ++c) {
        const Card card = static_cast<Card>(c);
        if (context.dead & card_bit(card)) continue;
        bool twin = false;
        if (first_street)
          for (std::size_t j = 0; j < swaps.size(); ++j)
            if (swaps[j].suits[1] == suit_of(card)) {
              twins.push_back({card, make_card(rank_of(card), swaps[j].suits[0]), j});
              twin = true;
              break;
            }
        if (!twin) solved.push_back(card);
      }
      const Frames values(solved.size(), out.size());
      std::array<std::span<float>, kCardCount> spans;
      for (std::size_t i = 0; i < solved.size(); ++i) spans[i] = values[i];
      const bool counted = context.board_len == board.size();
      for_each_index(solved.size(), context.parallel != 0, [&](std::size_t i) {
        walk_dealt(child, deal(context, solved[i]), solved[i], player, opp_reach, spans[i], params);
        if (counted) progress_unit();
      });
      std::fill(out.begin(), out.end(), 0.0f);
      for (std::size_t i = 0; i < solved.size(); ++i)
        simd::add(out.data(), spans[i].data(), out.size());
      for (const Twin& t : twins) {
        std::size_t i = 0;
        while (i < solved.size() && solved[i] != t.solved) ++i;
        if (i == solved.size()) fatal("a solved card");
        const std::vector<std::uint32_t>& map = swaps[t.swap].maps[player];
        const std::span<const float> v = spans[i];
        for (std::size_t h = 0; h < out.size() && h < map.size(); ++h) out[h] += v[map[h]];
      }
      const float scale = 1.0f / static_cast<float>(44 - context.board_len);
      for (float& x : out) x *= scale;
      return;
    }
    case NodeKind::kDecision:
      break;
  }

  if (!stores[node_index]) fatal("decision store");
  Store& store = *stores[node_index];
  const std::size_t actions = node.actions.size();
  const bool parallel = context.parallel != 0 && !abstracted();

  if (node.player == player) {
    Frames children(actions, out.size());
    if (parallel) {
      // Tasks get spans: another thread must not read this thread's frames.
      SmallList<std::span<float>, 16> spans(actions);
      for (std::size_t a = 0; a < actions; ++a) spans[a] = children[a];
      for_each_index(actions, true,
                     [&](std::size_t a) { walk(node.children[a], context, player, opp_reach, spans[a], params); });
    } else {
      for (std::size_t a = 0; a < actions; ++a) walk(node.children[a], context, player, opp_reach, children[a], params);
    }
    close_own(node_index, store, context, params, player, children.all(), out);
    record(node_index, player, opp_reach, out, children.all(), params.mode);
    return;
  }

  const Frames strategy_frame(1, FrameKind::strategies);
  opponent_strategy(node_index, store, context, params.mode, params.gamma, opponent, opp_reach,
                    strategy_frame.vector(0));
  const std::span<const float> strategy = strategy_frame[0];
  const std::size_t opp_hands = opp_reach.size();
  std::fill(out.begin(), out.end(), 0.0f);
  if (parallel) {
    Frames children(actions, out.size());
    SmallList<std::span<float>, 16> spans(actions);
    for (std::size_t a = 0; a < actions; ++a) spans[a] = children[a];
    for_each_index(actions, true, [&](std::size_t a) {
      const Frames reach(1, opp_hands);
      if (reach_after(opp_reach, strategy, a, reach[0]))
        walk(node.children[a], context, player, reach[0], spans[a], params);
      else
        progress_skipped(node.children[a], context);
    });
    for (std::size_t a = 0; a < actions; ++a)
      simd::add(out.data(), spans[a].data(), out.size());
  } else {
    // One child at a time, added in action order as it comes.
    const Frames reach(1, opp_hands);
    const Frames value(1, out.size());
    for (std::size_t a = 0; a < actions; ++a) {
      // A child that is not walked adds its zeros like any other.
      std::fill(value[0].begin(), value[0].end(), 0.0f);
      if (reach_after(opp_reach, strategy, a, reach[0]))
        walk(node.children[a], context, player, reach[0], value[0], params);
      else
        progress_skipped(node.children[a], context);
      simd::add(out.data(), value[0].data(), out.size());
    }
  }
  record(node_index, player, opp_reach, out, {}, params.mode);
}

void Game::walk_dealt(std::uint32_t child, const WalkContext& below, Card card, int player,
                      std::span<const float> opp_reach, std::span<float> values, const WalkParams& params,
                      std::span<float> best) {
  PLO_CHECK(values.size() == ranges[player].size());
  const Frames reach_frame(1);
  std::vector<float>& reach_vector = reach_frame.vector(0);
  reach_vector.assign(opp_reach.begin(), opp_reach.end());
  const std::span<float> reach = reach_frame[0];
  for (std::uint32_t h : holders[1 - player][card]) reach[h] = 0.0f;
  std::fill(values.begin(), values.end(), 0.0f);
  if (best.empty()) {
    walk(child, below, player, reach, values, params);
  } else {
    PLO_CHECK(params.mode == WalkMode::average && best.size() == values.size());
    std::fill(best.begin(), best.end(), 0.0f);
    walk_pair(child, below, player, reach, values, best);
    for (std::uint32_t h : holders[player][card]) best[h] = 0.0f;
  }
  for (std::uint32_t h : holders[player][card]) values[h] = 0.0f;
}

void Game::iterate() {
  // The count stays at its top rather than wrap to 0 (the service says why).
  if (iteration >= kMostIterations) return;
  // The walks write the stores as they go and cannot take those writes back:
  // an iteration stopped half-way (out of memory) leaves a solve that no
  // figure of which can be trusted any more.
  try {
    settle_average();
    iterate_once();
  } catch (...) {
    unsound = true;
    deals.clear();
    throw;
  }
}

void Game::iterate_once() {
  const std::uint32_t t = iteration;
  iteration = t + 1;
  if (abstracted()) {
    iterate_sampled();
    mark();
    return;
  }
  const double td = static_cast<double>(t);
  const double power = std::pow(td, 1.25);
  const double ratio = td / (td + 1.0);
  WalkParams params;
  params.mode = WalkMode::update;
  params.alpha = static_cast<float>(power / (1.0 + power));
  params.beta = 0.5f;
  params.gamma = static_cast<float>((ratio * ratio) * (ratio * ratio));
  const WalkContext root = root_context();
  if (progress != nullptr) progress_begin(2, exact_walk_units(), exact_chance_units());
  for (int p = 0; p < 2; ++p) {
    const Frames out(1, ranges[p].size());
    walk(0, root, p, ranges[1 - p].weights, out[0], params);
    progress_walked(static_cast<std::uint64_t>(p) + 1);
  }
}

std::uint64_t Game::exact_walk_units() const {
  // Units a walk meets when every subtree is reached: the dealt cards under
  // each chance node of the starting street, or a turn spot's root batch (a
  // river card's item for each chance entry with a decision below, and one
  // for all its all-in entries, then as many again for its plan); a river
  // spot counts its walks only.
  const std::uint64_t solved = exact_chance_units();
  const std::uint64_t chances = progress_steps.empty() ? 0 : progress_steps[0];
  std::uint64_t units = chances * solved;
  if (batches && board.size() == 4) units = (solved + 1) * turn_plan_units();
  return std::max<std::uint64_t>(units, 1);
}

std::uint64_t Game::turn_plan_units() const {
  // One river card's items: the plan (the opponent's strategies and reach
  // down to every river entry) ends before the first card's items, which
  // with full ranges at 8 threads end 0.7 s into a first iteration, its
  // stores' pages first touched; its own share of a walk is 1-4 %.
  const std::uint64_t chances = progress_steps.empty() ? 0 : progress_steps[0];
  const std::uint64_t showdowns = progress_showdowns;
  return chances - showdowns + (showdowns > 0 ? 1 : 0);
}

std::uint64_t Game::exact_chance_units() const { return first_deal_cards() - twin_cards(); }

void Game::progress_begin(std::uint64_t walks, std::uint64_t units_per_walk, std::uint64_t chance_units,
                          std::uint64_t lead_units) {
  if (progress == nullptr) return;
  progress_lead_units = lead_units;
  progress_walk_units = units_per_walk;
  progress_chance_units = chance_units;
  progress_step_units = 0;
  progress->done.store(0, std::memory_order_relaxed);
  progress->made_up.store(0, std::memory_order_relaxed);
  progress->left_out.store(0, std::memory_order_relaxed);
  progress->largest_step.store(0, std::memory_order_relaxed);
  progress->total.store(lead_units + walks * units_per_walk, std::memory_order_relaxed);
}

void Game::progress_walked(std::uint64_t walks) {
  if (progress == nullptr) return;
  // Only the iterating thread runs between walks: no unit is being added.
  const std::uint64_t left_out = progress->left_out.load(std::memory_order_relaxed);
  const std::uint64_t whole = progress_lead_units + walks * progress_walk_units;
  const std::uint64_t at_least = whole - std::min(whole, left_out);
  const std::uint64_t done = progress->done.load(std::memory_order_relaxed);
  if (done >= at_least) return;
  progress->made_up.fetch_add(at_least - done, std::memory_order_relaxed);
  progress->add(at_least - done);
}

void Game::progress_skipped(std::uint32_t node, const WalkContext& context) {
  if (progress == nullptr) return;
  PLO_CHECK(node < progress_steps.size());
  // Only the starting street counts chance nodes (and an abstracted flop's
  // turn, under a deal); below one, a skipped subtree is part of a unit that
  // counts when its walk ends.
  if (abstracted()) {
    // An abstracted flop's subtree is left out of the iteration's work, not
    // done: counted as done, a raise line no hand of the opponent plays moved
    // the figure by a sixth of the iteration in a moment. Off the total, the
    // figure stays the share of the work there is.
    const std::uint64_t units = progress_steps[node] * (context.board_len == 3 ? progress_chance_units
                                                                                 : progress_step_units);
    // A river subtree counts as a whole as its walk ends: less what it left.
    if (context.board_len == 5) river_left_out() += progress_steps[node];
    progress->left_out.fetch_add(units, std::memory_order_relaxed);
    progress->total.fetch_sub(units, std::memory_order_relaxed);
    return;
  }
  std::uint64_t units = 0;
  if (context.board_len == board.size()) units = progress_chance_units * progress_steps[node];
  // Not a step of work: the figure may take it in one, and `largest_step`
  // does not count it.
  progress->done.fetch_add(units, std::memory_order_relaxed);
}

std::uint64_t& Game::river_left_out() {
  thread_local std::uint64_t left = 0;
  return left;
}

void Game::count_progress_steps() {
  const std::size_t n = tree.nodes.size();
  progress_steps.assign(n, 0);
  progress_showdowns = 0;
  if (abstracted()) {
    // A deal's walk costs about the same for every node it passes, a pass
    // over the hands each (a river node's lanes, a turn decision's bucketed
    // rows), and a showdown kShowdownPasses of them: a river subtree's count
    // goes to its turn chance node, which counts it as the river's walk
    // ends, and a flop chance node counts the turn's own nodes of its
    // subtree as each deal's walk ends. Every other
    // node holds the counts below it, for a walk that leaves it out. (One
    // unit a chance node moved the figure by lines, not by work: the lines
    // after raises meet many chance nodes with little below them.)
    std::vector<std::uint32_t> turn_nodes(n, 0);
    for (std::size_t i = n; i-- > 0;) {
      const Node& node = tree.nodes[i];
      std::uint32_t below = 0, turn = 0;
      for (const std::uint32_t child : node.children) {
        PLO_CHECK(child > i && child < n);
        below += progress_steps[child];
        turn += turn_nodes[child];
      }
      const bool chance = node.kind == NodeKind::kChance;
      const std::uint32_t own = node.kind == NodeKind::kShowdown ? kShowdownPasses : 1;
      if (node.street == 2 || (chance && node.street == 1)) {
        progress_steps[i] = below + own;
      } else if (node.street == 1) {
        progress_steps[i] = below;
        turn_nodes[i] = turn + own;
      } else {
        progress_steps[i] = chance ? below + turn + 1 : below;
      }
    }
    return;
  }
  // Every node comes before its children, so one pass from the back meets
  // each child's count before its parent's. A subtree holds fewer chance
  // nodes than the tree has nodes, which a u32 numbers.
  for (std::size_t i = n; i-- > 0;) {
    const Node& node = tree.nodes[i];
    std::uint32_t steps = node.kind == NodeKind::kChance ? 1 : 0;
    if (node.kind == NodeKind::kDecision)
      for (const std::uint32_t child : node.children) {
        PLO_CHECK(child > i && child < n);
        steps += progress_steps[child];
      }
    progress_steps[i] = steps;
  }
  // An exact game's starting-street chance nodes: those reached from the
  // root through decisions alone.
  if (n == 0) return;
  std::vector<std::uint8_t> starting(n, 0);
  starting[0] = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const Node& node = tree.nodes[i];
    if (starting[i] == 0) continue;
    if (node.kind == NodeKind::kDecision)
      for (const std::uint32_t child : node.children) starting[child] = 1;
    else if (node.kind == NodeKind::kChance && !node.children.empty() &&
             tree.nodes[node.children[0]].kind == NodeKind::kShowdown)
      ++progress_showdowns;
  }
}

double Game::expected_value(int player, std::span<const float> values) const {
  const std::vector<float>& w = ranges[player].weights;
  double sum = -0.0;
  const std::size_t n = std::min(w.size(), values.size());
  for (std::size_t h = 0; h < n; ++h) sum += static_cast<double>(w[h]) * static_cast<double>(values[h]);
  return sum / pair_weight;
}

Quality Game::four_walks() {
  Quality q;
  const WalkContext root = root_context();
  if (progress != nullptr) progress_begin(4, exact_walk_units(), exact_chance_units());
  for (int p = 0; p < 2; ++p) {
    std::vector<float> out(ranges[p].size(), 0.0f);
    WalkParams params;
    params.mode = WalkMode::average;
    walk(0, root, p, ranges[1 - p].weights, out, params);
    progress_walked(2 * static_cast<std::uint64_t>(p) + 1);
    q.ev[p] = expected_value(p, out);
    params.mode = WalkMode::best_response;
    walk(0, root, p, ranges[1 - p].weights, out, params);
    progress_walked(2 * static_cast<std::uint64_t>(p) + 2);
    q.best_response[p] = expected_value(p, out);
  }
  q.exploitability = ((q.best_response[1] - q.ev[1]) + (q.best_response[0] - q.ev[0])) * 0.5;
  return q;
}

Quality Game::quality() {
  if (abstracted()) {
    // Every flop chance node of the four walks deals the same 49 turns and
    // 48 rivers under each: walking them chance node by chance node would
    // build each river's table and buckets once per chance node and walk.
    std::unique_ptr<MeasureSteps> steps = begin_measure();
    while (!measure_step(*steps, std::chrono::steady_clock::time_point::max())) {
    }
    return finish_measure(*steps);
  }
  const WalkContext root = root_context();
  if (!batches || root.board_len < 4 ||
      !(tree.nodes[0].kind == NodeKind::kDecision ||
        (root.board_len == 4 && tree.nodes[0].kind == NodeKind::kChance)))
    return four_walks();
  // A turn or river batch at the root: the opponent plays its average
  // strategy in both walks of a player, so one batch evaluates the lanes
  // once and backs the values up twice.
  Quality q;
  if (progress != nullptr) progress_begin(2, exact_walk_units(), exact_chance_units());
  for (int p = 0; p < 2; ++p) {
    std::vector<float> out(ranges[p].size(), 0.0f), best(ranges[p].size(), 0.0f);
    WalkParams params;
    params.mode = WalkMode::average;
    if (root.board_len == 5)
      walk_river(0, root, p, ranges[1 - p].weights, out, params, best);
    else
      walk_turn(0, root, p, ranges[1 - p].weights, out, params, best);
    progress_walked(static_cast<std::uint64_t>(p) + 1);
    q.ev[p] = expected_value(p, out);
    q.best_response[p] = expected_value(p, best);
  }
  q.exploitability = ((q.best_response[1] - q.ev[1]) + (q.best_response[0] - q.ev[0])) * 0.5;
  return q;
}

void Game::reset_average() {
  for (auto& cell : stats)
    if (cell) {
      cell->all.clear();
      cell->fifteenth.clear();
    }
  for (auto& slot : stores) {
    if (!slot || slot->locked) continue;
    for (Store* s = &*slot; s != nullptr; s = s->next.get()) {
      if (s->locked_rows > 0) {
        PLO_CHECK(!s->is_packed());  // locking hands widens a store first
        for (std::uint64_t b = 0; b < s->blocks; ++b)
          for (std::uint64_t a = 0; a < s->actions; ++a)
            for (std::uint64_t r = 0; r < s->rows; ++r)
              if (s->row_locks[b * s->rows + r] != 1) s->sums[s->row_start(b, a) + r] = 0.0f;
      } else if (s->is_packed()) {
        std::fill(s->packed->sums16.begin(), s->packed->sums16.end(), 0);
        for (std::uint64_t b = 0; b < s->blocks; ++b)
          for (std::uint64_t a = 0; a < s->actions; ++a) s->sum_scale(b, a) = 0.0f;
      } else {
        std::fill(s->sums.begin(), s->sums.end(), 0.0f);
      }
    }
  }
  sample_sums.fill(0.0);
  restart_marks(10);
  average_reset_pending = false;
}

}  // namespace plo
