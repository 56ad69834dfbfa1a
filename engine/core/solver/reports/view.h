#pragma once
// What a look at one node of a heads-up game returns: the path that names the
// node, the located block of its store, and the node view with its facts and
// per-hand arrays. Plain records; `Game::locate_with`, `Game::block_at` and
// `Game::equity` fill them (view.cpp, equity.cpp).

#include <array>
#include <cstdint>
#include <vector>

#include "core/cards.h"
#include "core/tree.h"

namespace plo {

// One step of a path from the root: the index of the action taken at a
// decision, or the card dealt at a chance node. Values come from the page and
// are checked against the tree and the board by the walk, so they are kept
// as wide as they arrive: a card of 999 must be refused, not wrapped to a
// real card.
struct PathStep {
  enum class Kind : std::uint8_t { action, card };
  Kind kind = Kind::action;
  std::uint32_t value = 0;

  static PathStep action(std::uint32_t index) { return {Kind::action, index}; }
  static PathStep card(std::uint32_t code) { return {Kind::card, code}; }
  // The request form: s >= 0 is the action s, a negative s the card -(s + 1).
  static PathStep from_signed(std::int32_t s) {
    return s >= 0 ? action(static_cast<std::uint32_t>(s)) : card(static_cast<std::uint32_t>(-(s + 1)));
  }

  bool operator==(const PathStep&) const = default;
};

// Where a path leads without looking at any strategy.
struct BlockLocation {
  std::uint32_t node = 0;
  std::uint64_t block = 0;  // raw runout of the dealt cards, no suit-swap folding
  CardSet dead = 0;         // board and dealt cards
};

// One node of the game under both players' average strategies. Owns all its
// arrays: nothing refers back to the game, so a view stays valid while the
// game goes on iterating. Amounts are in chips.
struct NodeView {
  NodeKind kind = NodeKind::kDecision;
  std::uint8_t player = 0;  // actor, folder, or 0 at chance and showdown nodes
  std::uint8_t street = 0;
  std::vector<Card> board;  // spot's board, then the path's cards in path order
  double pot = 0;
  std::array<double, 2> commit{};
  std::array<double, 2> street_commit{};
  double stack = 0;
  std::uint32_t nuts = 0;
  bool locked = false;
  std::vector<float> aim;
  bool aimable = false;
  bool profiled = false;
  std::vector<float> aim_base;
  std::vector<Action> actions;
  std::vector<Card> dealable;  // values on, chance nodes only

  // Per hand of each player in range order. mass and ev are empty without
  // values; strategy and action_ev are actions x hands of the acting player,
  // action-major; locked_hands is per hand of the acting player or empty.
  // ev and action_ev are chips counted from the start of the spot, as the
  // walks count them: a fold loses what the player has put in since then.
  // The page adds those chips back to show values from the node on.
  std::array<std::vector<float>, 2> reach;
  std::array<std::vector<float>, 2> mass;
  std::array<std::vector<float>, 2> ev;
  std::array<std::vector<std::uint32_t>, 2> score;
  std::vector<float> strategy;
  std::vector<float> action_ev;
  std::vector<std::uint8_t> locked_hands;
};

// The messages of a path that does not fit the game.
inline constexpr const char* kPathMismatch = "The action path does not match the tree.";
inline constexpr const char* kNoSuchAction = "That action is not available here.";
inline constexpr const char* kCardTaken = "That card is already on the board.";
// A card step beyond the deck, in views and locks alike.
inline constexpr const char* kNotACard = "A card in the path is not one of the 52 cards.";

}  // namespace plo
