/*
 * Reads, checks and writes the preflop betting configuration, then expands it into a heads-up
 * betting tree. The JSON readers leave range checks to check_tree_values, which Tree::build runs
 * first. Build then seeds a root State with the posted blinds and antes, and Builder::decision
 * recurses from it, one call for each decision node. All calls append to one shared node vector
 * and link nodes by index; reaching the node limit ends the whole build with an error.
 */
#include "preflop/tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plo::preflop {

// An empty level_raises means one list for every raise. Otherwise the last level repeats: with two
// levels, the fourth raise (raises_so_far 3) is cut to index 1.
const std::vector<double>& TreeConfig::sizes_at(int raises_so_far) const {
  if (level_raises.empty()) return raises;
  const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(raises_so_far), level_raises.size() - 1);
  return level_raises[i];
}

// Takes the rules as an array in field order or as an object with named keys. Both fill r first,
// so a failure halfway leaves out as it was.
Status read(const json::Value& v, CallRules& out) {
  CallRules r;
  if (v.kind == json::Kind::array) {
    // A shorter array is fine: the fields past its end keep their defaults.
    if (v.items.size() > 4) return json::invalid_length(v, "struct CallRules with 4 elements");
    const std::size_t n = v.items.size();
    if (n > 0)
      if (Status st = json::read(v.items[0], r.cold_callers); !st) return st;
    if (n > 1)
      if (Status st = json::read(v.items[1], r.only_open_cold_called); !st) return st;
    if (n > 2)
      if (Status st = json::read(v.items[2], r.small_blind_no_flat); !st) return st;
    if (n > 3)
      if (Status st = json::read(v.items[3], r.no_fold_stack_share); !st) return st;
    out = r;
    return ok();
  }
  Status st = json::read_object(
      v, "struct CallRules", {"coldCallers", "onlyOpenColdCalled", "smallBlindNoFlat", "noFoldStackShare"}, {},
      [&](std::string_view key, const json::Value& x) -> Status {
        if (key == "coldCallers") return json::read(x, r.cold_callers);
        if (key == "onlyOpenColdCalled") return json::read(x, r.only_open_cold_called);
        if (key == "smallBlindNoFlat") return json::read(x, r.small_blind_no_flat);
        return json::read(x, r.no_fold_stack_share);
      });
  if (!st) return st;
  out = r;
  return ok();
}

Status read_tree_config(const json::Value& object, TreeConfig& out) {
  TreeConfig c;
  Status st = json::read_object(
      object, "struct TreeConfig",
      {"stack", "smallBlind", "bigBlind", "raises", "limp", "maxRaises", "allinThreshold", "levelRaises",
       "openLimpers", "calls", "ante"},
      {"stack"}, [&](std::string_view key, const json::Value& x) -> Status {
        if (key == "stack") return json::read(x, c.stack);
        if (key == "smallBlind") return json::read(x, c.small_blind);
        if (key == "bigBlind") return json::read(x, c.big_blind);
        if (key == "raises") return json::read(x, c.raises);
        if (key == "limp") return json::read(x, c.limp);
        if (key == "maxRaises") return json::read(x, c.max_raises);
        if (key == "allinThreshold") return json::read(x, c.allin_threshold);
        if (key == "levelRaises") return json::read(x, c.level_raises);
        if (key == "openLimpers") return json::read(x, c.open_limpers);
        if (key == "calls") return read(x, c.calls);
        return json::read(x, c.ante);
      });
  if (!st) return st;
  out = std::move(c);
  return ok();
}

bool sizes_valid(const std::vector<double>& xs) {
  return !xs.empty() && std::all_of(xs.begin(), xs.end(), [](double p) { return p > 0 && p <= 100; });
}

void write_sizes(json::Writer& w, const std::vector<double>& xs) {
  w.begin_array();
  for (double x : xs) w.f64(x);
  w.end_array();
}

void write_tree_fields(json::Writer& w, const TreeConfig& c) {
  w.key("stack");
  w.i64(c.stack);
  w.key("smallBlind");
  w.i64(c.small_blind);
  w.key("bigBlind");
  w.i64(c.big_blind);
  w.key("raises");
  write_sizes(w, c.raises);
  w.key("limp");
  w.boolean(c.limp);
  w.key("maxRaises");
  w.u64(c.max_raises);
  w.key("allinThreshold");
  w.f64(c.allin_threshold);
  w.key("levelRaises");
  w.begin_array();
  for (const auto& level : c.level_raises) write_sizes(w, level);
  w.end_array();
  w.key("openLimpers");
  w.begin_array();
  for (std::uint8_t s : c.open_limpers) w.u64(s);
  w.end_array();
  // Leaving out unset rules loses nothing, since the reader starts from the same defaults; the
  // ante below works the same way.
  if (!c.calls.off()) {
    w.key("calls");
    w.begin_object();
    w.key("coldCallers");
    if (c.calls.cold_callers) w.u64(*c.calls.cold_callers); else w.null();
    w.key("onlyOpenColdCalled");
    w.boolean(c.calls.only_open_cold_called);
    w.key("smallBlindNoFlat");
    w.boolean(c.calls.small_blind_no_flat);
    w.key("noFoldStackShare");
    if (c.calls.no_fold_stack_share) w.f64(*c.calls.no_fold_stack_share); else w.null();  // non-finite: null
    w.end_object();
  }
  if (c.ante != 0) {
    w.key("ante");
    w.i64(c.ante);
  }
}

Status check_tree_values(const TreeConfig& c) {
  if (!(c.small_blind > 0 && c.big_blind >= c.small_blind))
    return fail("The blinds must be positive, the big blind at least the small one.");
  if (c.stack < c.big_blind) return fail("Each stack must cover the big blind.");
  bool sizes = sizes_valid(c.raises);
  for (const auto& level : c.level_raises) sizes = sizes && sizes_valid(level);
  if (!sizes) return fail("Raise sizes must be above 0% and at most 100% of the pot, at least one per raise.");
  // Summed in 64 bits, since big blind plus ante could overflow 32. Passing also bounds that sum
  // by the stack, so Tree::build can add the two in 32 bits.
  if (!(c.ante >= 0 && std::int64_t{c.stack} >= std::int64_t{c.big_blind} + c.ante))
    return fail("The ante must be 0 or more, and leave each stack the big blind to post.");
  return ok();
}

std::int32_t size_amount(double percent, std::int64_t pot) {
  const double x = percent * static_cast<double>(pot) / 100.0;
  // NaN goes first because both range tests below are false for it, and casting NaN or an
  // out-of-range value to an integer is undefined. Normally, 33% of 250 is 82.5 and gives 83.
  if (std::isnan(x)) return 0;
  const double r = std::round(x);  // halves away from zero
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

namespace tree {
namespace {

// The betting situation before one decision. last_raise is what the last raise added above the bet
// it faced, and first holds only at the root.
struct State {
  std::array<std::int32_t, 2> contributions{};
  int player = 0;
  std::int32_t last_raise = 0;
  int raises = 0;
  bool first = false;
};

struct Builder {
  const TreeConfig& config;
  std::size_t limit;
  std::vector<TreeNode> nodes;

  Result<std::uint32_t> push(TreeNode node) {
    if (nodes.size() >= limit) return fail(kTreeTooLarge);
    nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(nodes.size() - 1);
  }

  // Adds the node for s with its whole subtree and returns its index. The recursion ends whatever
  // max_raises is, because each raise adds at least 1 and stops at the stack.
  Result<std::uint32_t> decision(const State& s) {
    const int me = s.player;
    const std::int64_t mine = s.contributions[me];
    const std::int64_t c = s.contributions[1 - me];
    const std::int64_t f = c - mine;
    const std::int64_t stack = config.stack;
    // The pot once the actor has called, the base for raise sizes. At blinds 50 and 100 it is 200,
    // so a 100% raise goes to 100 + 200 = 300.
    const std::int64_t pot = 2 * c;
    const std::int64_t behind = stack - c;
    const double t = config.allin_threshold;

    std::vector<Action> actions;
    if (f > 0) actions.push_back({ActionKind::kFold, 0});
    if (mine == c) {
      actions.push_back({ActionKind::kCheck, 0});
    } else if (!(me == 0 && s.raises == 0 && s.first && !config.limp)) {
      actions.push_back({ActionKind::kCall, static_cast<std::int32_t>(c)});
    }
    std::vector<std::int64_t> totals;
    if (behind > 0 && s.raises < config.max_raises) {
      const std::int64_t largest = std::min(behind, pot);
      const std::int64_t smallest = std::max<std::int64_t>(s.last_raise, config.big_blind);
      // The minimum raise gives way to a smaller stack or pot, which permits a short all-in and
      // keeps clamp's bounds in order. With stack 1000, c 900 and last raise 400, both bounds are
      // 100.
      const std::int64_t floor = std::min(smallest, largest);
      for (double p : config.sizes_at(s.raises)) {
        const std::int64_t inc = std::clamp<std::int64_t>(size_amount(p, pot), floor, largest);
        std::int64_t total = c + inc;
        // Turns a raise into an all-in when little would be left and the pot limit allows it. With
        // stack 1000, c 400, a 50% size and t 0.15, the total is 800; 2 x 800 x 0.15 = 240 covers
        // the 200 left, so it becomes 1000.
        if (behind <= pot && 2.0 * static_cast<double>(total) * t >= static_cast<double>(stack - total)) total = stack;
        totals.push_back(total);
      }
      // Clamping can merge sizes: with deep stacks and blinds 50 and 100, 25% and 50% both open to
      // 200. unique drops only neighbours, hence the sort.
      std::sort(totals.begin(), totals.end());
      totals.erase(std::unique(totals.begin(), totals.end()), totals.end());
    }
    for (std::int64_t total : totals) actions.push_back({ActionKind::kRaise, static_cast<std::int32_t>(total)});
    const bool allin_raise = std::find(totals.begin(), totals.end(), stack) != totals.end();
    // A call that leaves little behind gives way to the all-in raise: with stack 1000, c 900 and t
    // 0.15, 1800 x 0.15 = 270 covers the 100 behind.
    if (f > 0 && s.raises > 0 && allin_raise && static_cast<double>(pot) * t >= static_cast<double>(behind))
      std::erase_if(actions, [](const Action& a) { return a.kind == ActionKind::kCall; });
    // Facing a cheap all-in, fold goes: with stack 1000, 800 already in and t 0.15, 2000 x 0.15 =
    // 300 covers the 200 to call. Call is still there, since with nothing behind the removal above
    // can't happen.
    if (c == stack && s.raises > 0 && static_cast<double>(pot) * t >= static_cast<double>(f))
      std::erase_if(actions, [](const Action& a) { return a.kind == ActionKind::kFold; });

    TreeNode node;
    node.kind = NodeKind::kDecision;
    node.who = static_cast<std::uint8_t>(me);
    node.contributions = s.contributions;
    node.actions = actions;
    Result<std::uint32_t> self = push(std::move(node));
    if (!self) return self;
    std::vector<std::uint32_t> children;
    children.reserve(actions.size());
    for (const Action& a : actions) {
      Result<std::uint32_t> child = fail("");
      switch (a.kind) {
        case ActionKind::kFold: {
          TreeNode leaf;
          leaf.kind = NodeKind::kFold;
          leaf.who = static_cast<std::uint8_t>(me);
          leaf.contributions = s.contributions;
          child = push(std::move(leaf));
          break;
        }
        case ActionKind::kCheck: {
          TreeNode leaf;
          leaf.kind = NodeKind::kShowdown;
          leaf.contributions = s.contributions;
          child = push(std::move(leaf));
          break;
        }
        case ActionKind::kCall: {
          State next = s;
          next.contributions[me] = static_cast<std::int32_t>(c);
          // A limp doesn't close the betting: the big blind may still check or raise. Any other
          // call ends in a showdown leaf.
          if (s.first && me == 0 && s.raises == 0) {
            next.player = 1;
            next.last_raise = config.big_blind;
            next.first = false;
            child = decision(next);
          } else {
            TreeNode leaf;
            leaf.kind = NodeKind::kShowdown;
            leaf.who = c == stack ? 1 : 0;
            leaf.contributions = next.contributions;
            child = push(std::move(leaf));
          }
          break;
        }
        case ActionKind::kRaise: {
          State next = s;
          next.contributions[me] = a.total;
          next.player = 1 - me;
          next.last_raise = static_cast<std::int32_t>(a.total - c);
          next.raises = s.raises + 1;
          next.first = false;
          child = decision(next);
          break;
        }
      }
      if (!child) return child;
      children.push_back(*child);
    }
    // Looked up by index, because the recursive pushes may have reallocated the vector and left a
    // reference dangling.
    nodes[*self].children = std::move(children);
    return self;
  }
};

}  // namespace

Result<Tree> Tree::build(const TreeConfig& config, std::size_t node_limit) {
  if (Status st = check_tree_values(config); !st) return fail(st.error());
  Builder b{config, node_limit, {}};
  State root;
  // Antes count as committed and so enter the pot: with blinds 50 and 100 and ante 10, the players
  // start at 60 and 110 and the pot base is 220.
  root.contributions = {config.small_blind + config.ante, config.big_blind + config.ante};
  root.player = 0;
  root.last_raise = config.big_blind;
  root.first = true;
  Result<std::uint32_t> r = b.decision(root);
  if (!r) return fail(r.error());
  Tree t;
  t.nodes = std::move(b.nodes);
  t.stack = config.stack;
  return t;
}

}  // namespace tree
}  // namespace plo::preflop
