/*
 * Grows the preflop betting of a table of two to six seats, then the whole game beneath it through
 * flop, turn and river. Builder recurses over preflop decisions; GameBuilder turns them into game
 * nodes and carries on street by street. The same recursion can store nodes, count them or hand
 * them to a visitor, and these modes must agree node for node. Game::build and GameWalk::make
 * count first, so a game past its limits is refused early, and the later build or walk checks that
 * it reaches the same total. SizeCache holds subtree sizes so the count can skip repeated states.
 */
#include "preflop/multiway.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

namespace plo::preflop::multiway {

namespace {

// Flops queued before their games are counted: enough to keep the pool busy,
// few enough that a game far past the limit is refused soon.
constexpr std::size_t kFlopBatch = 2048;

// Seat s is bit s of a mask, so 0b101 means seats 0 and 2.
constexpr std::uint8_t bit(int seat) { return static_cast<std::uint8_t>(1u << seat); }
// Seats in a mask, by table: counting calls this for every node.
constexpr std::array<std::uint8_t, 256> kSeatsIn = [] {
  std::array<std::uint8_t, 256> out{};
  for (unsigned m = 0; m < 256; ++m) out[m] = static_cast<std::uint8_t>(std::popcount(m));
  return out;
}();
int count(std::uint8_t mask) { return kSeatsIn[mask]; }

// Adds the chips of folded seats too, since they stay in the pot. The sum is 64-bit because
// several 32-bit stacks together may not fit in 32 bits.
std::int64_t pot_of(const Commit& c) {
  std::int64_t sum = 0;
  for (std::int32_t x : c) sum += x;
  return sum;
}

// Every field of a state reaches the low bits, which pick its slot in the
// size cache, and the high bits, which tell states apart there.
std::uint64_t hash_of(const SizeCache::Key& key) {
  std::uint64_t h = 0;
  // The cast to unsigned keeps a negative field, such as the -1 in a flop key, from spreading sign
  // bits over the upper half. Multiplying after each field makes the result depend on the order of
  // the fields.
  for (std::int32_t v : key) h = (h ^ static_cast<std::uint32_t>(v)) * 0x9e3779b97f4a7c15ULL;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 32;
  return h;
}

// Sorted without repeats, by insertion: the lists are a few sizes long.
void sort_distinct(std::vector<std::int64_t>& v) {
  // The first `kept` entries are the sorted distinct ones. As `kept` is at most `i`, shifting them
  // can overwrite v[i] at most, which is already held in `x`. For {30, 10, 30, 20} the prefix goes
  // {30}, {10, 30}, {10, 30}, {10, 20, 30}.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::int64_t x = v[i];
    std::size_t at = kept;
    while (at > 0 && v[at - 1] > x) --at;
    if (at > 0 && v[at - 1] == x) continue;
    for (std::size_t j = kept; j > at; --j) v[j] = v[j - 1];
    v[at] = x;
    ++kept;
  }
  v.resize(kept);
}

// The mask must not be empty: counting the trailing zeros of 0 gives the bit width, which is no
// seat.
int lowest_seat(std::uint8_t mask) {
  PLO_CHECK(mask != 0);
  return std::countr_zero(static_cast<unsigned>(mask));
}

}  // namespace

// Seats in acting order after the flop, with the two blinds first: six players give 4, 5, 0, 1, 2,
// 3. Two players need their own case, because there seat 0 posts the small blind and acts last.
std::vector<int> postflop_order(int players) {
  if (players == 2) return {1, 0};
  std::vector<int> order{players - 2, players - 1};
  for (int s = 0; s < players - 2; ++s) order.push_back(s);
  return order;
}

// ---- Preflop betting -------------------------------------------------------------

std::uint8_t Builder::can_bet(const State& s) const {
  // A seat whose commitment has reached the stack is all-in: it stays active but gets no more
  // turns.
  std::uint8_t out = 0;
  for (int seat = 0; seat < players; ++seat)
    if ((s.active & bit(seat)) && s.contributions[seat] < config.stack) out |= bit(seat);
  return out;
}

// While counting, the returned index is a dummy 0 that must not be used to reach a node. The limit
// is tested before adding, so a tree of exactly `limit` nodes still passes.
Result<std::uint32_t> Builder::push(Node node) {
  if (counting) {
    if (counted >= limit) return fail(tree::kTreeTooLarge);
    ++counted;
    return 0;
  }
  if (nodes.size() >= limit) return fail(tree::kTreeTooLarge);
  nodes.push_back(std::move(node));
  return static_cast<std::uint32_t>(nodes.size() - 1);
}

// `seat` is a seat number for kFoldWin but a mask of the seats still in for kFlop and kAllIn.
// While counting, the line's end goes straight to the attached game. A refusal there sets
// `game_over` instead of failing, so the betting walk goes on and can still report its own limit;
// `checked_size` reads the flag afterwards.
Result<std::uint32_t> Builder::leaf(BetKind kind, std::uint8_t seat, const Commit& contributions) {
  if (counting) {
    Result<std::uint32_t> self = push(Node{});
    if (self && game && !game_over && !game->from_betting(kind, seat, contributions)) game_over = true;
    return self;
  }
  Node node;
  node.kind = kind;
  node.seat = seat;
  node.contributions = contributions;
  return push(std::move(node));
}

// Adds this decision, then recurses into one child per action. The node goes in before its
// children, so the root has index 0 and the order is pre-order, which `GameWalk::walk` relies on.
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
  // `e` is the price of a call, `w` the pot once it is paid, and `room` what a stack holds above
  // the level. With blinds 50 and 100 and no ante, the first seat has level 100, e = 100 and w =
  // 150 + 100 = 250, so its largest raise is to 350.
  const std::int64_t e = level - mine;
  const std::int64_t w = pot + e;
  const std::int64_t stack = config.stack;
  const std::int64_t room = stack - level;
  const double t = config.allin_threshold;
  const bool big_blind_of_many = n >= 3 && me == n - 1;
  // Posting a blind does not set `entered`; a call or a raise does. A blind facing its first raise
  // is therefore cold as well.
  const bool cold = s.raises > 0 && !(s.entered & bit(me));

  // Each depth has its own list, because the loop below is still reading this one while deeper
  // decisions fill theirs.
  if (scratch.size() <= depth) scratch.emplace_back();
  std::vector<Action>& actions = scratch[depth];
  actions.clear();
  if (e > 0) actions.push_back({ActionKind::kFold, 0});
  if (mine == level) {
    actions.push_back({ActionKind::kCheck, 0});
  } else if (s.raises == 0) {
    // No raise yet: the small blind's completion has its own switch, while other seats may limp if
    // open limping is on or they are listed. A seat refused here is left with folding or raising.
    const bool listed = std::find(config.open_limpers.begin(), config.open_limpers.end(), me) != config.open_limpers.end();
    const bool may_limp = me == n - 2 ? config.limp : (open_limp || listed);
    if (may_limp) actions.push_back({ActionKind::kCall, static_cast<std::int32_t>(level)});
  } else {
    // These rules bind a seat that has put in nothing by choice and faces a raise short of all-in.
    // Against an all-in a call is not refused. The big blind of a table of three or more escapes
    // the cap on cold callers, but not the rule that only the open may be cold-called.
    bool refused = false;
    if (cold && level < stack) {
      const CallRules& r = config.calls;
      refused = (n >= 3 && me == n - 2 && r.small_blind_no_flat) || (s.raises > 1 && r.only_open_cold_called) ||
                (r.cold_callers && !big_blind_of_many && s.cold_calls >= *r.cold_callers);
    }
    if (!refused) actions.push_back({ActionKind::kCall, static_cast<std::int32_t>(level)});
  }

  // One list shared by all depths is enough, since it is read for the last time before the
  // recursion starts.
  totals.clear();
  // A raise needs chips above the level, another seat that can still answer it, and a raise count
  // below the cap.
  if (room > 0 && (can_bet(s) & ~bit(me)) != 0 && s.raises < config.max_raises) {
    const std::int64_t largest = std::min(room, w);
    const std::int64_t smallest = std::max<std::int64_t>(s.last_raise, config.big_blind);
    // A stack too short for a full minimum raise may still go all-in for less. Taking the smaller
    // value also keeps the lower bound of the clamp from exceeding the upper one.
    const std::int64_t floor = std::min(smallest, largest);
    for (double p : config.sizes_at(s.raises)) {
      const std::int64_t inc = std::clamp<std::int64_t>(size_amount(p, w), floor, largest);
      // A raise that would leave little behind becomes all-in. Stack 1000, pot 600, mine 200,
      // level 400: w = 800 and room = 600. With inc = 400 the total is 800, the called pot is 600
      // - 200 + 400 + 800 = 1600, and 200 stays behind. At a threshold of 0.2, 320 >= 200 holds,
      // so the total becomes 1000.
      std::int64_t total = level + inc;
      // The left side is the pot after this raise is called.
      if (room <= w && static_cast<double>(pot - mine + inc + total) * t >= static_cast<double>(stack - total))
        total = stack;
      totals.push_back(total);
    }
    // Clamping and the all-in step can bring different sizes to the same total, and each repeat
    // would grow an identical subtree.
    std::sort(totals.begin(), totals.end());
    totals.erase(std::unique(totals.begin(), totals.end()), totals.end());
  }
  for (std::int64_t total : totals) actions.push_back({ActionKind::kRaise, static_cast<std::int32_t>(total)});

  // Where all-in is on offer and a call would leave little against the pot, the call goes: with w
  // = 800, room = 150 and a threshold of 0.2, 160 >= 150 leaves fold and the raises.
  const bool allin_raise = std::find(totals.begin(), totals.end(), stack) != totals.end();
  if (e > 0 && s.raises > 0 && allin_raise && static_cast<double>(w) * t >= static_cast<double>(room))
    std::erase_if(actions, [](const Action& a) { return a.kind == ActionKind::kCall; });
  // Facing an all-in, a cheap enough call loses its fold. The price is held against a share of the
  // stack if one is configured, otherwise against the pot. For stack 1000 and mine 850 heads-up, e
  // = 150 and w = 2000; a threshold of 0.1 gives 200, so folding is removed.
  if (room <= 0 && level == stack && s.raises > 0) {
    const bool no_fold = config.calls.no_fold_stack_share
                             ? static_cast<double>(e) <= *config.calls.no_fold_stack_share * static_cast<double>(stack)
                             : static_cast<double>(e) <= static_cast<double>(w) * t;
    if (no_fold) std::erase_if(actions, [](const Action& a) { return a.kind == ActionKind::kFold; });
  }

  Result<std::uint32_t> self = fail("");
  if (counting) {
    self = push(Node{});
    if (self && game && !game_over) {
      // A walk hands the game its preflop decisions whole; a count needs only their number.
      const bool within =
          game->visit ? bool(game->preflop_decision(static_cast<std::uint8_t>(me), s.contributions, actions))
                      : bool(game->push(GameNode{}));
      if (!within) game_over = true;
    }
  } else {
    Node node;
    node.kind = BetKind::kDecision;
    node.seat = static_cast<std::uint8_t>(me);
    node.contributions = s.contributions;
    node.actions = actions;
    self = push(std::move(node));
  }
  if (!self) return self;

  std::vector<std::uint32_t> children;
  if (!counting) children.reserve(actions.size());
  ++depth;
  for (const Action& a : actions) {
    // Each action works on its own copy, so siblings do not see one another's changes.
    State next = s;
    next.to_act = static_cast<std::uint8_t>(next.to_act & ~bit(me));
    switch (a.kind) {
      case ActionKind::kFold: next.active = static_cast<std::uint8_t>(next.active & ~bit(me)); break;
      case ActionKind::kCheck: break;
      case ActionKind::kCall:
        next.contributions[me] = static_cast<std::int32_t>(level);
        next.entered |= bit(me);
        // The count feeds the cap on cold callers above. `cold` was computed before this call
        // marked the seat as entered.
        if (cold && !big_blind_of_many) ++next.cold_calls;
        break;
      case ActionKind::kRaise:
        next.contributions[me] = a.total;
        next.entered |= bit(me);
        // The increment over the old level, not the total: it sets the smallest next raise.
        next.last_raise = static_cast<std::int32_t>(a.total - level);
        ++next.raises;
        // A raise reopens the betting: every active seat with chips behind must act again, even
        // one that had already called, except the raiser.
        next.to_act = static_cast<std::uint8_t>(can_bet(next) & ~bit(me));
        break;
    }
    Result<std::uint32_t> child = fail("");
    if (count(next.active) == 1) {
      child = leaf(BetKind::kFoldWin, static_cast<std::uint8_t>(lowest_seat(next.active)), next.contributions);
    } else if (next.to_act != 0) {
      // Goes round the table from this seat. The loop ends because `to_act` is not empty.
      int seat = me;
      do seat = (seat + 1) % n;
      while (!(next.to_act & bit(seat)));
      next.to_act_seat = seat;
      child = decision(next);
    } else {
      // The round is closed. With at most one seat holding chips there is nothing left to bet, so
      // the line ends as all-in rather than going to a flop.
      child = leaf(count(can_bet(next)) <= 1 ? BetKind::kAllIn : BetKind::kFlop, next.active, next.contributions);
    }
    if (!child) return child;
    if (!counting) children.push_back(*child);
  }
  --depth;
  // Reached by index, since the vector may have moved its nodes while the children were added.
  if (!counting) nodes[*self].children = std::move(children);
  return self;
}

// ---- Game ----------------------------------------------------------------------

std::string label(const GameNode& node, std::size_t move) {
  // Commitments run over the whole hand, so a bet is shown net of what was in when the street
  // began: a total of 500 on a base of 300 is a bet of 200.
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

// Static, so that `Game::postflop` can fill its first state before there is a builder.
std::uint8_t GameBuilder::can_bet(const TreeConfig& tree, int players, std::uint8_t mask, const Commit& commit) {
  std::uint8_t out = 0;
  for (int seat = 0; seat < players; ++seat)
    if ((mask & bit(seat)) && commit[seat] < tree.stack) out |= bit(seat);
  return out;
}

// A visitor takes precedence: the node is reported, numbered and dropped, with no limit test,
// because the count before the walk already made one. Otherwise the node is counted or stored
// under the limit.
Result<std::uint32_t> GameBuilder::push(GameNode node) {
  if (visit) {
    const std::size_t k = node.kind == GameKind::kDecision    ? node.moves.size()
                          : node.kind == GameKind::kStreetEnd ? 1
                                                              : 0;
    // Preflop move lists grow by appending, so their capacity can exceed their length. The visitor
    // is told the capacity as well, as a built node would keep that storage.
    visit(context, Seen{node.kind, node.player, node.street, static_cast<std::uint32_t>(k),
                        static_cast<std::uint32_t>(node.moves.capacity())});
    return static_cast<std::uint32_t>(visited++);
  }
  if (counting) {
    if (counted >= limit) return fail(kGameTooLarge);
    ++counted;
    return 0;
  }
  if (nodes.size() >= limit) return fail(kGameTooLarge);
  nodes.push_back(std::move(node));
  return static_cast<std::uint32_t>(nodes.size() - 1);
}

// Copies the stored betting into game nodes in pre-order. Children keep the order of the actions,
// so child k follows move k. Where the betting ends, `from_betting` takes over and grows the
// streets below.
Result<std::uint32_t> GameBuilder::preflop(const std::vector<Node>& betting, std::uint32_t index) {
  PLO_CHECK(index < betting.size());
  const Node& b = betting[index];
  if (b.kind != BetKind::kDecision) return from_betting(b.kind, b.seat, b.contributions);
  Result<std::uint32_t> self = preflop_decision(b.seat, b.contributions, b.actions);
  if (!self) return self;
  std::vector<std::uint32_t> children;
  children.reserve(b.children.size());
  for (std::uint32_t c : b.children) {
    Result<std::uint32_t> child = preflop(betting, c);
    if (!child) return child;
    children.push_back(*child);
  }
  if (!counting && !visit) nodes[*self].children = std::move(children);
  return self;
}

// Both the build, through `preflop`, and the walk, from `Builder::decision`, make their preflop
// nodes here, which keeps the two alike.
Result<std::uint32_t> GameBuilder::preflop_decision(std::uint8_t seat, const Commit& contributions,
                                                   const std::vector<tree::Action>& actions) {
  GameNode node;
  node.commit = contributions;
  node.kind = GameKind::kDecision;
  node.player = seat;
  node.base = tree.ante;
  // The cast needs fold, check and call to have the same values in both enums; reordering either
  // one would silently change the moves.
  for (const tree::Action& a : actions)
    node.moves.push_back({static_cast<GameAction>(a.kind == tree::ActionKind::kRaise ? 4 : static_cast<int>(a.kind)), a.total});
  return push(std::move(node));
}

// Turns the end of a preflop line into a game node and, for a flop, into all the play below it. As
// in `Builder::leaf`, `seat` is a winner for kFoldWin and a mask otherwise.
Result<std::uint32_t> GameBuilder::from_betting(BetKind kind, std::uint8_t seat, const Commit& contributions) {
  GameNode node;
  if (!counting) node.commit = contributions;
  switch (kind) {
    case BetKind::kDecision: break;
    case BetKind::kFoldWin:
      node.kind = GameKind::kFold;
      node.player = seat;
      return push(std::move(node));
    case BetKind::kFlop:
    case BetKind::kAllIn: {
      // More live seats than the cap go straight to showdown, with no betting after the flop.
      const bool capped = postflop.multiway_cap && count(seat) > *postflop.multiway_cap;
      if (kind == BetKind::kAllIn || !postflop.enabled || capped) {
        node.kind = GameKind::kShowdown;
        node.player = seat;
        return push(std::move(node));
      }
      node.kind = GameKind::kStreetEnd;
      Result<std::uint32_t> self = push(std::move(node));
      if (!self) return self;
      BettingState s;
      s.commit = contributions;
      s.street = 1;
      s.live = seat;
      s.to_act = can_bet(tree, players, seat, s.commit);
      // At a closed round the live seats have equal commitments, so the lowest one stands for all.
      s.street_base = s.commit[lowest_seat(seat)];
      auto first = std::find_if(order.begin(), order.end(), [&](int at) { return s.to_act & bit(at); });
      PLO_CHECK(first != order.end());
      s.player = *first;
      // While counting for a whole build, the flop's betting is only queued. The total is not
      // complete until `count_flops` has run for the last batch.
      if (counting && defer) {
        if (!defer_flop(s)) return fail(kGameTooLarge);
        return self;
      }
      Result<std::uint32_t> child = decision(s);
      if (!child) return child;
      if (!counting && !visit) nodes[*self].children = {*child};
      return self;
    }
  }
  fatal("unknown preflop node kind");
}

// Entry to the betting of a street. While counting, the size goes into `counted` and the returned
// 0 is no index.
Result<std::uint32_t> GameBuilder::decision(const BettingState& s) {
  if (counting) {
    if (!tally(s)) return fail(kGameTooLarge);
    return 0;
  }
  return decide(s);
}

// Fills `moves` for the player to act and returns the level to call, which `after` needs. `decide`
// and `tally_decision` both take their moves from here, so a count and a build cannot differ in
// them.
std::int64_t GameBuilder::moves_at(const BettingState& s, std::vector<Move>& moves) {
  const int a = s.player;
  PLO_CHECK(a >= 0 && a < players);
  const std::int64_t stack = tree.stack;
  // One pass over the seats: the level to call, the pot, the seats that can bet.
  std::int64_t F = 0;
  // `extra` is money in the pot that no seat's commitment accounts for.
  std::int64_t P = extra;
  std::uint8_t others = 0;
  for (int seat = 0; seat < players; ++seat) {
    const std::int64_t c = s.commit[seat];
    P += c;
    if (!(s.live & bit(seat))) continue;
    F = std::max(F, c);
    if (c < stack && seat != a) others |= bit(seat);
  }
  const std::int64_t M = s.commit[a];
  const std::int64_t B = stack - M;
  // With 0 on the river the all-in step below cannot change a size: it holds only where the bet
  // already takes the whole stack.
  const double t = s.street == 3 ? 0.0 : postflop.allin_threshold;
  const int live = count(s.live);
  const bool multiway = live >= 3 && postflop.multiway.has_value();
  const std::size_t street_index = static_cast<std::size_t>(s.street - 1);
  const Sizes* street_sizes = street_index < postflop.streets.size() ? &postflop.streets[street_index] : nullptr;
  // Sizes for three or more live seats come before those of the street, which come before the
  // general ones.
  const std::vector<double>& bets = multiway ? postflop.multiway->bet : street_sizes ? street_sizes->bet : postflop.bet;
  const std::vector<double>& raises = multiway ? postflop.multiway->raise : street_sizes ? street_sizes->raise : postflop.raise;
  const std::int64_t big_blind = tree.big_blind;

  moves.clear();
  if (M == F) {
    moves.push_back({GameAction::kCheck, 0});
    // A bet is at most the pot or the stack, whichever is smaller, even when the big blind is
    // larger than that.
    const std::int64_t K = std::min(B, P);
    // At the cap itself sizes are still worked out, but the filter below lets through only the one
    // that puts the whole stack in.
    if (K > 0 && s.raises <= postflop.max_raises && others != 0) {
      amounts.clear();
      for (double p : bets) {
        // P = 300, B = 250, a bet of 150 and a threshold of 0.2: the called pot would be 600 and
        // 100 would stay behind, and 120 >= 100 turns the bet into all-in for 250.
        std::int64_t bet = std::min(std::max<std::int64_t>(size_amount(p, P), big_blind), K);
        if (P >= B && static_cast<double>(P + 2 * bet) * t >= static_cast<double>(B - bet)) bet = B;
        amounts.push_back(bet);
      }
      sort_distinct(amounts);
      for (std::int64_t bet : amounts)
        if (s.raises < postflop.max_raises || M + bet == stack)
          moves.push_back({GameAction::kBet, static_cast<std::int32_t>(M + bet)});
    }
  } else {
    moves.push_back({GameAction::kFold, 0});
    moves.push_back({GameAction::kCall, static_cast<std::int32_t>(F)});
    // What follows is measured after the call. A bet of 100 into 200 makes P = 300, so for a
    // player yet to put in chips on this street C = 100 and P2 = 400, and the largest raise is 400
    // above the level.
    const std::int64_t C = F - M;
    const std::int64_t B2 = B - C;
    const std::int64_t P2 = P + C;
    bool raise_offered = false;
    bool allin_offered = false;
    if (F < stack && others != 0 && B2 > 0 && s.raises <= postflop.max_raises) {
      const std::int64_t m = std::max<std::int64_t>(s.last_raise, big_blind);
      const std::int64_t K = std::min(B2, P2);
      std::vector<std::int64_t>& increments = amounts;
      increments.clear();
      for (double p : raises) {
        // The cap comes after the minimum, so a stack that cannot make a full raise may still put
        // in what it has.
        std::int64_t inc = std::min(std::max<std::int64_t>(size_amount(p, P2), m), K);
        if (P2 >= B2 && static_cast<double>(P2 + 2 * inc) * t >= static_cast<double>(B2 - inc)) inc = B2;
        increments.push_back(inc);
      }
      sort_distinct(increments);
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
    // With this option a multiway pot is raise or fold. The call stays where no raise is offered
    // or the level is already all-in, as folding would otherwise be the only move.
    if (postflop.multiway_no_call && live >= 3 && F < stack && raise_offered) drop(GameAction::kCall);
    // `raises` counts the opening bet too, so 2 on the flop is a bet and a raise, and 3 on the
    // turn is one raise more.
    const int n_rule = s.street == 1 ? 2 : s.street == 2 ? 3 : 255;
    if (s.raises >= n_rule && s.last_was_raise && (!postflop.multiway_no_call || live < 3)) {
      const double at = postflop.allin_threshold;
      // The two drops exclude each other, as an all-in raise is offered only below the full stack.
      // Stack 1000, level 800, P2 = 1600 and a threshold of 0.2: 320 >= 200, so the call goes and
      // fold or raise remains.
      if (allin_offered && at * static_cast<double>(P2) >= static_cast<double>(stack - F)) drop(GameAction::kCall);
      if (F == stack && at * static_cast<double>(P2) >= static_cast<double>(C)) drop(GameAction::kFold);
    }
  }

  return F;
}

// Gives the state after a move, leaving `s` as it was. `level` must be what `moves_at` returned
// for the same state, or calls and raise increments come out wrong.
BettingState GameBuilder::after(const BettingState& s, const Move& mv, std::int64_t level) const {
  const int a = s.player;
  BettingState next = s;
  next.to_act = static_cast<std::uint8_t>(next.to_act & ~bit(a));
  switch (mv.kind) {
    case GameAction::kFold: next.live = static_cast<std::uint8_t>(next.live & ~bit(a)); break;
    case GameAction::kCheck: break;
    case GameAction::kCall: next.commit[a] = static_cast<std::int32_t>(level); break;
    case GameAction::kBet:
    case GameAction::kRaise:
      next.commit[a] = mv.total;
      next.last_raise = static_cast<std::int32_t>(mv.total - level);
      ++next.raises;
      // A bet clears the flag and a raise sets it; checks, calls and folds leave it, so it
      // describes the last aggressive move of the street.
      next.last_was_raise = mv.kind == GameAction::kRaise;
      next.to_act = static_cast<std::uint8_t>(can_bet(tree, players, next.live, next.commit) & ~bit(a));
      break;
  }
  // If the hand or the round is over, `player` keeps its old value, so callers must look at `live`
  // and `to_act` first.
  if (count(next.live) >= 2 && next.to_act != 0) {
    const auto here = std::find(order.begin(), order.end(), a);
    PLO_CHECK(here != order.end());
    std::size_t i = static_cast<std::size_t>(here - order.begin());
    do i = i + 1 == order.size() ? 0 : i + 1;
    while (!(next.to_act & bit(order[i])));
    next.player = order[i];
  }
  return next;
}

// Starts the next street from a closed round: commitments carry over, the betting state starts
// afresh. With fewer than two seats able to bet, `player` is not updated, and callers go on to the
// end of the street without reading it.
BettingState GameBuilder::next_street(const BettingState& s) const {
  BettingState next = s;
  ++next.street;
  next.to_act = can_bet(tree, players, s.live, s.commit);
  next.street_base = s.commit[lowest_seat(s.live)];
  next.last_raise = 0;
  next.raises = 0;
  next.last_was_raise = false;
  if (count(next.to_act) >= 2)
    next.player = *std::find_if(order.begin(), order.end(), [&](int seat) { return next.to_act & bit(seat); });
  return next;
}

// Stores or visits a decision and everything below it. `tally_decision` counts the same nodes, so
// a change to the branching here must be made there too.
Result<std::uint32_t> GameBuilder::decide(const BettingState& s) {
  if (scratch.size() <= depth) scratch.emplace_back();
  std::vector<Move>& moves = scratch[depth];
  const std::int64_t level = moves_at(s, moves);
  Result<std::uint32_t> self = fail("");
  if (visit) {
    // The built node's list is a copy of `moves` into an empty list, which
    // takes exactly its length; the walk makes neither it nor the children.
    const auto k = static_cast<std::uint32_t>(moves.size());
    visit(context, Seen{GameKind::kDecision, static_cast<std::uint8_t>(s.player), s.street, k, k});
    self = static_cast<std::uint32_t>(visited++);
  } else {
    GameNode node;
    node.kind = GameKind::kDecision;
    node.player = static_cast<std::uint8_t>(s.player);
    node.street = s.street;
    node.commit = s.commit;
    node.base = s.street_base;
    node.moves = moves;
    self = push(std::move(node));
  }
  if (!self) return self;

  std::vector<std::uint32_t> children;
  if (!visit) children.reserve(moves.size());
  ++depth;
  for (const Move& mv : moves) {
    const BettingState next = after(s, mv, level);
    Result<std::uint32_t> child = fail("");
    // One seat left wins at once; otherwise the round continues while someone has to act, and ends
    // the street when nobody does.
    if (count(next.live) == 1) {
      GameNode leaf;
      leaf.kind = GameKind::kFold;
      leaf.player = static_cast<std::uint8_t>(lowest_seat(next.live));
      leaf.commit = next.commit;
      child = push(std::move(leaf));
    } else if (next.to_act != 0) {
      child = decide(next);
    } else {
      child = end_street(next);
    }
    if (!child) return child;
    if (!visit) children.push_back(*child);
  }
  --depth;
  if (!visit) nodes[*self].children = std::move(children);
  return self;
}

// Closes a street with a showdown after the river, or with a street end that has a single child.
// With fewer than two seats able to bet it calls itself until the river: all-in on the flop gives
// two street ends and a showdown, three nodes.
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
  const BettingState next = next_street(s);
  Result<std::uint32_t> child = count(next.to_act) >= 2 ? decide(next) : end_street(next);
  if (!child) return child;
  if (!visit) nodes[*self].children = {*child};
  return self;
}

SizeCache::Key GameBuilder::flop_key(const BettingState& s) const {
  // The seats still in act in the same order whichever they are, and they
  // all start the street with the same commitment (a closed round at equal
  // stacks); the folded seats' chips count only in the pot.
  const std::int32_t stake = s.commit[lowest_seat(s.live)];
  for (int seat = 0; seat < players; ++seat) PLO_CHECK(!(s.live & bit(seat)) || s.commit[seat] == stake);
  const std::uint64_t pot = static_cast<std::uint64_t>(pot_of(s.commit) + extra);
  SizeCache::Key key{};
  key[0] = s.street;
  key[1] = count(s.live);
  key[2] = stake;
  // The 64-bit pot takes two 32-bit fields, so large pots stay distinct.
  key[3] = static_cast<std::int32_t>(pot & 0xffffffffu);
  key[4] = static_cast<std::int32_t>(pot >> 32);
  key[11] = -1;  // apart from the decision states `tally` keeps
  return key;
}

// Adds a flop's size at once if it is known, or queues it for the next batch. False means the
// limit is passed.
bool GameBuilder::defer_flop(const BettingState& s) {
  const SizeCache::Key key = flop_key(s);
  if (const std::uint64_t* known = sizes.find(key)) {
    // Compared by subtraction, since adding first could overflow; this needs `counted` to be no
    // more than `limit`.
    if (*known > limit - counted) return false;
    counted += *known;
    return true;
  }
  // The batch's keys by hash, open addressing at most half full.
  if (flop_slots.empty()) flop_slots.assign(2 * kFlopBatch, -1);
  const std::size_t mask = flop_slots.size() - 1;
  std::size_t at = hash_of(key) & mask;
  for (; flop_slots[at] >= 0; at = (at + 1) & mask) {
    const auto i = static_cast<std::size_t>(flop_slots[at]);
    if (flop_keys[i] == key) {
      // Another line to an equal flop: it is sized once, and the size is multiplied by the number
      // of lines later.
      ++flop_lines[i];
      return true;
    }
  }
  // Stored before the push, while the size is still the index the new flop will get.
  flop_slots[at] = static_cast<std::int32_t>(flops.size());
  flops.push_back(s);
  flop_keys.push_back(key);
  flop_lines.push_back(1);
  return flops.size() < kFlopBatch || count_flops();
}

bool GameBuilder::count_flops() {
  if (flops.empty()) return true;
  // What is left for the whole batch also limits each flop, as one flop past it is enough to
  // refuse the game.
  const std::uint64_t room = limit - std::min<std::uint64_t>(counted, limit);
  flop_sizes.assign(flops.size(), 0);
  std::atomic<bool> over{false};
  // Each thread has its own builder with remembering off, so no cache is shared between threads
  // and `tally` goes straight to the decisions.
  tbb::enumerable_thread_specific<GameBuilder> workers([&] {
    GameBuilder w{tree, postflop, players, order, extra, 0, {}};
    w.counting = true;
    w.remember = false;
    return w;
  });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, flops.size(), 16), [&](const tbb::blocked_range<std::size_t>& r) {
    GameBuilder& w = workers.local();
    // The flag only lets other threads stop early, so relaxed order will do; `parallel_for`
    // returns after all its work is done, before the flag is read for the verdict.
    for (std::size_t i = r.begin(); i != r.end() && !over.load(std::memory_order_relaxed); ++i) {
      w.counted = 0;
      w.limit = room;
      if (!w.tally(flops[i])) over.store(true, std::memory_order_relaxed);
      flop_sizes[i] = w.counted;
    }
  });
  flops.clear();
  // After an overrun some sizes are partial or still 0. The loop is then skipped, so none of them
  // reaches the cache.
  bool within = !over.load();
  for (std::size_t i = 0; i < flop_sizes.size() && within; ++i) {
    const std::uint64_t size = flop_sizes[i];
    sizes.insert(flop_keys[i], size);
    // Division avoids overflow in size times lines: with 1000 left, a size of 300 and 4 lines,
    // 1000 / 300 is 3, and 4 > 3 refuses the game.
    if (size != 0 && flop_lines[i] > (limit - counted) / size) within = false;
    else counted += size * flop_lines[i];
  }
  flop_keys.clear();
  flop_lines.clear();
  std::fill(flop_slots.begin(), flop_slots.end(), -1);
  return within;
}

bool GameBuilder::tally(const BettingState& s) {
  // Only the first decisions of a street are remembered: many lines meet
  // there (folds in another order, checks around), while the states within
  // a street's betting are nearly all new and would only fill the table.
  // River streets are small: counting one again costs less than keeping it.
  if (!remember || s.raises != 0 || s.last_raise != 0 || s.street >= 3) return tally_decision(s);
  // The subtree below depends on the seats still in, their commitments, the
  // pot (the folded seats' chips count only there) and the betting state.
  SizeCache::Key key{};
  // Folded seats stay 0 here. Six seats at most fill fields 0 to 5, leaving the rest for the pot
  // and the betting state.
  for (int seat = 0; seat < players; ++seat)
    if (s.live & bit(seat)) key[static_cast<std::size_t>(seat)] = s.commit[static_cast<std::size_t>(seat)];
  const std::uint64_t pot = static_cast<std::uint64_t>(pot_of(s.commit));
  key[6] = static_cast<std::int32_t>(pot & 0xffffffffu);
  key[7] = s.player;
  key[8] = s.street_base;
  key[9] = s.street | s.live << 8 | s.to_act << 16;
  key[10] = static_cast<std::int32_t>(pot >> 32);
  if (const std::uint64_t* known = sizes.find(key)) {
    if (*known > limit - counted) return false;
    counted += *known;
    return true;
  }
  // The subtree's size is the growth of `counted`. It is kept only after a complete count, as a
  // count cut short by the limit would be too small.
  const std::uint64_t before = counted;
  if (!tally_decision(s)) return false;
  sizes.insert(key, counted - before);
  return true;
}

// Counts this decision and its subtree the way `decide` builds them, without making nodes. False
// means the limit was reached.
bool GameBuilder::tally_decision(const BettingState& s) {
  if (counted >= limit) return false;
  ++counted;
  const std::size_t here = depth;
  if (tally_moves.size() <= here) tally_moves.emplace_back();
  const std::int64_t level = moves_at(s, tally_moves[here]);
  const std::size_t n = tally_moves[here].size();
  ++depth;
  // By index: a deeper line may grow the outer list and move this one.
  for (std::size_t k = 0; k < n; ++k) {
    const BettingState next = after(s, tally_moves[here][k], level);
    bool within = true;
    if (count(next.live) == 1) {
      // Tested before adding, so a leaf that brings the count exactly to the limit still fits.
      within = counted < limit;
      ++counted;
    } else if (next.to_act != 0) {
      within = tally(next);
    } else {
      within = tally_street_end(next);
    }
    if (!within) return false;
  }
  --depth;
  return true;
}

// Follows `end_street` node for node, including the run to the river when fewer than two seats can
// bet.
bool GameBuilder::tally_street_end(const BettingState& s) {
  if (counted >= limit) return false;
  ++counted;
  if (s.street >= 3) return true;
  const BettingState next = next_street(s);
  return count(next.to_act) >= 2 ? tally(next) : tally_street_end(next);
}

// Probes from the slot given by the low hash bits, which needs `kSlots` to be a power of two. The
// returned pointer stays valid, as the tables are sized once and filled slots are not rewritten.
const std::uint64_t* SizeCache::find(const Key& key) const {
  if (tags_.empty()) return nullptr;
  const std::uint64_t h = hash_of(key);
  // The forced low bit keeps a tag from being 0, which marks a free slot. A tag is only a quick
  // filter; the full key decides.
  const auto tag = static_cast<std::uint32_t>(h >> 32) | 1u;
  for (std::size_t i = h & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
    if (tags_[i] == 0) return nullptr;
    if (tags_[i] == tag && slots_[i].key == key) return &slots_[i].size;
  }
}

void SizeCache::insert(const Key& key, std::uint64_t size) {
  // Half full at most, so a search for a state not kept, the common case once
  // the cache is full, ends after a slot or two.
  if (used_ >= kSlots / 2) return;
  // Allocated at the first insert, so a builder that remembers nothing does not pay for the
  // tables.
  if (tags_.empty()) {
    tags_.assign(kSlots, 0);
    slots_.resize(kSlots);
  }
  const std::uint64_t h = hash_of(key);
  const auto tag = static_cast<std::uint32_t>(h >> 32) | 1u;
  std::size_t i = h & (kSlots - 1);
  while (tags_[i] != 0) {
    // A state already present keeps its entry, since equal keys stand for equal sizes.
    if (tags_[i] == tag && slots_[i].key == key) return;
    i = (i + 1) & (kSlots - 1);
  }
  tags_[i] = tag;
  slots_[i] = {key, size};
  ++used_;
}

namespace {

// Antes count as commitments: with ante 10 and blinds 50 and 100, three players start at 10, 60
// and 110. Seat 0 acts first, and with two players it is also the small blind.
State root_state(const TreeConfig& tree, int players) {
  State root;
  for (int seat = 0; seat < players; ++seat) root.contributions[seat] = tree.ante;
  root.contributions[players - 2] += tree.small_blind;
  root.contributions[players - 1] += tree.big_blind;
  root.to_act_seat = 0;
  // Makes the smallest opening raise one big blind above the level.
  root.last_raise = tree.big_blind;
  root.active = root.to_act = static_cast<std::uint8_t>((1u << players) - 1);
  return root;
}

// The checks of a build, then the betting and the game grown from it
// counted in one walk that keeps nothing: a tree past either limit is
// refused without being built. Gives the game's node count.
Result<std::uint64_t> checked_size(const TreeConfig& tree, const PostflopConfig& postflop, int players,
                                   bool open_limp, const Limits& limits) {
  if (Status st = PostflopConfig::check_sizes(postflop); !st) return fail(st.error());
  // Must come before `postflop_order` and `root_state`, which index seats from the end and shift
  // by the number of players.
  if (players < 2 || players > kMaxSeats) return fail("A table has 2 to 6 players.");
  if (Status st = check_tree_values(tree); !st) return fail(st.error());
  GameBuilder game{tree, postflop, players, postflop_order(players), 0, limits.game_nodes, {}};
  game.counting = true;
  game.defer = true;
  Builder count{tree, players, open_limp, limits.betting_nodes, {}};
  count.counting = true;
  count.game = &game;
  if (Result<std::uint32_t> r = count.decision(root_state(tree, players)); !r) return fail(r.error());
  // The last batch is usually not full, so it is still waiting here and has to be counted before
  // the total is read.
  if (count.game_over || !game.count_flops()) return fail(kGameTooLarge);
  return std::uint64_t{game.counted};
}

}  // namespace

Result<Game> Game::build(const TreeConfig& tree, const PostflopConfig& postflop, int players, bool open_limp,
                         const Limits& limits) {
  // A game within the limits is built into storage of its exact size.
  Result<std::uint64_t> total = checked_size(tree, postflop, players, open_limp, limits);
  if (!total) return fail(total.error());
  Builder betting{tree, players, open_limp, limits.betting_nodes, {}};
  if (Result<std::uint32_t> r = betting.decision(root_state(tree, players)); !r) return fail(r.error());
  GameBuilder game{tree, postflop, players, postflop_order(players), 0, limits.game_nodes, {}};
  game.nodes.reserve(static_cast<std::size_t>(*total));
  if (Result<std::uint32_t> r = game.preflop(betting.nodes, 0); !r) return fail(r.error());
  // Holds as long as counting and building branch alike; a rule changed in one of them alone stops
  // here.
  PLO_CHECK(game.nodes.size() == *total);
  return Game{std::move(game.nodes), players};
}

Result<GameWalk> GameWalk::make(const TreeConfig& tree, const PostflopConfig& postflop, int players, bool open_limp,
                                const Limits& limits) {
  Result<std::uint64_t> total = checked_size(tree, postflop, players, open_limp, limits);
  if (!total) return fail(total.error());
  GameWalk out;
  // Keeps pointers, not copies: the two configurations must outlive the walk and stay unchanged,
  // or its final check fails.
  out.tree = &tree;
  out.postflop = &postflop;
  out.players = players;
  out.open_limp = open_limp;
  out.betting_nodes = limits.betting_nodes;
  out.nodes = *total;
  return out;
}

void GameWalk::walk(Visit visit, void* context) const {
  PLO_CHECK(visit != nullptr);
  // The betting is walked as it is counted, handing each decision and each
  // end of the round to the game, which walks the streets below in turn:
  // the order of a build, which makes the betting tree first and then the
  // game from it in pre-order. Both are already known to be within limits.
  GameBuilder game{*tree, *postflop, players, postflop_order(players), 0, nodes, {}};
  // `counting` stays off for the game, so its decisions go through `decide` and are reported,
  // while the betting only counts and passes its nodes on.
  game.visit = visit;
  game.context = context;
  Builder betting{*tree, players, open_limp, betting_nodes, {}};
  betting.counting = true;
  betting.game = &game;
  Result<std::uint32_t> r = betting.decision(root_state(*tree, players));
  PLO_CHECK(r && !betting.game_over && game.visited == nodes);
}

// Builds a game that starts on the flop, with `stake` already in from every seat and `extra` as
// further money in the pot.
Result<Game> Game::postflop(const TreeConfig& tree, const PostflopConfig& postflop, int players, std::int32_t stake,
                            std::int32_t extra, const Limits& limits) {
  if (Status st = PostflopConfig::check_sizes(postflop); !st) return fail(st.error());
  if (players < 2 || players > kMaxSeats) return fail("A postflop game has 2 to 6 players and starts on the flop, turn or river.");
  // A stake equal to the stack would leave nobody able to bet.
  if (extra < 0 || stake <= 0 || stake >= tree.stack) return fail("The pot and the stacks behind must both be above zero.");
  std::vector<int> order;
  // Seats act in plain number order here, unlike the blinds-first order of a game grown from
  // preflop.
  for (int seat = 0; seat < players; ++seat) order.push_back(seat);
  BettingState s;
  for (int seat = 0; seat < players; ++seat) s.commit[seat] = stake;
  s.live = static_cast<std::uint8_t>((1u << players) - 1);
  s.to_act = GameBuilder::can_bet(tree, players, s.live, s.commit);
  s.street = 1;
  s.player = 0;
  s.street_base = stake;
  // Counted first, as in `build`.
  std::uint64_t total = 0;
  {
    // Takes a copy of the order, which the building pass below needs again and then moves from.
    GameBuilder counter{tree, postflop, players, order, extra, limits.game_nodes, {}};
    counter.counting = true;
    if (Result<std::uint32_t> r = counter.decision(s); !r) return fail(r.error());
    total = counter.counted;
  }
  GameBuilder game{tree, postflop, players, std::move(order), extra, limits.game_nodes, {}};
  game.nodes.reserve(static_cast<std::size_t>(total));
  if (Result<std::uint32_t> r = game.decision(s); !r) return fail(r.error());
  PLO_CHECK(game.nodes.size() == total);
  return Game{std::move(game.nodes), players};
}

}  // namespace plo::preflop::multiway
