// Node location: a path followed from the root under both players' average
// strategies, and the view of the node it reaches. Only reads the game; the
// evaluation walks run in the average mode, which writes no store.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/eval.h"
#include "core/solver/game.h"
#include "core/solver/strategy.h"

namespace plo {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Where the path walk stands after its last step.
struct Position {
  std::uint32_t node = 0;
  WalkContext context;
  std::vector<Card> board;
  std::array<std::vector<float>, 2> reach;
  std::int32_t street_base = 0;
};

// The per-hand division of a value by the hand's mass. NaN where the hand
// holds a dead card or nothing of the opponent can face it.
std::vector<float> per_mass(std::span<const float> values, std::span<const float> mass,
                            std::span<const std::uint8_t> dead) {
  std::vector<float> out(values.size());
  for (std::size_t h = 0; h < values.size(); ++h)
    out[h] = dead[h] != 0 || !(mass[h] > 0.0f) ? kNaN : values[h] / mass[h];
  return out;
}

// A statistics sum divided by the statistics mass, over the shorter length.
std::vector<float> stats_ratio(std::span<const float> sums, std::span<const float> smass) {
  const std::size_t n = std::min(sums.size(), smass.size());
  std::vector<float> out(n);
  for (std::size_t h = 0; h < n; ++h) out[h] = smass[h] > 0.0f ? sums[h] / smass[h] : kNaN;
  return out;
}

// Row a of an action-major vector of rows of `len` entries, cut short where
// the vector ends.
std::span<const float> row_of(std::span<const float> rows, std::size_t a, std::size_t len) {
  const std::size_t start = std::min(a * len, rows.size());
  return rows.subspan(start, std::min(len, rows.size() - start));
}

// all + r x fifteenth, elementwise over the shorter length.
std::vector<float> combine_sums(std::span<const float> all, std::span<const float> fifteenth, float r) {
  const std::size_t n = std::min(all.size(), fifteenth.size());
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = all[i] + r * fifteenth[i];
  return out;
}

}  // namespace

std::shared_ptr<const TurnDeal> Game::cached_turn_deal(Card turn) const {
  std::lock_guard<std::mutex> hold(view_cache->lock);
  if (!view_cache->deal || view_cache->deal->turn != turn)
    view_cache->deal = std::make_shared<const TurnDeal>(turn, std::nullopt);
  return view_cache->deal;
}

Result<NodeView> Game::locate_with(std::span<const PathStep> path, bool values) const {
  // An abstracted game deals its turn through a shared deal, so that two
  // views of the same turn card reuse its river data.
  std::shared_ptr<const TurnDeal> turn_deal;
  if (abstracted()) {
    const auto first = std::find_if(path.begin(), path.end(),
                                    [](const PathStep& s) { return s.kind == PathStep::Kind::card; });
    if (first != path.end() && first->value < kCardCount && live_index[first->value] != kBoardCard) {
      turn_deal = cached_turn_deal(static_cast<Card>(first->value));
    }
  }

  Position at;
  at.context = root_context();
  at.board = board;
  for (int p = 0; p < 2; ++p) at.reach[p] = ranges[p].weights;
  std::size_t cards_dealt = 0;

  for (const PathStep& step : path) {
    const Node& node = tree.nodes[at.node];
    if (step.kind == PathStep::Kind::action) {
      if (node.kind != NodeKind::kDecision) return fail(kPathMismatch);
      if (step.value >= node.actions.size()) return fail(kNoSuchAction);
      if (!stores[at.node]) fatal("decision store");
      const int p = node.player;
      const std::vector<float> strategy = average_strategy(at.node, *stores[at.node], at.context, p);
      std::vector<float>& reach = at.reach[p];
      const std::size_t hands = reach.size();
      PLO_CHECK(strategy.size() == node.actions.size() * hands);
      for (std::size_t h = 0; h < hands; ++h) reach[h] *= strategy[step.value * hands + h];
      at.node = node.children[step.value];
      continue;
    }
    if (node.kind != NodeKind::kChance) return fail(kPathMismatch);
    if (step.value >= kCardCount) return fail(kNotACard);
    if (at.context.dead & card_bit(static_cast<Card>(step.value))) return fail(kCardTaken);
    const Card c = static_cast<Card>(step.value);
    for (int p = 0; p < 2; ++p)
      for (std::uint32_t h : holders[p][c]) at.reach[p][h] = 0.0f;
    if (turn_deal) {
      at.context = cards_dealt == 0 ? deal_turn(at.context.dead, *turn_deal)
                                    : deal_river(at.context.dead, *turn_deal, c);
    } else {
      at.context = deal(at.context, c);
    }
    // One view is one walk at a time, so the walks below the dealt cards may
    // still spread over the pool; their sums come back in a fixed order.
    at.context.parallel = 1;
    ++cards_dealt;
    at.board.push_back(c);
    at.street_base = node.commit[0];
    at.node = node.children[0];
  }

  const Node& node = tree.nodes[at.node];
  const CardSet dead = at.context.dead;
  NodeView view;
  view.kind = node.kind;
  view.player = node.player;
  view.street = node.street;
  view.board = at.board;
  view.pot = static_cast<double>(tree.pot + node.commit[0] + node.commit[1]) / 100.0;
  for (int p = 0; p < 2; ++p) {
    view.commit[p] = node.commit[p] / 100.0;
    view.street_commit[p] = (node.commit[p] - at.street_base) / 100.0;
  }
  view.stack = tree.stack / 100.0;
  view.actions = node.actions;

  // Strength on the view's board; hands holding a dealt card cannot be there.
  const BoardEval eval = BoardEval::build(at.board);
  for (std::uint32_t v : eval.values) view.nuts = std::max(view.nuts, v);
  std::array<std::vector<std::uint8_t>, 2> dead_hand;
  for (int p = 0; p < 2; ++p) {
    const std::size_t hands = ranges[p].size();
    view.score[p].assign(hands, 0);
    dead_hand[p].assign(hands, 0);
    for (std::size_t h = 0; h < hands; ++h) {
      const Hand& hand = ranges[p].hands[h];
      if (hand_mask(hand) & dead) {
        dead_hand[p][h] = 1;
        continue;
      }
      view.score[p][h] = eval.hand_value(hand.data());
    }
  }

  const Store* store = stores[at.node] ? &*stores[at.node] : nullptr;
  const std::uint64_t block = at.context.canonical;
  if (store) {
    view.locked = store->locked;
    view.aimable = !store->bucketed;
    if (store->bucketed) {
      if (const BoardPins* pins = find_pins(*store, dead)) view.locked_hands = pins->flags;
    } else if (store->locked_rows > 0) {
      const auto first = store->row_locks.begin() + static_cast<std::ptrdiff_t>(block * store->rows);
      const auto last = first + static_cast<std::ptrdiff_t>(store->rows);
      if (std::find(first, last, std::uint8_t{1}) != last) view.locked_hands.assign(first, last);
    }
    if (store->aim) {
      const Aim& aim = *store->aim;
      const std::size_t at_block = block * store->actions;
      if (!std::isnan(aim.targets[at_block]))
        view.aim.assign(aim.targets.begin() + at_block, aim.targets.begin() + at_block + store->actions);
      view.profiled = aim.base.has_value();
      if (aim.base && !std::isnan((*aim.base)[at_block]))
        view.aim_base.assign(aim.base->begin() + at_block, aim.base->begin() + at_block + store->actions);
    }
  }
  if (node.kind == NodeKind::kDecision) {
    if (!store) fatal("decision store");
    view.strategy = average_strategy(at.node, *store, at.context, node.player);
  }

  if (values) {
    for (int p = 0; p < 2; ++p) {
      view.mass[p].assign(ranges[p].size(), 0.0f);
      fold_values(static_cast<std::uint64_t>(p), at.reach[1 - p], 1.0, view.mass[p]);
    }

    // Abstracted flop nodes carry the sampled walks' statistics; they stand
    // in for evaluation walks that would have to visit every turn and river.
    const Stats* stats = at.node < this->stats.size() ? this->stats[at.node].get() : nullptr;
    std::array<std::vector<float>, 2> stat_values, smass;
    std::vector<float> stat_actions;
    if (stats) {
      const float r = sample_sums[7] > 0 ? static_cast<float>(sample_sums[6] / sample_sums[7]) : 0.0f;
      std::array<std::vector<float>, 2> stat_reach;
      for (int p = 0; p < 2; ++p) {
        stat_values[p] = combine_sums(stats->all.value[p], stats->fifteenth.value[p], r);
        stat_reach[p] = combine_sums(stats->all.reach[p], stats->fifteenth.reach[p], r);
        for (float& x : stat_reach[p]) x = std::max(x, 0.0f);
      }
      stat_actions = combine_sums(stats->all.action, stats->fifteenth.action, r);
      for (int p = 0; p < 2; ++p) {
        smass[p].assign(ranges[p].size(), 0.0f);
        std::vector<float> opp(ranges[1 - p].size(), 0.0f);
        std::copy_n(stat_reach[1 - p].begin(), std::min(opp.size(), stat_reach[1 - p].size()), opp.begin());
        fold_values(static_cast<std::uint64_t>(p), opp, 1.0, smass[p]);
      }
    }

    // The walks only read stores in the average mode.
    Game& self = const_cast<Game&>(*this);
    WalkParams params;
    params.mode = WalkMode::average;
    const auto walk_value = [&](int p, std::uint32_t x) {
      std::vector<float> out(ranges[p].size(), 0.0f);
      self.walk(x, at.context, p, at.reach[1 - p], out, params);
      return per_mass(out, view.mass[p], dead_hand[p]);
    };
    const auto node_ev = [&](int p) { return stats ? stats_ratio(stat_values[p], smass[p]) : walk_value(p, at.node); };

    if (node.kind == NodeKind::kDecision) {
      const int p = node.player;
      const std::size_t hands = ranges[p].size();
      const std::size_t actions = node.actions.size();
      view.action_ev.assign(actions * hands, kNaN);
      for (std::size_t a = 0; a < actions; ++a) {
        const std::vector<float> row = stats ? stats_ratio(row_of(stat_actions, a, hands), smass[p])
                                             : walk_value(p, node.children[a]);
        std::copy_n(row.begin(), std::min(row.size(), hands), view.action_ev.begin() + a * hands);
      }
      view.ev[p].assign(hands, 0.0f);
      for (std::size_t h = 0; h < hands; ++h) {
        if (std::isnan(view.action_ev[h])) {
          view.ev[p][h] = kNaN;
          continue;
        }
        float sum = 0.0f;
        for (std::size_t a = 0; a < actions; ++a) {
          const float s = view.strategy[a * hands + h];
          if (s > 0.0f) sum += s * view.action_ev[a * hands + h];
        }
        view.ev[p][h] = sum;
      }
      view.ev[1 - p] = node_ev(1 - p);
    } else {
      for (int p = 0; p < 2; ++p) view.ev[p] = node_ev(p);
      if (node.kind == NodeKind::kChance)
        for (int c = 0; c < kCardCount; ++c)
          if (!(dead & card_bit(static_cast<Card>(c)))) view.dealable.push_back(static_cast<Card>(c));
    }
  }

  view.reach = std::move(at.reach);
  return view;
}

Result<BlockLocation> Game::block_at(std::span<const PathStep> path) const {
  BlockLocation at;
  for (Card c : board) at.dead |= card_bit(c);
  std::size_t dealt = 0;
  for (const PathStep& step : path) {
    const Node& node = tree.nodes[at.node];
    if (step.kind == PathStep::Kind::action) {
      if (node.kind != NodeKind::kDecision || step.value >= node.children.size()) return fail(kPathMismatch);
      at.node = node.children[step.value];
      continue;
    }
    if (node.kind != NodeKind::kChance) return fail(kPathMismatch);
    if (step.value >= kCardCount) return fail(kNotACard);
    if (at.dead & card_bit(static_cast<Card>(step.value))) return fail(kCardTaken);
    const Card c = static_cast<Card>(step.value);
    at.block = dealt == 0 ? live_index[c] : at.block * live_count + live_index[c];
    ++dealt;
    at.dead |= card_bit(c);
    at.node = node.children[0];
  }
  return at;
}

}  // namespace plo
