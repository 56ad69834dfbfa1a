#pragma once
// Heads-up postflop betting tree: every action sequence from the start street
// to a fold or a showdown, as a flat node vector in depth-first order. Cards
// are not part of the tree; a chance node has a single child and the game
// keeps the dealt cards apart.
//
// All amounts are hundredths of a chip (the preflop solver passes hundredths
// of a big blind; the tree does not care which).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace plo {

// Sizes of one player on one street, in per cent of the pot. Any order and
// repeats are allowed: the builder sorts and merges the resulting amounts.
struct StreetSizes {
  std::vector<double> bet;
  std::vector<double> raise;  // per cent of the pot after calling
};

// Input of `Tree::build`. Not the preflop betting configuration of the same
// name in the preflop library.
struct TreeConfig {
  // sizes[player][street], streets 0 flop, 1 turn, 2 river; player 0 acts
  // first on every street.
  std::array<std::array<StreetSizes, 3>, 2> sizes{};
  double allin_threshold = 0.0;        // fraction of the pot, flop and turn
  double river_allin_threshold = 0.0;  // fraction of the pot, river
  std::uint64_t node_cap = 0;          // largest node count the tree may have
  std::int32_t pot = 0;                // pot at the start of the tree
  std::int32_t stack = 0;              // effective stack of each player
  std::int32_t big_blind = 0;          // smallest bet and raise increment; callers give >= 1
  std::uint8_t street = 0;             // start street: 0 flop, 1 turn, 2 river
  std::uint8_t raise_cap = 0;          // bets and raises together per street
};

enum class ActionKind : std::uint32_t { kFold = 0, kCheck = 1, kCall = 2, kBet = 3, kRaise = 4 };

struct Action {
  ActionKind kind = ActionKind::kFold;
  // Bet and raise only: the actor's total commitment on this street after the
  // action (bet-to / raise-to). 0 for fold, check and call.
  std::int32_t amount = 0;

  bool operator==(const Action&) const = default;
};

enum class NodeKind : std::uint8_t { kDecision = 0, kChance = 1, kFold = 2, kShowdown = 3 };

struct Node {
  std::vector<Action> actions;          // decisions only
  std::vector<std::uint32_t> children;  // one per action; one at a chance node; none at leaves
  // What each player has put in since the start of the tree; the pot at the
  // node is tree pot + commit[0] + commit[1].
  std::array<std::int32_t, 2> commit{};
  NodeKind kind = NodeKind::kDecision;
  // Player to act at a decision, the folder at a fold node, 0 elsewhere.
  std::uint8_t player = 0;
  // A chance node carries the street that has just ended; a showdown street 2.
  std::uint8_t street = 0;
};

// A decision of a tree as its betting is walked: what the rules need to give
// its actions and where each leads.
struct BetState {
  std::array<std::int32_t, 2> commit{};
  std::uint8_t player = 0;
  std::int32_t street_start = 0;    // both players' equal commitment when the street began
  std::int32_t last_increment = 0;  // size of the last bet or raise on this street
  std::uint8_t street = 0;
  std::uint8_t bets = 0;  // bets and raises so far on this street
};

// The betting rules `Tree::build` follows, for walks that keep no tree
// (counts): one code for both, so a count cannot drift from the build.
class Betting {
 public:
  explicit Betting(const TreeConfig& config);
  const TreeConfig& config() const { return config_; }

  enum class Next : std::uint8_t { kFold, kDecision, kStreetEnd };
  // The actions at a decision, in the tree's order, into `out`.
  void actions(const BetState& s, std::vector<Action>& out);
  // Where `action` at `s` leads; `next` is the state there (a decision, or
  // the street's end with both commitments equal).
  Next after(const BetState& s, const Action& action, BetState& next) const;
  // The first decision of the street after the one `s` ends (not the river).
  // Its commitments at the stack mean both players are all in: that street
  // only deals and ends at once.
  BetState next_street(const BetState& s) const;

 private:
  const TreeConfig& config_;
  // config.sizes[player][street], each list sorted without repeats: repeats
  // and order cannot change a node's actions, which are sorted and merged.
  std::array<std::array<StreetSizes, 3>, 2> sizes_{};
  std::vector<std::int64_t> steps_;
};

struct Tree {
  // Node 0 is the root; every node precedes its subtree, children in action
  // order, so a parent's index is always below its children's.
  std::vector<Node> nodes;
  std::int32_t pot = 0;
  std::int32_t stack = 0;
  std::uint8_t street = 0;

  // Fails with "The pot must be greater than zero.", "The stack cannot be
  // negative.", "Unknown street." or "The betting tree exceeds {node_cap}
  // nodes. Use fewer bet sizes or a lower raise cap.", checked in that order.
  static Result<Tree> build(const TreeConfig& config);
  // The node count `build` would give, or its refusal, counted without
  // building: a street that starts at the same commitment is counted once.
  static Result<std::uint64_t> size(const TreeConfig& config);
};

// Compact JSON of actions as node views and line summaries write them:
// {"kind":"bet","amount":750}; fold, check and call carry no amount.
void append_action_json(std::string& out, const Action& action);
// A JSON array of actions, comma-separated without spaces.
void append_actions_json(std::string& out, std::span<const Action> actions);

}  // namespace plo
