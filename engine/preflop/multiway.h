#pragma once
// The N-player game: preflop betting for two to six seats with calling rules
// and limps by seat (Builder, Node), turned into a flat game with the flop,
// turn and river grown where betting goes on (GameBuilder, GameNode).
// Seats are numbered in preflop order, the small blind n - 2 and the big
// blind n - 1; seat sets are u8 masks. Amounts in hundredths of a big blind.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/result.h"
#include "preflop/sampled/config.h"
#include "preflop/tree.h"

namespace plo::preflop::multiway {

inline constexpr int kMaxSeats = 6;
using Commit = std::array<std::int32_t, kMaxSeats>;

// Node limits, replaceable so tests can reach them.
struct Limits {
  std::size_t betting_nodes = 2'000'000;
  std::size_t game_nodes = 50'000'000;
};

inline constexpr const char* kGameTooLarge =
    "The tree is too large. Use fewer sizes or lower raise caps, or cap multiway flops.";

// ---- Preflop betting tree ------------------------------------------------------

enum class BetKind : std::uint8_t {
  kFlop = 0,      // round closed, two or more active seats can still bet; seat byte = active mask
  kAllIn = 1,     // round closed, at most one active seat can bet; seat byte = active mask
  kDecision = 2,  // seat byte = seat to act
  kFoldWin = 3,   // everybody else folded; seat byte = the winner
};

struct Node {
  std::vector<tree::Action> actions;
  std::vector<std::uint32_t> children;
  Commit contributions{};
  BetKind kind = BetKind::kDecision;
  std::uint8_t seat = 0;
};

// The preflop betting state at a decision.
struct State {
  Commit contributions{};
  int to_act_seat = 0;
  std::int32_t last_raise = 0;
  std::uint8_t active = 0;
  std::uint8_t to_act = 0;
  std::uint8_t raises = 0;
  std::uint8_t entered = 0;
  std::uint8_t cold_calls = 0;
};

struct GameBuilder;

struct Builder {
  const TreeConfig& config;
  int players = 0;
  bool open_limp = false;
  std::size_t limit = 0;
  std::vector<Node> nodes;
  // Counting only: nodes are counted, not kept, and `game` counts the game
  // grown from each node as the node is met, so a game past its limit is
  // known before the betting tree is built. Once the game is past its limit
  // (`game_over`) the betting nodes are still counted against their own.
  bool counting = false;
  std::size_t counted = 0;
  GameBuilder* game = nullptr;
  bool game_over = false;

  // The actions of the decisions being built, one list a level: reused, so
  // counting allocates nothing once the deepest line was met.
  std::deque<std::vector<tree::Action>> scratch = {};
  std::vector<std::int64_t> totals = {};
  std::size_t depth = 0;

  // Active seats whose contribution is below the stack.
  std::uint8_t can_bet(const State& s) const;
  Result<std::uint32_t> decision(const State& s);
  Result<std::uint32_t> push(Node node);

 private:
  Result<std::uint32_t> leaf(BetKind kind, std::uint8_t seat, const Commit& contributions);
};

// ---- Game ------------------------------------------------------------------------

enum class GameKind : std::uint8_t { kDecision = 0, kFold = 1, kShowdown = 2, kStreetEnd = 3 };
enum class GameAction : std::uint8_t { kFold = 0, kCheck = 1, kCall = 2, kBet = 3, kRaise = 4 };

struct Move {
  GameAction kind = GameAction::kFold;
  std::int32_t total = 0;  // the actor's whole commitment after a call, bet or raise
  bool operator==(const Move&) const = default;
};

// Labels are made on demand (`label`) from the moves and `base`: a game can
// hold tens of millions of nodes.
struct GameNode {
  std::vector<Move> moves;              // decisions only, in action order
  std::vector<std::uint32_t> children;  // one per move; one at a street end
  Commit commit{};
  GameKind kind = GameKind::kDecision;
  // Decision: seat to act. Fold: the winner. Showdown: mask of seats in. Street end: 0.
  std::uint8_t player = 0;
  std::uint8_t street = 0;  // decision: 0 preflop, 1 flop, 2 turn, 3 river; else 0
  // Labels measure raise amounts from here: the ante preflop, the street's
  // starting commitment after the flop.
  std::int32_t base = 0;
};

// "Fold", "Check", "Call", "Raise 3" preflop; "Bet 6.6", "Raise 20" after the flop.
std::string label(const GameNode& node, std::size_t move);

struct Game {
  std::vector<GameNode> nodes;  // pre-order, node 0 the root
  int players = 0;

  static Result<Game> build(const TreeConfig& tree, const PostflopConfig& postflop, int players, bool open_limp,
                            const Limits& limits = {});
  // A game that starts on the flop with every seat having put in `stake`,
  // plus `extra` in the pot that no seat holds.
  static Result<Game> postflop(const TreeConfig& tree, const PostflopConfig& postflop, int players,
                               std::int32_t stake, std::int32_t extra, const Limits& limits = {});
};

// A node of the game as a walk that keeps no node meets it: what a layout and
// a fingerprint read, and the lengths the built node's lists would have.
struct Seen {
  GameKind kind = GameKind::kDecision;
  std::uint8_t player = 0;
  std::uint8_t street = 0;
  std::uint32_t children = 0;
  std::uint32_t move_capacity = 0;  // the capacity of the built node's move list
};
using Visit = void (*)(void* context, const Seen& node);

// The game `Game::build` would build, never held: checked and counted as a
// build is (the same refusals, the same limits), then handed node by node,
// in the built order, to a visitor as often as asked. A walk holds the
// states along one line and no node, the preflop betting's included, so a
// game of tens of millions of nodes is walked in a few megabytes. The
// configurations must outlive it.
struct GameWalk {
  const TreeConfig* tree = nullptr;
  const PostflopConfig* postflop = nullptr;
  int players = 0;
  bool open_limp = false;
  std::size_t betting_nodes = 0;  // the betting tree's limit
  std::uint64_t nodes = 0;        // the game's node count

  static Result<GameWalk> make(const TreeConfig& tree, const PostflopConfig& postflop, int players, bool open_limp,
                               const Limits& limits = {});
  void walk(Visit visit, void* context) const;
};

struct BettingState {
  Commit commit{};
  int player = 0;
  std::int32_t street_base = 0;
  std::int32_t last_raise = 0;
  std::uint8_t street = 1;
  std::uint8_t live = 0;
  std::uint8_t to_act = 0;
  std::uint8_t raises = 0;
  bool last_was_raise = false;
};

// Subtree sizes by betting state. A cache of fixed size: once it is full it
// stops remembering, and the count goes on exactly, only slower.
class SizeCache {
 public:
  using Key = std::array<std::int32_t, 12>;
  const std::uint64_t* find(const Key& key) const;
  void insert(const Key& key, std::uint64_t size);

 private:
  struct Slot {
    Key key{};
    std::uint64_t size = 0;
  };
  static constexpr std::size_t kSlots = std::size_t{1} << 16;
  // A few bits of each kept state's hash, never 0 (0: the slot is free), in
  // their own array: a search reads the keys only where the bits agree.
  std::vector<std::uint32_t> tags_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

struct GameBuilder {
  const TreeConfig& tree;
  const PostflopConfig& postflop;
  int players = 0;
  std::vector<int> order;  // postflop acting order
  std::int32_t extra = 0;
  std::size_t limit = 0;
  std::vector<GameNode> nodes;
  // Counting only: nodes are counted, not kept, and the count stops as soon
  // as it passes `limit`. With `remember`, the first decisions of a flop or
  // turn keep their subtree sizes in `sizes`, so lines that meet there are
  // counted once.
  bool counting = false;
  std::uint64_t counted = 0;
  SizeCache sizes = {};
  // Walking only: every node goes to `visit` as it is met, none is kept.
  Visit visit = nullptr;
  void* context = nullptr;
  std::uint64_t visited = 0;
  // Counting the game of a betting tree: the games below the flops are
  // queued (`flops`) and counted a batch at a time by TBB's threads (the
  // caller's arena), each flop's game whole, by workers that remember no
  // sizes: the sum is exact whatever the thread count.
  // A flop's game depends only on how many seats are in, their common
  // commitment and the pot (`flop_key`): many betting lines reach the same
  // one, which is counted once and then found in `sizes`; a batch holds each
  // key once, with the number of lines that reached it (`flop_lines`).
  bool defer = false;
  bool remember = true;
  std::vector<BettingState> flops = {};
  std::vector<SizeCache::Key> flop_keys = {};
  std::vector<std::uint64_t> flop_lines = {};
  std::vector<std::int32_t> flop_slots = {};
  std::vector<std::uint64_t> flop_sizes = {};
  // Reused lists, as in `Builder`.
  std::deque<std::vector<Move>> scratch = {};
  std::vector<std::vector<Move>> tally_moves = {};
  std::vector<std::int64_t> amounts = {};
  std::size_t depth = 0;

  static std::uint8_t can_bet(const TreeConfig& tree, int players, std::uint8_t mask, const Commit& commit);
  Result<std::uint32_t> preflop(const std::vector<Node>& betting, std::uint32_t index);
  // A preflop decision's node, made as `preflop` makes it from a betting node.
  Result<std::uint32_t> preflop_decision(std::uint8_t seat, const Commit& contributions,
                                         const std::vector<tree::Action>& actions);
  // The game grown from a preflop node: one node, and where the flop is
  // played the postflop game below it.
  Result<std::uint32_t> from_betting(BetKind kind, std::uint8_t seat, const Commit& contributions);
  Result<std::uint32_t> decision(const BettingState& s);
  Result<std::uint32_t> end_street(const BettingState& s);
  Result<std::uint32_t> push(GameNode node);
  // Counts the queued flops' games; false once the count is past the limit.
  bool count_flops();
  // The flop's game from a closed preflop round: counted at once if its key
  // is known, else queued. False once the count is past the limit.
  bool defer_flop(const BettingState& s);

 private:
  // The moves at a decision, in action order; returns the level to call.
  std::int64_t moves_at(const BettingState& s, std::vector<Move>& moves);
  // The state after a move, with the next seat to act if betting goes on.
  BettingState after(const BettingState& s, const Move& mv, std::int64_t level) const;
  BettingState next_street(const BettingState& s) const;
  Result<std::uint32_t> decide(const BettingState& s);
  SizeCache::Key flop_key(const BettingState& s) const;
  // Counting: false once the count is past the limit.
  bool tally(const BettingState& s);
  bool tally_decision(const BettingState& s);
  bool tally_street_end(const BettingState& s);
};


// The postflop acting order of a game from `Game::build`.
std::vector<int> postflop_order(int players);

}  // namespace plo::preflop::multiway
