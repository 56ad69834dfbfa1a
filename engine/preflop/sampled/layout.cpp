// Building the heads-up solver: the walk tree (preflop tree with a postflop
// betting tree below every line that sees a flop), the table layout in eight
// street-and-seat groups, the fingerprint and the flat walk records.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "core/tree.h"
#include "preflop/buckets.h"
#include "preflop/sampled/solver.h"
#include "preflop/walk_cost.h"

namespace plo::preflop {
namespace {

using sampled::Kind;
using sampled::Node;
using sampled::Table;

constexpr std::uint64_t kPostflopNodeCap = 1'000'000;
constexpr std::uint64_t kCachedPostflopNodes = 2'000'000;
constexpr const char* kWalkTooLarge =
    "The betting tree exceeds 50000000 nodes. Use fewer bet sizes or a lower raise cap.";
// Largest marks held at once (three kept plus the one being added), 4 bytes an entry.
constexpr std::uint64_t kMarkBytesPerEntry = 16;
// Showdown boards of a snapshot: 240 boards x 178,365 live hands x (order + ends).
constexpr std::uint64_t kSnapshotBoardBytes = 342'460'800;
// A snapshot's showdown sums while they are taken: every chunk of 8 boards
// keeps its four lanes of class sums until all are added in order, and each
// thread its sums of hand weights by card, pair and triple of cards.
constexpr std::uint64_t kSnapshotChunkBytes = (sampled::kSnapshotBoards + 7) / 8 * std::uint64_t{kClassCount} * 4 * 8;
constexpr std::uint64_t kSnapshotThreadBytes = (1 + 52 + 1'326 + 22'100) * 4 * 8;
// A walk node of a built solver: the node with its child and label lists,
// its walk record, its child-list entry, and its lean copy while building.
constexpr std::uint64_t kWalkNodeBytes = 200;

// What the fingerprint and the counts need of a walk node; kept for every
// build, also the light ones that keep no labels or children.
struct Lean {
  std::int64_t table = -1;
  std::uint32_t children = 0;
  Kind kind = Kind::kDecision;
  std::uint8_t seat = 0;
  std::uint8_t street = 0;
};

struct Builder {
  const SampledConfig& config;
  const tree::Tree& pre;
  bool full;  // keep labels and children (new); the light builds keep neither
  std::uint64_t preflop_rows = kClassCount;
  GrainCounts counts;
  std::vector<Node> nodes;
  std::vector<Lean> lean;
  std::vector<Table> tables;  // before `place`: base = column offset, stride = group
  std::vector<std::int32_t> node_map;
  std::uint64_t total = 0;
  std::uint64_t preflop_total = 0;
  std::array<std::uint64_t, 8> width{};
  // Ends of betting with the same contributions share one postflop tree,
  // while the kept trees stay small next to the walk tree itself.
  std::map<std::pair<std::int32_t, std::int32_t>, plo::Tree> postflop_trees;
  std::uint64_t cached_nodes = 0;
  plo::Tree uncached;

  Builder(const SampledConfig& c, const tree::Tree& t, bool keep)
      : config(c), pre(t), full(keep), counts(grain_counts(c.postflop.grain)), node_map(t.nodes.size(), -1) {}

  std::uint64_t rows(int street) const {
    if (street == 0) return preflop_rows;
    return std::uint64_t{counts.groups[street - 1]} * counts.rows[street - 1];
  }

  Result<std::int64_t> table(std::size_t actions, int street, int seat) {
    if (actions > sampled::kMaxActions)
      return fail("A decision has " + std::to_string(actions) + " actions; at most " +
                  std::to_string(sampled::kMaxActions) + " are allowed.");
    const std::uint64_t r = rows(street);
    const int g = 2 * street + seat;
    tables.push_back({width[g], actions, r, static_cast<std::uint64_t>(g)});
    width[g] += actions;
    total += actions * r;
    if (street == 0) preflop_total += actions * r;
    return static_cast<std::int64_t>(tables.size() - 1);
  }

  Result<std::uint32_t> push(Node node) {
    if (lean.size() >= sampled::kMaxWalkNodes) return fail(kWalkTooLarge);
    lean.push_back({node.table, 0, node.kind, node.seat, node.street});
    if (full) nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(lean.size() - 1);
  }

  void set_children(std::uint32_t index, std::vector<std::uint32_t> children) {
    lean[index].children = static_cast<std::uint32_t>(children.size());
    if (full) nodes[index].children = std::move(children);
  }

  // The postflop betting below a line that sees the flop with contributions `c`.
  plo::TreeConfig postflop_config(const std::array<std::int32_t, 2>& c) const {
    const PostflopConfig& post = config.postflop;
    plo::TreeConfig tc;
    for (int street = 0; street < 3; ++street) {
      StreetSizes sizes;
      if (static_cast<std::size_t>(street) < post.streets.size()) {
        sizes.bet = post.streets[street].bet;
        sizes.raise = post.streets[street].raise;
      } else {
        sizes.bet = post.bet;
        sizes.raise = post.raise;
      }
      tc.sizes[0][street] = sizes;
      tc.sizes[1][street] = sizes;
    }
    tc.allin_threshold = post.allin_threshold;
    tc.river_allin_threshold = 0;
    tc.node_cap = kPostflopNodeCap;
    tc.pot = c[0] + c[1];
    tc.stack = config.tree.stack - c[0];
    tc.big_blind = config.tree.big_blind;
    tc.street = 0;
    tc.raise_cap = static_cast<std::uint8_t>(post.max_raises + 1);
    return tc;
  }

  Result<const plo::Tree*> postflop_tree(const std::array<std::int32_t, 2>& c) {
    const auto key = std::make_pair(c[0], c[1]);
    if (auto it = postflop_trees.find(key); it != postflop_trees.end()) return &it->second;
    Result<plo::Tree> built = plo::Tree::build(postflop_config(c));
    if (!built) return fail(built.error());
    if (cached_nodes + built->nodes.size() > kCachedPostflopNodes) {
      uncached = std::move(built).value();
      return &uncached;
    }
    cached_nodes += built->nodes.size();
    return &postflop_trees.emplace(key, std::move(built).value()).first->second;
  }

  Result<std::uint32_t> preflop(std::uint32_t k) {
    const tree::TreeNode& tn = pre.nodes[k];
    Node node;
    node.contributions = tn.contributions;
    std::uint32_t index = 0;
    if (tn.kind == tree::NodeKind::kDecision) {
      Result<std::int64_t> t = table(tn.actions.size(), 0, tn.who);
      if (!t) return fail(t.error());
      node.kind = Kind::kDecision;
      node.table = *t;
      node.seat = tn.who;
      node.street = 0;
      if (full)
        for (const tree::Action& a : tn.actions)
          node.labels.push_back(label(static_cast<int>(a.kind), a.total, config.tree.ante));
      Result<std::uint32_t> pushed = push(std::move(node));
      if (!pushed) return pushed;
      index = *pushed;
      std::vector<std::uint32_t> children;
      for (std::uint32_t child : tn.children) {
        Result<std::uint32_t> c = preflop(child);
        if (!c) return c;
        children.push_back(*c);
      }
      set_children(index, std::move(children));
    } else if (tn.kind == tree::NodeKind::kFold) {
      node.kind = Kind::kFold;
      node.seat = tn.who;
      Result<std::uint32_t> pushed = push(std::move(node));
      if (!pushed) return pushed;
      index = *pushed;
    } else if (tn.who == 1 || !config.postflop.enabled) {
      node.kind = Kind::kShowdown;
      Result<std::uint32_t> pushed = push(std::move(node));
      if (!pushed) return pushed;
      index = *pushed;
    } else {
      Result<const plo::Tree*> post = postflop_tree(tn.contributions);
      if (!post) return fail(post.error());
      node.kind = Kind::kStreetChange;
      Result<std::uint32_t> pushed = push(std::move(node));
      if (!pushed) return pushed;
      index = *pushed;
      Result<std::uint32_t> child = postflop_node(**post, 0, tn.contributions, false, 0);
      if (!child) return child;
      set_children(index, {*child});
    }
    node_map[k] = static_cast<std::int32_t>(index);
    return index;
  }

  static bool aggressive(const plo::Action& a) {
    return a.kind == ActionKind::kBet || a.kind == ActionKind::kRaise;
  }

  // The actions of a postflop decision the walk keeps: past the raise cap only
  // all-ins stay aggressive, and late in a raised street a call or fold the
  // all-in threshold makes pointless goes. Depends only on the decision
  // (its actions, commitments, actor and street, the tree's pot and stack),
  // whether a raise reached it and the bets so far on its street; `all_in(a)`
  // tells whether action a puts the actor's whole stack in. Shared by the
  // build and the count, which must agree node for node.
  template <class AllIn>
  void kept_actions(std::span<const plo::Action> actions, const std::array<std::int32_t, 2>& commit, int p,
                    int street, std::int32_t tree_pot, std::int32_t stack, bool raised, int c, AllIn&& all_in,
                    std::vector<bool>& kept) const {
    kept.assign(actions.size(), true);
    if (c >= config.postflop.max_raises)
      for (std::size_t a = 0; a < kept.size(); ++a)
        if (aggressive(actions[a]) && !all_in(a)) kept[a] = false;
    const std::int64_t to_call = std::int64_t{commit[1 - p]} - commit[p];
    if (raised && to_call > 0) {
      const double pot = static_cast<double>(tree_pot) + 2.0 * commit[1 - p];
      const std::int64_t behind = std::int64_t{stack} - commit[1 - p];
      const bool late = (street == 0 && c >= 2) || (street == 1 && c >= 3);
      const double h = config.postflop.allin_threshold * pot;
      bool shove = false;
      for (std::size_t a = 0; a < kept.size(); ++a) shove = shove || (kept[a] && aggressive(actions[a]) && all_in(a));
      if (late && shove && h >= static_cast<double>(behind)) {
        for (std::size_t a = 0; a < kept.size(); ++a)
          if (actions[a].kind == ActionKind::kCall) kept[a] = false;
      } else if (late && behind == 0 && h >= static_cast<double>(to_call)) {
        for (std::size_t a = 0; a < kept.size(); ++a)
          if (actions[a].kind == ActionKind::kFold) kept[a] = false;
      }
    }
  }

  std::vector<bool> kept_actions(const plo::Tree& pt, std::uint32_t n, bool raised, int c) const {
    const plo::Node& pn = pt.nodes[n];
    std::vector<bool> kept;
    if (pn.kind != plo::NodeKind::kDecision) return kept;
    auto all_in = [&](std::size_t a) { return pt.nodes[pn.children[a]].commit[pn.player] == pt.stack; };
    kept_actions(pn.actions, pn.commit, pn.player, pn.street, pt.pot, pt.stack, raised, c, all_in, kept);
    return kept;
  }

  // Walk nodes below a line that sees the flop, as `postflop_node` pushes
  // them from the tree `postflop_tree` builds, counted over the same betting
  // rules without building it: a street that starts at the same commitments
  // is counted once. Nothing where building would fail (the tree past its
  // node cap, a decision keeping too many actions), which the build reports.
  struct FlopCount {
    const Builder& builder;
    const plo::TreeConfig& tc;
    plo::Betting betting;
    std::uint64_t count = 0;
    bool fault = false;
    std::vector<std::vector<plo::Action>> actions = {};  // one list a depth, reused
    std::vector<std::vector<bool>> kept = {};
    std::size_t depth = 0;
    std::map<std::pair<int, std::int32_t>, std::uint64_t> ends = {};

    void decision(const plo::BetState& s, bool raised, int c) {
      ++count;
      const std::size_t here = depth;
      if (actions.size() <= here) {
        actions.emplace_back();
        kept.emplace_back();
      }
      betting.actions(s, actions[here]);
      auto all_in = [&](std::size_t a) {
        plo::BetState next;
        betting.after(s, actions[here][a], next);
        return next.commit[s.player] == tc.stack;
      };
      builder.kept_actions(actions[here], s.commit, s.player, s.street, tc.pot, tc.stack, raised, c, all_in,
                           kept[here]);
      if (static_cast<std::size_t>(std::count(kept[here].begin(), kept[here].end(), true)) > sampled::kMaxActions) {
        fault = true;
        return;
      }
      ++depth;
      // By index: a deeper level may grow the lists and move these.
      for (std::size_t a = 0; a < actions[here].size() && !fault; ++a) {
        if (!kept[here][a]) continue;
        const plo::Action action = actions[here][a];
        plo::BetState next;
        switch (betting.after(s, action, next)) {
          case plo::Betting::Next::kFold: ++count; break;
          case plo::Betting::Next::kDecision:
            decision(next, action.kind == ActionKind::kRaise, aggressive(action) ? c + 1 : c);
            break;
          case plo::Betting::Next::kStreetEnd: end_street(next); break;
        }
      }
      --depth;
    }

    void end_street(const plo::BetState& s) {
      ++count;
      if (s.street >= 2) return;
      const std::pair<int, std::int32_t> key{s.street, s.commit[0]};
      if (auto it = ends.find(key); it != ends.end()) {
        count += it->second;
        return;
      }
      const std::uint64_t before = count;
      const plo::BetState next = betting.next_street(s);
      if (next.commit[0] < tc.stack) decision(next, false, 0);
      else end_street(next);
      if (!fault) ends.emplace(key, count - before);
    }
  };

  std::optional<std::uint64_t> flop_walk_size(const std::array<std::int32_t, 2>& c) const {
    const plo::TreeConfig tc = postflop_config(c);
    // The whole tree is built before the walk keeps part of it: its cap holds.
    if (!plo::Tree::size(tc)) return std::nullopt;
    FlopCount walk{*this, tc, plo::Betting(tc)};
    plo::BetState root;
    root.street = tc.street;
    if (tc.stack == 0) walk.end_street(root);
    else walk.decision(root, false, 0);
    if (walk.fault) return std::nullopt;
    return walk.count;
  }

  // How many walk nodes the build would push, counted without keeping any
  // of them and given up once past `limit`: building a tree past the cap
  // only to refuse it took half a minute and gigabytes. Nothing when the
  // build would stop first for another reason (a decision with too many
  // actions, a postflop tree that cannot be built), which it then gives.
  std::optional<std::uint64_t> walk_size(std::uint64_t limit) {
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> below_flop;
    std::uint64_t count = 0;
    bool other_fault = false;
    // Lines that see a flop with the same contributions walk the same tree.
    auto flop_line = [&](const std::array<std::int32_t, 2>& c) -> std::optional<std::uint64_t> {
      const auto key = std::make_pair(c[0], c[1]);
      if (auto it = below_flop.find(key); it != below_flop.end()) return it->second;
      const std::optional<std::uint64_t> size = flop_walk_size(c);
      if (size) below_flop.emplace(key, *size);
      return size;
    };
    auto walk = [&](auto& self, std::uint32_t k) -> void {
      if (other_fault || count > limit) return;
      const tree::TreeNode& tn = pre.nodes[k];
      ++count;
      if (tn.kind == tree::NodeKind::kDecision) {
        if (tn.actions.size() > sampled::kMaxActions) {
          other_fault = true;
          return;
        }
        for (std::uint32_t child : tn.children) self(self, child);
      } else if (tn.kind != tree::NodeKind::kFold && tn.who != 1 && config.postflop.enabled) {
        const std::optional<std::uint64_t> size = flop_line(tn.contributions);
        if (!size) other_fault = true;
        else count += *size;
      }
    };
    walk(walk, 0);
    if (other_fault) return std::nullopt;
    return count;
  }

  Result<std::uint32_t> postflop_node(const plo::Tree& pt, std::uint32_t n, const std::array<std::int32_t, 2>& pre_c,
                                      bool raised, int c) {
    const plo::Node& pn = pt.nodes[n];
    const int p = pn.player;
    const std::vector<bool> kept = kept_actions(pt, n, raised, c);
    Node node;
    node.contributions = {pre_c[0] + pn.commit[1], pre_c[1] + pn.commit[0]};
    switch (pn.kind) {
      case plo::NodeKind::kDecision: {
        const std::size_t count = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), true));
        Result<std::int64_t> t = table(count, pn.street + 1, 1 - p);
        if (!t) return fail(t.error());
        node.kind = Kind::kDecision;
        node.table = *t;
        node.seat = static_cast<std::uint8_t>(1 - p);
        node.street = static_cast<std::uint8_t>(pn.street + 1);
        if (full)
          for (std::size_t a = 0; a < kept.size(); ++a)
            if (kept[a]) node.labels.push_back(postflop_label(pn.actions[a]));
        break;
      }
      case plo::NodeKind::kFold:
        node.kind = Kind::kFold;
        node.seat = static_cast<std::uint8_t>(1 - p);
        break;
      case plo::NodeKind::kShowdown:
        node.kind = Kind::kShowdown;
        break;
      case plo::NodeKind::kChance:
        node.kind = Kind::kStreetChange;
        break;
    }
    Result<std::uint32_t> pushed = push(std::move(node));
    if (!pushed) return pushed;
    const std::uint32_t index = *pushed;
    std::vector<std::uint32_t> children;
    if (pn.kind == plo::NodeKind::kChance) {
      Result<std::uint32_t> child = postflop_node(pt, pn.children[0], pre_c, false, 0);
      if (!child) return child;
      children.push_back(*child);
    } else if (pn.kind == plo::NodeKind::kDecision) {
      for (std::size_t a = 0; a < kept.size(); ++a) {
        if (!kept[a]) continue;
        const bool bet = aggressive(pn.actions[a]);
        Result<std::uint32_t> child =
            postflop_node(pt, pn.children[a], pre_c, pn.actions[a].kind == ActionKind::kRaise, bet ? c + 1 : c);
        if (!child) return child;
        children.push_back(*child);
      }
    }
    set_children(index, std::move(children));
    return index;
  }

  static std::string postflop_label(const plo::Action& a) {
    switch (a.kind) {
      case ActionKind::kFold: return "Fold";
      case ActionKind::kCheck: return "Check";
      case ActionKind::kCall: return "Call";
      case ActionKind::kBet: return "Bet " + format_big_blinds(a.amount);
      case ActionKind::kRaise: return "Raise " + format_big_blinds(a.amount);
    }
    return "Fold";
  }

  // What one walk from the root visits, over the lean nodes in their
  // pre-order.
  WalkNodes walk_nodes() const {
    WalkCounter counter(2);
    for (const Lean& n : lean) {
      switch (n.kind) {
        case Kind::kDecision: counter.decision(n.seat, n.children); break;
        case Kind::kStreetChange: counter.pass(); break;
        default: counter.leaf(); break;
      }
    }
    return counter.total();
  }

  void place() {
    std::array<std::uint64_t, 8> start{};
    std::array<std::uint64_t, 8> group_rows{};
    std::array<bool, 8> seen{};
    for (const Table& t : tables)
      if (!seen[t.stride]) {
        seen[t.stride] = true;
        group_rows[t.stride] = t.rows;
      }
    for (int g = 1; g < 8; ++g) start[g] = start[g - 1] + group_rows[g - 1] * width[g - 1];
    for (Table& t : tables) {
      const std::uint64_t g = t.stride;
      t.base += start[g];
      t.stride = width[g];
    }
  }

  std::uint64_t shape_hash() const {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto put = [&](std::uint64_t v) {
      for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 0x100000001b3ULL;
      }
    };
    put(total);
    for (const Lean& n : lean) {
      std::uint64_t code = 0;
      switch (n.kind) {
        case Kind::kDecision: code = 0x10000 + 256u * n.seat + n.street; break;
        case Kind::kFold: code = 0x20000 + n.seat; break;
        case Kind::kShowdown: code = 0x30000; break;
        case Kind::kStreetChange: code = 0x40000; break;
      }
      put(code);
      put(n.children);
      if (n.table >= 0) {
        const Table& t = tables[static_cast<std::size_t>(n.table)];
        put(t.base);
        put(t.stride);
        put(t.actions);
      }
    }
    return h;
  }
};

// Steps shared by all three builds: sizes, preflop tree, walk tree, layout.
struct Layout {
  tree::Tree pre;
  std::unique_ptr<Builder> builder;
};

Result<Layout> build_layout(const SampledConfig& config, bool full, std::uint64_t preflop_rows) {
  if (Status s = PostflopConfig::check_sizes(config.postflop); !s) return fail(s.error());
  Result<tree::Tree> pre = tree::Tree::build(config.tree);
  if (!pre) return fail(pre.error());
  Layout layout{std::move(pre).value(), nullptr};
  layout.builder = std::make_unique<Builder>(config, layout.pre, full);
  layout.builder->preflop_rows = preflop_rows;
  if (const std::optional<std::uint64_t> size = layout.builder->walk_size(sampled::kMaxWalkNodes);
      size && *size > sampled::kMaxWalkNodes)
    return fail(kWalkTooLarge);
  if (Result<std::uint32_t> root = layout.builder->preflop(0); !root) return fail(root.error());
  layout.builder->place();
  return layout;
}

std::uint64_t table_bytes(const SampledConfig& config, std::uint64_t total, std::uint64_t preflop_total,
                          std::uint64_t preflop_decisions, std::uint64_t preflop_actions) {
  const std::uint64_t regret = config.precision == Precision::full ? 4 : 2;
  const std::uint64_t sum = static_cast<std::uint64_t>(sum_width(config.precision));
  return total * regret * (config.baseline ? 2 : 1) + (config.postflop_average ? total : preflop_total) * sum +
         preflop_decisions * (std::uint64_t{kClassCount} * 8) + preflop_actions * (std::uint64_t{kClassCount} * 2);
}

// What a walk reads and writes: the tables by the estimate's formula and the
// walk records with their child list.
std::uint64_t walk_bytes(const SampledConfig& config, const Builder& b) {
  std::uint64_t preflop_decisions = 0, preflop_actions = 0;
  for (const Lean& n : b.lean) {
    if (n.kind != Kind::kDecision || n.street != 0) continue;
    ++preflop_decisions;
    preflop_actions += b.tables[static_cast<std::size_t>(n.table)].actions;
  }
  return table_bytes(config, b.total, b.preflop_total, preflop_decisions, preflop_actions) +
         b.lean.size() * (sizeof(sampled::Record) + sizeof(std::uint32_t));
}

Status check_iteration(const SampledConfig& config, const Builder& b) {
  return check_walks(2, config.boards, config.deals, config.postflop.grain, b.walk_nodes(),
                     walk_bytes(config, b));
}

std::string flop_table_sentence(const std::string& path, const std::string& why) {
  return "The flop table " + path + " could not be read: " + why;
}

bool uses_flop_table(const SampledConfig& config) {
  return config.postflop.grain.kind == Grain::Kind::kEquity && config.postflop.flop_table.has_value();
}

// A lookup of a missing class stops the program, so a table that lacks one
// is refused before any solve reads it.
Status check_classes(const std::string& path, const FlopTable& table) {
  if (table.complete()) return ok();
  std::size_t held = 0;
  for (const Flop& f : canonical_flops()) held += table.has(f.data()) ? 1 : 0;
  return fail(flop_table_sentence(path, "it holds " + std::to_string(held) + " of the 1,755 flop classes."));
}

}  // namespace

std::uint32_t next_mark_after(std::uint32_t iteration) {
  const double grown = std::min(std::max(std::ceil(static_cast<double>(iteration) * 1.2), 0.0), 4294967295.0);
  return std::max(iteration + 1, static_cast<std::uint32_t>(grown));
}

Result<std::uint64_t> SampledSolver::walk_size(const SampledConfig& config) {
  if (Status s = PostflopConfig::check_sizes(config.postflop); !s) return fail(s.error());
  Result<tree::Tree> pre = tree::Tree::build(config.tree);
  if (!pre) return fail(pre.error());
  if (const std::optional<std::uint64_t> size = Builder(config, *pre, false).walk_size(~std::uint64_t{0})) return *size;
  // The build stops first for another reason: its sentence.
  Result<Layout> layout = build_layout(config, false, kClassCount);
  if (!layout) return fail(layout.error());
  return layout->builder->lean.size();
}

Result<std::uint64_t> SampledSolver::shape_of(const SampledConfig& config) {
  Result<Layout> layout = build_layout(config, false, kClassCount);
  if (!layout) return fail(layout.error());
  if (Status s = check_grain(config.postflop.grain); !s) return fail(s.error());
  return layout->builder->shape_hash();
}

Result<SampledEstimate> SampledSolver::estimate(const SampledConfig& config) {
  Result<Layout> layout = build_layout(config, false, kClassCount);
  if (!layout) return fail(layout.error());
  if (Status s = check_grain(config.postflop.grain); !s) return fail(s.error());
  const Builder& b = *layout->builder;
  if (Status s = check_iteration(config, b); !s) return fail(s.error());
  SampledEstimate e;
  std::uint64_t preflop_decisions = 0, preflop_actions = 0;
  for (const Lean& n : b.lean) {
    if (n.kind != Kind::kDecision) continue;
    ++e.decisions[n.street];
    if (n.street == 0) {
      ++preflop_decisions;
      preflop_actions += b.tables[static_cast<std::size_t>(n.table)].actions;
    }
  }
  e.bytes = table_bytes(config, b.total, b.preflop_total, preflop_decisions, preflop_actions);
  e.other_bytes = kMarkBytesPerEntry * b.preflop_total + kWalkNodeBytes * b.lean.size();
  e.entries = b.total;
  e.sum_entries = config.postflop_average ? b.total : b.preflop_total;
  e.walk = b.walk_nodes();
  e.weights = iteration_weights(2, config.postflop.grain, e.walk, walk_bytes(config, b));
  if (config.control_variate)
    e.other_bytes += kSnapshotBoardBytes + kSnapshotChunkBytes +
                     std::uint64_t{std::max(1u, std::thread::hardware_concurrency())} * kSnapshotThreadBytes +
                     // Strategies (4 bytes an action and class) and both seats' values (8 bytes a node
                     // and class); a snapshot taken again every few iterations builds its own while the
                     // last stays in use, with one seat's values in doubles besides.
                     std::uint64_t{kClassCount} * (8 * preflop_actions + 24 * layout->pre.nodes.size());
  if (uses_flop_table(config)) {
    if (const std::optional<std::uint64_t> size = FlopTable::file_bytes(*config.postflop.flop_table))
      e.other_bytes += *size;
  }
  return e;
}

Result<SampledEstimate> SampledSolver::checked_estimate(const SampledConfig& config) {
  if (config.precision == Precision::compact) return fail(sampled::kCompactRefused);
  Result<SampledEstimate> e = estimate(config);
  if (!e) return fail(e.error());
  if (uses_flop_table(config)) {
    const std::string& path = *config.postflop.flop_table;
    Result<FlopTable> index = FlopTable::load_index(path);
    if (!index) return fail(flop_table_sentence(path, index.error()));
    if (Status s = check_classes(path, *index); !s) return fail(s.error());
  }
  return e;
}

Result<std::unique_ptr<SampledSolver>> SampledSolver::make(const SampledConfig& config) {
  if (config.precision == Precision::compact) return fail(sampled::kCompactRefused);
  Result<Layout> built = build_layout(config, true, kClassCount);
  if (!built) return fail(built.error());
  // Before the flop table, which can take seconds to read.
  if (Status s = check_grain(config.postflop.grain); !s) return fail(s.error());
  if (Status s = check_iteration(config, *built->builder); !s) return fail(s.error());
  std::shared_ptr<const FlopTable> flop_table;
  if (uses_flop_table(config)) {
    const std::string& path = *config.postflop.flop_table;
    Result<FlopTable> loaded = FlopTable::load(path);
    if (!loaded) return fail(flop_table_sentence(path, loaded.error()));
    if (Status s = check_classes(path, *loaded); !s) return fail(s.error());
    flop_table = std::make_shared<const FlopTable>(std::move(loaded).value());
  }

  Builder& b = *built->builder;
  auto solver = std::make_unique<SampledSolver>();
  solver->config = config;
  solver->classes = shared_classes();
  solver->shape = b.shape_hash();
  solver->combo_pairs = preflop::combo_pairs(solver->classes->hands);
  const Precision precision = config.precision;
  if (config.baseline) solver->baseline = Shared::make(b.total, precision == Precision::full ? 4 : 2);

  // Walk records and the child list, street changes skipped.
  const std::size_t count = b.nodes.size();
  solver->records.resize(count);
  std::vector<bool> after_flop(count, false);
  std::vector<std::uint8_t> preflop_actions;
  const float big_blind = static_cast<float>(config.tree.big_blind);
  for (std::size_t i = 0; i < count; ++i) {
    const Node& n = b.nodes[i];
    sampled::Record& r = solver->records[i];
    r.first_child = static_cast<std::uint32_t>(solver->child_list.size());
    for (std::uint32_t c : n.children) {
      after_flop[c] = after_flop[i] || n.kind == Kind::kStreetChange;
      std::uint32_t target = c;
      while (b.nodes[target].kind == Kind::kStreetChange) {
        const std::uint32_t next = b.nodes[target].children[0];
        after_flop[next] = true;
        target = next;
      }
      solver->child_list.push_back(target);
    }
    r.actions = static_cast<std::uint8_t>(n.children.size());
    r.payoffs = {static_cast<float>(n.contributions[0]) / big_blind,
                 static_cast<float>(n.contributions[1]) / big_blind};
    const float pot = r.payoffs[0] + r.payoffs[1];
    float rake = pot * config.rake.percent / 100.0f;
    if (config.rake.cap > 0) rake = std::min(rake, config.rake.cap);
    switch (n.kind) {
      case Kind::kDecision: {
        const Table& t = b.tables[static_cast<std::size_t>(n.table)];
        r.base = t.base;
        r.stride = t.stride;
        r.player = n.seat;
        r.street = n.street;
        r.kind = 0;
        if (n.street == 0) {
          r.preflop = static_cast<std::int32_t>(preflop_actions.size());
          preflop_actions.push_back(static_cast<std::uint8_t>(t.actions));
        }
        break;
      }
      case Kind::kFold: {
        const float paid = after_flop[i] ? rake : 0.0f;
        const int folder = n.seat;
        const float own = r.payoffs[folder];
        r.payoffs[folder] = -own;
        r.payoffs[1 - folder] = own - paid;
        r.kind = 1;
        break;
      }
      case Kind::kShowdown:
        r.rake = rake;
        r.kind = 2;
        break;
      case Kind::kStreetChange:
        r.kind = 2;
        break;
    }
  }

  solver->preflop_decisions = static_cast<std::uint32_t>(preflop_actions.size());
  solver->preflop_entries = b.preflop_total;
  solver->preflop_value_cells = ValueCells(std::uint64_t{solver->preflop_decisions} * kClassCount);
  solver->action_values = ActionValues(preflop_actions, kClassCount, config.tree.stack, config.tree.big_blind, 2);
  solver->flop_table = std::move(flop_table);
  solver->regrets = Shared::make(b.total, regret_width(precision));
  solver->sums = Shared::make(config.postflop_average ? b.total : b.preflop_total, sum_width(precision));
  solver->nodes = std::move(b.nodes);
  solver->tables = std::move(b.tables);
  solver->node_map = std::move(b.node_map);
  solver->tree = std::move(built->pre);
  return solver;
}

std::uint64_t SampledSolver::memory_bytes() const {
  std::uint64_t actions = 0;
  for (std::uint32_t k : preflop_nodes()) actions += records[k].actions;
  const std::uint64_t total = regrets.size();
  return table_bytes(config, total, preflop_entries, preflop_decisions, actions);
}

std::uint64_t SampledSolver::large_page_bytes() const {
  return regrets.large_bytes() + sums.large_bytes() + (baseline ? baseline->large_bytes() : 0);
}

}  // namespace plo::preflop
