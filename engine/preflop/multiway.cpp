#include "preflop/multiway.h"

#include <algorithm>
#include <bit>

namespace plo::preflop::multiway {

namespace {

constexpr std::uint8_t bit(int seat) { return static_cast<std::uint8_t>(1u << seat); }
int count(std::uint8_t mask) { return std::popcount(static_cast<unsigned>(mask)); }

std::int64_t pot_of(const Commit& c) {
  std::int64_t sum = 0;
  for (std::int32_t x : c) sum += x;
  return sum;
}

int lowest_seat(std::uint8_t mask) {
  PLO_CHECK(mask != 0);
  return std::countr_zero(static_cast<unsigned>(mask));
}

}  // namespace

std::vector<int> postflop_order(int players) {
  if (players == 2) return {1, 0};
  std::vector<int> order{players - 2, players - 1};
  for (int s = 0; s < players - 2; ++s) order.push_back(s);
  return order;
}

// ---- Preflop betting -------------------------------------------------------------

std::uint8_t Builder::can_bet(const State& s) const {
  std::uint8_t out = 0;
  for (int seat = 0; seat < players; ++seat)
    if ((s.active & bit(seat)) && s.contributions[seat] < config.stack) out |= bit(seat);
  return out;
}

Result<std::uint32_t> Builder::push(Node node) {
  if (nodes.size() >= limit) return fail(tree::kTreeTooLarge);
  nodes.push_back(std::move(node));
  return static_cast<std::uint32_t>(nodes.size() - 1);
}

Result<std::uint32_t> Builder::decision(const State& s) {
  using tree::Action;
  using tree::ActionKind;
  const int me = s.to_act_seat;
  const int n = players;
  const std::int64_t mine = s.contributions[me];
  std::int64_t level = 0;
  for (int seat = 0; seat < n; ++seat)
    if (s.active & bit(seat)) level = std::max<std::int64_t>(level, s.contributions[seat]);
  const std::int64_t pot = pot_of(s.contributions);
  const std::int64_t e = level - mine;
  const std::int64_t w = pot + e;
  const std::int64_t stack = config.stack;
  const std::int64_t room = stack - level;
  const double t = config.allin_threshold;
  const bool big_blind_of_many = n >= 3 && me == n - 1;
  const bool cold = s.raises > 0 && !(s.entered & bit(me));

  std::vector<Action> actions;
  if (e > 0) actions.push_back({ActionKind::kFold, 0});
  if (mine == level) {
    actions.push_back({ActionKind::kCheck, 0});
  } else if (s.raises == 0) {
    const bool listed = std::find(config.open_limpers.begin(), config.open_limpers.end(), me) != config.open_limpers.end();
    const bool may_limp = me == n - 2 ? config.limp : (open_limp || listed);
    if (may_limp) actions.push_back({ActionKind::kCall, static_cast<std::int32_t>(level)});
  } else {
    bool refused = false;
    if (cold && level < stack) {
      const CallRules& r = config.calls;
      refused = (n >= 3 && me == n - 2 && r.small_blind_no_flat) || (s.raises > 1 && r.only_open_cold_called) ||
                (r.cold_callers && !big_blind_of_many && s.cold_calls >= *r.cold_callers);
    }
    if (!refused) actions.push_back({ActionKind::kCall, static_cast<std::int32_t>(level)});
  }

  std::vector<std::int64_t> totals;
  if (room > 0 && (can_bet(s) & ~bit(me)) != 0 && s.raises < config.max_raises) {
    const std::int64_t largest = std::min(room, w);
    const std::int64_t smallest = std::max<std::int64_t>(s.last_raise, config.big_blind);
    const std::int64_t floor = std::min(smallest, largest);
    for (double p : config.sizes_at(s.raises)) {
      const std::int64_t inc = std::clamp<std::int64_t>(size_amount(p, w), floor, largest);
      std::int64_t total = level + inc;
      // The left side is the pot after this raise is called.
      if (room <= w && static_cast<double>(pot - mine + inc + total) * t >= static_cast<double>(stack - total))
        total = stack;
      totals.push_back(total);
    }
    std::sort(totals.begin(), totals.end());
    totals.erase(std::unique(totals.begin(), totals.end()), totals.end());
  }
  for (std::int64_t total : totals) actions.push_back({ActionKind::kRaise, static_cast<std::int32_t>(total)});

  const bool allin_raise = std::find(totals.begin(), totals.end(), stack) != totals.end();
  if (e > 0 && s.raises > 0 && allin_raise && static_cast<double>(w) * t >= static_cast<double>(room))
    std::erase_if(actions, [](const Action& a) { return a.kind == ActionKind::kCall; });
  if (room <= 0 && level == stack && s.raises > 0) {
    const bool no_fold = config.calls.no_fold_stack_share
                             ? static_cast<double>(e) <= *config.calls.no_fold_stack_share * static_cast<double>(stack)
                             : static_cast<double>(e) <= static_cast<double>(w) * t;
    if (no_fold) std::erase_if(actions, [](const Action& a) { return a.kind == ActionKind::kFold; });
  }

  Node node;
  node.kind = BetKind::kDecision;
  node.seat = static_cast<std::uint8_t>(me);
  node.contributions = s.contributions;
  node.actions = actions;
  Result<std::uint32_t> self = push(std::move(node));
  if (!self) return self;

  std::vector<std::uint32_t> children;
  children.reserve(actions.size());
  for (const Action& a : actions) {
    State next = s;
    next.to_act = static_cast<std::uint8_t>(next.to_act & ~bit(me));
    switch (a.kind) {
      case ActionKind::kFold: next.active = static_cast<std::uint8_t>(next.active & ~bit(me)); break;
      case ActionKind::kCheck: break;
      case ActionKind::kCall:
        next.contributions[me] = static_cast<std::int32_t>(level);
        next.entered |= bit(me);
        if (cold && !big_blind_of_many) ++next.cold_calls;
        break;
      case ActionKind::kRaise:
        next.contributions[me] = a.total;
        next.entered |= bit(me);
        next.last_raise = static_cast<std::int32_t>(a.total - level);
        ++next.raises;
        next.to_act = static_cast<std::uint8_t>(can_bet(next) & ~bit(me));
        break;
    }
    Result<std::uint32_t> child = fail("");
    if (count(next.active) == 1) {
      Node leaf;
      leaf.kind = BetKind::kFoldWin;
      leaf.seat = static_cast<std::uint8_t>(lowest_seat(next.active));
      leaf.contributions = next.contributions;
      child = push(std::move(leaf));
    } else if (next.to_act != 0) {
      int seat = me;
      do seat = (seat + 1) % n;
      while (!(next.to_act & bit(seat)));
      next.to_act_seat = seat;
      child = decision(next);
    } else {
      Node leaf;
      leaf.kind = count(can_bet(next)) <= 1 ? BetKind::kAllIn : BetKind::kFlop;
      leaf.seat = next.active;
      leaf.contributions = next.contributions;
      child = push(std::move(leaf));
    }
    if (!child) return child;
    children.push_back(*child);
  }
  nodes[*self].children = std::move(children);
  return self;
}

// ---- Game ----------------------------------------------------------------------

std::string label(const GameNode& node, std::size_t move) {
  PLO_CHECK(move < node.moves.size());
  const Move& m = node.moves[move];
  switch (m.kind) {
    case GameAction::kFold: return "Fold";
    case GameAction::kCheck: return "Check";
    case GameAction::kCall: return "Call";
    case GameAction::kBet: return "Bet " + format_big_blinds(std::int64_t{m.total} - node.base);
    case GameAction::kRaise:
      if (node.street == 0) return preflop::label(3, m.total, node.base);
      return "Raise " + format_big_blinds(std::int64_t{m.total} - node.base);
  }
  return "Fold";
}

std::uint8_t GameBuilder::can_bet(const TreeConfig& tree, int players, std::uint8_t mask, const Commit& commit) {
  std::uint8_t out = 0;
  for (int seat = 0; seat < players; ++seat)
    if ((mask & bit(seat)) && commit[seat] < tree.stack) out |= bit(seat);
  return out;
}

Result<std::uint32_t> GameBuilder::push(GameNode node) {
  if (counting) {
    if (counted >= limit) return fail(kGameTooLarge);
    ++counted;
    return 0;
  }
  if (nodes.size() >= limit) return fail(kGameTooLarge);
  nodes.push_back(std::move(node));
  return static_cast<std::uint32_t>(nodes.size() - 1);
}

Result<std::uint32_t> GameBuilder::preflop(const std::vector<Node>& betting, std::uint32_t index) {
  PLO_CHECK(index < betting.size());
  const Node& b = betting[index];
  GameNode node;
  node.commit = b.contributions;
  switch (b.kind) {
    case BetKind::kDecision: {
      node.kind = GameKind::kDecision;
      node.player = b.seat;
      node.base = tree.ante;
      for (const tree::Action& a : b.actions)
        node.moves.push_back({static_cast<GameAction>(a.kind == tree::ActionKind::kRaise ? 4 : static_cast<int>(a.kind)), a.total});
      Result<std::uint32_t> self = push(std::move(node));
      if (!self) return self;
      std::vector<std::uint32_t> children;
      children.reserve(b.children.size());
      for (std::uint32_t c : b.children) {
        Result<std::uint32_t> child = preflop(betting, c);
        if (!child) return child;
        children.push_back(*child);
      }
      if (!counting) nodes[*self].children = std::move(children);
      return self;
    }
    case BetKind::kFoldWin:
      node.kind = GameKind::kFold;
      node.player = b.seat;
      return push(std::move(node));
    case BetKind::kFlop:
    case BetKind::kAllIn: {
      const bool capped = postflop.multiway_cap && count(b.seat) > *postflop.multiway_cap;
      if (b.kind == BetKind::kAllIn || !postflop.enabled || capped) {
        node.kind = GameKind::kShowdown;
        node.player = b.seat;
        return push(std::move(node));
      }
      node.kind = GameKind::kStreetEnd;
      Result<std::uint32_t> self = push(std::move(node));
      if (!self) return self;
      BettingState s;
      s.commit = b.contributions;
      s.street = 1;
      s.live = b.seat;
      s.to_act = can_bet(tree, players, b.seat, s.commit);
      s.street_base = s.commit[lowest_seat(b.seat)];
      auto first = std::find_if(order.begin(), order.end(), [&](int seat) { return s.to_act & bit(seat); });
      PLO_CHECK(first != order.end());
      s.player = *first;
      Result<std::uint32_t> child = decision(s);
      if (!child) return child;
      if (!counting) nodes[*self].children = {*child};
      return self;
    }
  }
  fatal("unknown preflop node kind");
}

Result<std::uint32_t> GameBuilder::decision(const BettingState& s) {
  // Only the first decisions of a street are remembered: many lines meet
  // there (folds in another order, checks around), while the states within
  // a street's betting are nearly all new and would only fill the table.
  // River streets are small: counting one again costs less than keeping it.
  if (!counting || s.raises != 0 || s.last_raise != 0 || s.street >= 3) return decide(s);
  // The subtree below depends on the seats still in, their commitments, the
  // pot (the folded seats' chips count only there) and the betting state.
  std::array<std::int32_t, 12> key{};
  for (int seat = 0; seat < players; ++seat)
    if (s.live & bit(seat)) key[static_cast<std::size_t>(seat)] = s.commit[static_cast<std::size_t>(seat)];
  key[6] = static_cast<std::int32_t>(pot_of(s.commit));
  key[7] = s.player;
  key[8] = s.street_base;
  key[9] = s.street | s.live << 8 | s.to_act << 16;
  if (const auto known = sizes.find(key); known != sizes.end()) {
    if (known->second > limit - counted) return fail(kGameTooLarge);
    counted += known->second;
    return 0;
  }
  const std::uint64_t before = counted;
  Result<std::uint32_t> r = decide(s);
  if (!r) return r;
  sizes.emplace(key, counted - before);
  return r;
}

Result<std::uint32_t> GameBuilder::decide(const BettingState& s) {
  const int a = s.player;
  PLO_CHECK(a >= 0 && a < players);
  const std::int64_t stack = tree.stack;
  std::int64_t F = 0;
  for (int seat = 0; seat < players; ++seat)
    if (s.live & bit(seat)) F = std::max<std::int64_t>(F, s.commit[seat]);
  const std::int64_t M = s.commit[a];
  const std::int64_t P = pot_of(s.commit) + extra;
  const std::int64_t B = stack - M;
  const double t = s.street == 3 ? 0.0 : postflop.allin_threshold;
  const std::uint8_t others = static_cast<std::uint8_t>(can_bet(tree, players, s.live, s.commit) & ~bit(a));
  const int live = count(s.live);
  const bool multiway = live >= 3 && postflop.multiway.has_value();
  const std::size_t street_index = static_cast<std::size_t>(s.street - 1);
  const Sizes* street_sizes = street_index < postflop.streets.size() ? &postflop.streets[street_index] : nullptr;
  const std::vector<double>& bets = multiway ? postflop.multiway->bet : street_sizes ? street_sizes->bet : postflop.bet;
  const std::vector<double>& raises = multiway ? postflop.multiway->raise : street_sizes ? street_sizes->raise : postflop.raise;
  const std::int64_t big_blind = tree.big_blind;

  std::vector<Move> moves;
  if (M == F) {
    moves.push_back({GameAction::kCheck, 0});
    const std::int64_t K = std::min(B, P);
    if (K > 0 && s.raises <= postflop.max_raises && others != 0) {
      std::vector<std::int64_t> amounts;
      for (double p : bets) {
        std::int64_t bet = std::min(std::max<std::int64_t>(size_amount(p, P), big_blind), K);
        if (P >= B && static_cast<double>(P + 2 * bet) * t >= static_cast<double>(B - bet)) bet = B;
        amounts.push_back(bet);
      }
      std::sort(amounts.begin(), amounts.end());
      amounts.erase(std::unique(amounts.begin(), amounts.end()), amounts.end());
      for (std::int64_t bet : amounts)
        if (s.raises < postflop.max_raises || M + bet == stack)
          moves.push_back({GameAction::kBet, static_cast<std::int32_t>(M + bet)});
    }
  } else {
    moves.push_back({GameAction::kFold, 0});
    moves.push_back({GameAction::kCall, static_cast<std::int32_t>(F)});
    const std::int64_t C = F - M;
    const std::int64_t B2 = B - C;
    const std::int64_t P2 = P + C;
    bool raise_offered = false;
    bool allin_offered = false;
    if (F < stack && others != 0 && B2 > 0 && s.raises <= postflop.max_raises) {
      const std::int64_t m = std::max<std::int64_t>(s.last_raise, big_blind);
      const std::int64_t K = std::min(B2, P2);
      std::vector<std::int64_t> increments;
      for (double p : raises) {
        std::int64_t inc = std::min(std::max<std::int64_t>(size_amount(p, P2), m), K);
        if (P2 >= B2 && static_cast<double>(P2 + 2 * inc) * t >= static_cast<double>(B2 - inc)) inc = B2;
        increments.push_back(inc);
      }
      std::sort(increments.begin(), increments.end());
      increments.erase(std::unique(increments.begin(), increments.end()), increments.end());
      for (std::int64_t inc : increments)
        if (s.raises < postflop.max_raises || F + inc == stack) {
          moves.push_back({GameAction::kRaise, static_cast<std::int32_t>(F + inc)});
          raise_offered = true;
          allin_offered = allin_offered || F + inc == stack;
        }
    }
    auto drop = [&](GameAction kind) {
      std::erase_if(moves, [&](const Move& mv) { return mv.kind == kind; });
    };
    if (postflop.multiway_no_call && live >= 3 && F < stack && raise_offered) drop(GameAction::kCall);
    const int n_rule = s.street == 1 ? 2 : s.street == 2 ? 3 : 255;
    if (s.raises >= n_rule && s.last_was_raise && (!postflop.multiway_no_call || live < 3)) {
      const double at = postflop.allin_threshold;
      if (allin_offered && at * static_cast<double>(P2) >= static_cast<double>(stack - F)) drop(GameAction::kCall);
      if (F == stack && at * static_cast<double>(P2) >= static_cast<double>(C)) drop(GameAction::kFold);
    }
  }

  GameNode node;
  node.kind = GameKind::kDecision;
  node.player = static_cast<std::uint8_t>(a);
  node.street = s.street;
  node.commit = s.commit;
  node.base = s.street_base;
  node.moves = moves;
  Result<std::uint32_t> self = push(std::move(node));
  if (!self) return self;

  std::vector<std::uint32_t> children;
  children.reserve(moves.size());
  for (const Move& mv : moves) {
    BettingState next = s;
    next.to_act = static_cast<std::uint8_t>(next.to_act & ~bit(a));
    switch (mv.kind) {
      case GameAction::kFold: next.live = static_cast<std::uint8_t>(next.live & ~bit(a)); break;
      case GameAction::kCheck: break;
      case GameAction::kCall: next.commit[a] = static_cast<std::int32_t>(F); break;
      case GameAction::kBet:
      case GameAction::kRaise:
        next.commit[a] = mv.total;
        next.last_raise = static_cast<std::int32_t>(mv.total - F);
        ++next.raises;
        next.last_was_raise = mv.kind == GameAction::kRaise;
        next.to_act = static_cast<std::uint8_t>(can_bet(tree, players, next.live, next.commit) & ~bit(a));
        break;
    }
    Result<std::uint32_t> child = fail("");
    if (count(next.live) == 1) {
      GameNode leaf;
      leaf.kind = GameKind::kFold;
      leaf.player = static_cast<std::uint8_t>(lowest_seat(next.live));
      leaf.commit = next.commit;
      child = push(std::move(leaf));
    } else if (next.to_act != 0) {
      const auto here = std::find(order.begin(), order.end(), a);
      PLO_CHECK(here != order.end());
      std::size_t i = static_cast<std::size_t>(here - order.begin());
      do i = (i + 1) % order.size();
      while (!(next.to_act & bit(order[i])));
      next.player = order[i];
      child = decision(next);
    } else {
      child = end_street(next);
    }
    if (!child) return child;
    children.push_back(*child);
  }
  if (!counting) nodes[*self].children = std::move(children);
  return self;
}

Result<std::uint32_t> GameBuilder::end_street(const BettingState& s) {
  GameNode node;
  node.commit = s.commit;
  if (s.street >= 3) {
    node.kind = GameKind::kShowdown;
    node.player = s.live;
    return push(std::move(node));
  }
  node.kind = GameKind::kStreetEnd;
  Result<std::uint32_t> self = push(std::move(node));
  if (!self) return self;
  BettingState next = s;
  ++next.street;
  next.to_act = can_bet(tree, players, s.live, s.commit);
  next.street_base = s.commit[lowest_seat(s.live)];
  next.last_raise = 0;
  next.raises = 0;
  next.last_was_raise = false;
  Result<std::uint32_t> child = fail("");
  if (count(next.to_act) >= 2) {
    next.player = *std::find_if(order.begin(), order.end(), [&](int seat) { return next.to_act & bit(seat); });
    child = decision(next);
  } else {
    child = end_street(next);
  }
  if (!child) return child;
  if (!counting) nodes[*self].children = {*child};
  return self;
}

Result<Game> Game::build(const TreeConfig& tree, const PostflopConfig& postflop, int players, bool open_limp,
                         const Limits& limits) {
  if (Status st = PostflopConfig::check_sizes(postflop); !st) return fail(st.error());
  if (players < 2 || players > kMaxSeats) return fail("A table has 2 to 6 players.");
  if (Status st = check_tree_values(tree); !st) return fail(st.error());

  Builder betting{tree, players, open_limp, limits.betting_nodes, {}};
  State root;
  for (int seat = 0; seat < players; ++seat) root.contributions[seat] = tree.ante;
  root.contributions[players - 2] += tree.small_blind;
  root.contributions[players - 1] += tree.big_blind;
  root.to_act_seat = 0;
  root.last_raise = tree.big_blind;
  root.active = root.to_act = static_cast<std::uint8_t>((1u << players) - 1);
  if (Result<std::uint32_t> r = betting.decision(root); !r) return fail(r.error());

  // Counted first: a tree past the limit is refused without being built,
  // and one within it is built into storage of its exact size.
  GameBuilder counter{tree, postflop, players, postflop_order(players), 0, limits.game_nodes, {}};
  counter.counting = true;
  if (Result<std::uint32_t> r = counter.preflop(betting.nodes, 0); !r) return fail(r.error());
  const std::uint64_t total = counter.counted;
  counter.sizes = {};
  GameBuilder game{tree, postflop, players, postflop_order(players), 0, limits.game_nodes, {}};
  game.nodes.reserve(static_cast<std::size_t>(total));
  if (Result<std::uint32_t> r = game.preflop(betting.nodes, 0); !r) return fail(r.error());
  PLO_CHECK(game.nodes.size() == total);
  return Game{std::move(game.nodes), players};
}

Result<Game> Game::postflop(const TreeConfig& tree, const PostflopConfig& postflop, int players, std::int32_t stake,
                            std::int32_t extra, const Limits& limits) {
  if (Status st = PostflopConfig::check_sizes(postflop); !st) return fail(st.error());
  if (players < 2 || players > kMaxSeats) return fail("A postflop game has 2 to 6 players and starts on the flop, turn or river.");
  if (extra < 0 || stake <= 0 || stake >= tree.stack) return fail("The pot and the stacks behind must both be above zero.");
  std::vector<int> order;
  for (int seat = 0; seat < players; ++seat) order.push_back(seat);
  BettingState s;
  for (int seat = 0; seat < players; ++seat) s.commit[seat] = stake;
  s.live = static_cast<std::uint8_t>((1u << players) - 1);
  s.to_act = GameBuilder::can_bet(tree, players, s.live, s.commit);
  s.street = 1;
  s.player = 0;
  s.street_base = stake;
  // Counted first, as in `build`.
  GameBuilder counter{tree, postflop, players, order, extra, limits.game_nodes, {}};
  counter.counting = true;
  if (Result<std::uint32_t> r = counter.decision(s); !r) return fail(r.error());
  const std::uint64_t total = counter.counted;
  counter.sizes = {};
  GameBuilder game{tree, postflop, players, std::move(order), extra, limits.game_nodes, {}};
  game.nodes.reserve(static_cast<std::size_t>(total));
  if (Result<std::uint32_t> r = game.decision(s); !r) return fail(r.error());
  PLO_CHECK(game.nodes.size() == total);
  return Game{std::move(game.nodes), players};
}

}  // namespace plo::preflop::multiway
