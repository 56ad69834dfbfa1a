#include "core/tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace plo {
namespace {

constexpr std::uint8_t kRiverStreet = 2;

// Amounts are compared and summed in 64 bits: pot + both commitments can pass
// the i32 range even though every stored commitment stays within the stack.
using Amount = std::int64_t;

// size per cent of pot, rounded to a whole amount with halves away from zero
// and saturated to the i32 range (NaN gives 0).
Amount percent_of(double size, Amount pot) {
  const double x = std::round(size * static_cast<double>(pot) / 100.0);
  if (std::isnan(x)) return 0;
  if (x <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (x >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<Amount>(x);
}

// One bet or raise increment from a size: raised to the floor (clipped to the
// cap), clipped to the cap, then snapped all-in when what would be left behind
// is small next to the pot. The snap only applies to pots at least as large
// as the remaining stack.
Amount sized_step(double size, Amount pot, Amount floor, Amount cap, Amount behind,
                  double threshold) {
  Amount step = percent_of(size, pot);
  const Amount least = std::min(floor, cap);
  if (step < least) step = least;
  if (step >= cap) step = cap;
  if (pot >= behind && static_cast<double>(pot + 2 * step) * threshold >=
                           static_cast<double>(behind - step))
    step = behind;
  return step;
}

// A size list sorted ascending without repeats. A NaN gives the amount of a
// 0 size (0, raised to the floor), so it is taken as 0.
std::vector<double> distinct_sizes(const std::vector<double>& sizes) {
  std::vector<double> out = sizes;
  for (double& s : out)
    if (std::isnan(s)) s = 0.0;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The distinct steps of a sorted size list, ascending. sized_step never falls
// as the size grows (the pot is positive, rounding, clipping and saturating
// keep order, and a larger step only makes the snap's test likelier), so
// each run of sizes that gives one step is passed over by a binary search:
// the work grows with the distinct steps, not with the length of the list.
template <class Step>
void distinct_steps(const std::vector<double>& sizes, Step&& step_of, std::vector<Amount>& steps) {
  auto at = sizes.begin();
  while (at != sizes.end()) {
    const Amount step = step_of(*at);
    PLO_CHECK(steps.empty() || step > steps.back());
    steps.push_back(step);
    at = std::partition_point(at + 1, sizes.end(), [&](double s) { return step_of(s) <= step; });
  }
}

std::string too_large(const TreeConfig& config) {
  return "The betting tree exceeds " + std::to_string(config.node_cap) +
         " nodes. Use fewer bet sizes or a lower raise cap.";
}

Status check_config(const TreeConfig& config) {
  if (config.pot <= 0) return fail("The pot must be greater than zero.");
  if (config.stack < 0) return fail("The stack cannot be negative.");
  if (config.street > kRiverStreet) return fail("Unknown street.");
  return ok();
}

BetState root_of(const TreeConfig& config) {
  BetState root;
  root.street = config.street;
  return root;
}

struct Builder {
  const TreeConfig& config;
  Betting betting;
  std::vector<Node> nodes;

  Result<std::uint32_t> push(Node node) {
    if (nodes.size() >= config.node_cap) return fail(too_large(config));
    PLO_CHECK(nodes.size() < std::numeric_limits<std::uint32_t>::max());
    nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(nodes.size() - 1);
  }

  Result<std::uint32_t> decision(const BetState& state) {
    Node node;
    node.kind = NodeKind::kDecision;
    node.player = state.player;
    node.street = state.street;
    node.commit = state.commit;
    betting.actions(state, node.actions);

    auto self = push(node);
    if (!self) return self;
    const std::uint32_t index = *self;

    std::vector<std::uint32_t> children;
    children.reserve(node.actions.size());
    for (const Action& action : node.actions) {
      BetState next;
      Result<std::uint32_t> child = 0u;
      switch (betting.after(state, action, next)) {
        case Betting::Next::kFold: {
          Node fold;
          fold.kind = NodeKind::kFold;
          fold.player = state.player;
          fold.street = state.street;
          fold.commit = state.commit;
          child = push(std::move(fold));
          break;
        }
        case Betting::Next::kDecision: child = decision(next); break;
        case Betting::Next::kStreetEnd: child = end_street(next); break;
      }
      if (!child) return child;
      children.push_back(*child);
    }
    nodes[index].children = std::move(children);
    return index;
  }

  Result<std::uint32_t> end_street(const BetState& state) {
    if (state.street >= kRiverStreet) {
      Node showdown;
      showdown.kind = NodeKind::kShowdown;
      showdown.street = kRiverStreet;
      showdown.commit = state.commit;
      return push(std::move(showdown));
    }
    Node chance;
    chance.kind = NodeKind::kChance;
    chance.street = state.street;
    chance.commit = state.commit;
    auto self = push(std::move(chance));
    if (!self) return self;

    const BetState next = betting.next_street(state);
    auto child = next.commit[0] < config.stack ? decision(next) : end_street(next);
    if (!child) return child;
    nodes[*self].children = {*child};
    return self;
  }
};

// `Builder`'s walk, counting instead of keeping: the subtree below a street's
// end depends only on the street and the equal commitments there.
struct Counter {
  const TreeConfig& config;
  Betting betting;
  std::uint64_t count = 0;
  bool over = false;
  std::vector<std::vector<Action>> levels = {};  // one action list a depth, reused
  std::size_t depth = 0;
  std::map<std::pair<int, std::int32_t>, std::uint64_t> ends = {};

  bool add(std::uint64_t n) {
    over = over || n > config.node_cap - count;
    count += n;
    return !over;
  }

  void decision(const BetState& state) {
    if (!add(1)) return;
    const std::size_t here = depth;
    if (levels.size() <= here) levels.emplace_back();
    betting.actions(state, levels[here]);
    ++depth;
    // By index: a deeper level may grow `levels` and move this list.
    for (std::size_t i = 0; i < levels[here].size() && !over; ++i) {
      BetState next;
      switch (betting.after(state, levels[here][i], next)) {
        case Betting::Next::kFold: add(1); break;
        case Betting::Next::kDecision: decision(next); break;
        case Betting::Next::kStreetEnd: end_street(next); break;
      }
    }
    --depth;
  }

  void end_street(const BetState& state) {
    if (!add(1) || state.street >= kRiverStreet) return;
    const std::pair<int, std::int32_t> key{state.street, state.commit[0]};
    if (auto it = ends.find(key); it != ends.end()) {
      add(it->second);
      return;
    }
    const std::uint64_t before = count;
    const BetState next = betting.next_street(state);
    if (next.commit[0] < config.stack) decision(next);
    else end_street(next);
    if (!over) ends.emplace(key, count - before);
  }
};

}  // namespace

Betting::Betting(const TreeConfig& config) : config_(config) {
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t street = 0; street < 3; ++street) {
      sizes_[p][street].bet = distinct_sizes(config.sizes[p][street].bet);
      sizes_[p][street].raise = distinct_sizes(config.sizes[p][street].raise);
    }
}

void Betting::actions(const BetState& state, std::vector<Action>& out) {
  const TreeConfig& config = config_;
  const std::uint8_t a = state.player;
  const Amount c = state.commit[a];
  const Amount e = state.commit[1 - a];
  const Amount pot_now = Amount{config.pot} + c + e;
  const Amount stack = config.stack;
  const double threshold =
      state.street == kRiverStreet ? config.river_allin_threshold : config.allin_threshold;
  const StreetSizes& sizes = sizes_[a][state.street];
  const bool may_raise = state.bets < config.raise_cap;

  // Bet or raise increments over e, ascending; the actions list them after
  // check, or after fold and call.
  std::vector<Amount>& steps = steps_;
  steps.clear();
  out.clear();
  if (c == e) {
    out.push_back({ActionKind::kCheck, 0});
    const Amount behind = stack - c;
    const Amount cap = std::min(behind, pot_now);
    if (cap >= 1 && may_raise)
      distinct_steps(sizes.bet, [&](double s) {
        return sized_step(s, pot_now, config.big_blind, cap, behind, threshold);
      }, steps);
    // Nothing is owed only before the street's first bet, so c is the
    // street-start commitment and the bet-to amount is the increment itself.
    for (const Amount d : steps) out.push_back({ActionKind::kBet, static_cast<std::int32_t>(d)});
  } else {
    out.push_back({ActionKind::kFold, 0});
    out.push_back({ActionKind::kCall, 0});
    const Amount behind_after = stack - e;
    if (behind_after > 0 && e != stack && may_raise) {
      const Amount pot_after = Amount{config.pot} + 2 * e;
      const Amount cap = std::min(behind_after, pot_after);
      const Amount minimum = std::max<Amount>(state.last_increment, config.big_blind);
      distinct_steps(sizes.raise, [&](double s) {
        return sized_step(s, pot_after, minimum, cap, behind_after, threshold);
      }, steps);
    }
    for (const Amount r : steps)
      out.push_back({ActionKind::kRaise, static_cast<std::int32_t>(e + r - state.street_start)});
  }
}

Betting::Next Betting::after(const BetState& state, const Action& action, BetState& next) const {
  const std::uint8_t a = state.player;
  next = state;
  switch (action.kind) {
    case ActionKind::kFold: return Next::kFold;
    case ActionKind::kCheck:
      if (a == 1) return Next::kStreetEnd;
      next.player = 1;
      return Next::kDecision;
    case ActionKind::kCall:
      next.commit[a] = state.commit[1 - a];
      return Next::kStreetEnd;
    case ActionKind::kBet:
    case ActionKind::kRaise: {
      // Amounts are bet-to or raise-to over the street's start (a bet comes
      // only with nothing owed, when c is that start); the step is what
      // goes in over e.
      const Amount e = state.commit[1 - a];
      const Amount total = Amount{state.street_start} + action.amount;
      next.commit[a] = static_cast<std::int32_t>(total);
      next.player = static_cast<std::uint8_t>(1 - a);
      next.last_increment = static_cast<std::int32_t>(total - e);
      next.bets = static_cast<std::uint8_t>(state.bets + 1);
      return Next::kDecision;
    }
  }
  fatal("action kind outside the five the tree builds");
}

BetState Betting::next_street(const BetState& state) const {
  BetState next;
  next.commit = state.commit;
  next.player = 0;
  next.street_start = state.commit[0];
  next.last_increment = 0;
  next.street = static_cast<std::uint8_t>(state.street + 1);
  next.bets = 0;
  return next;
}

Result<Tree> Tree::build(const TreeConfig& config) {
  if (Status s = check_config(config); !s) return fail(s.error());

  Builder builder{config, Betting(config), {}};
  const BetState root = root_of(config);
  auto built = config.stack == 0 ? builder.end_street(root) : builder.decision(root);
  if (!built) return fail(built.error());

  Tree tree;
  tree.nodes = std::move(builder.nodes);
  tree.pot = config.pot;
  tree.stack = config.stack;
  tree.street = config.street;
  return tree;
}

Result<std::uint64_t> Tree::size(const TreeConfig& config) {
  if (Status s = check_config(config); !s) return fail(s.error());
  Counter counter{config, Betting(config)};
  const BetState root = root_of(config);
  if (config.stack == 0) counter.end_street(root);
  else counter.decision(root);
  if (counter.over) return fail(too_large(config));
  return counter.count;
}

void append_action_json(std::string& out, const Action& action) {
  switch (action.kind) {
    case ActionKind::kFold:
      out += R"({"kind":"fold"})";
      return;
    case ActionKind::kCheck:
      out += R"({"kind":"check"})";
      return;
    case ActionKind::kCall:
      out += R"({"kind":"call"})";
      return;
    case ActionKind::kBet:
      out += R"({"kind":"bet","amount":)";
      break;
    case ActionKind::kRaise:
      out += R"({"kind":"raise","amount":)";
      break;
    default:
      fatal("action kind outside the five the tree builds");
  }
  out += std::to_string(action.amount);
  out += '}';
}

void append_actions_json(std::string& out, std::span<const Action> actions) {
  out += '[';
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (i > 0) out += ',';
    append_action_json(out, actions[i]);
  }
  out += ']';
}

}  // namespace plo
