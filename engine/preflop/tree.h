#pragma once
// The preflop betting configuration and the heads-up preflop betting tree.
// Amounts are integers in hundredths of a big blind; sizes per cent of the pot.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace plo::preflop {

// Calling rules of games with three or more players (the N-player builder only).
struct CallRules {
  std::optional<std::uint8_t> cold_callers;       // most cold callers; none = no limit
  bool only_open_cold_called = false;             // after a re-raise nobody cold-calls
  bool small_blind_no_flat = false;               // the small blind never cold-calls
  std::optional<double> no_fold_stack_share;      // no fold to an all-in costing <= stack x share

  bool off() const {
    return !cold_callers && !only_open_cold_called && !small_blind_no_flat && !no_fold_stack_share;
  }
  bool operator==(const CallRules&) const = default;
};

struct TreeConfig {
  std::int32_t stack = 0;  // blinds and ante included; required in JSON
  std::int32_t small_blind = 50;
  std::int32_t big_blind = 100;
  std::vector<double> raises{100.0};
  bool limp = true;
  std::uint8_t max_raises = 5;
  double allin_threshold = 0.15;
  std::vector<std::vector<double>> level_raises;
  std::vector<std::uint8_t> open_limpers;
  CallRules calls;
  std::int32_t ante = 0;

  bool operator==(const TreeConfig&) const = default;

  // The size list of the raise after `raises_so_far` earlier raises.
  const std::vector<double>& sizes_at(int raises_so_far) const;
};

// Reads the eleven keys of a TreeConfig out of `object`, leaving every other
// key to the enclosing record. `stack` is required.
Status read_tree_config(const json::Value& object, TreeConfig& out);
Status read(const json::Value& v, CallRules& out);
// Writes the keys into the enclosing object being written: `calls` only when
// a rule is set, `ante` only when not 0.
void write_tree_fields(json::Writer& w, const TreeConfig& config);

// A size list in per cent of the pot: not empty, every size in (0, 100]
// (NaN fails).
bool sizes_valid(const std::vector<double>& sizes);
void write_sizes(json::Writer& w, const std::vector<double>& sizes);

// The four value checks every preflop tree build runs, in order.
Status check_tree_values(const TreeConfig& config);

// p x pot / 100 rounded half away from zero, saturated to i32, NaN as 0.
std::int32_t size_amount(double percent, std::int64_t pot);

namespace tree {

enum class ActionKind : std::uint8_t { kFold = 0, kCheck = 1, kCall = 2, kRaise = 3 };

struct Action {
  ActionKind kind = ActionKind::kFold;
  std::int32_t total = 0;  // the actor's whole commitment after a call or raise; 0 for fold and check
  bool operator==(const Action&) const = default;
};

enum class NodeKind : std::uint8_t { kDecision = 0, kFold = 1, kShowdown = 2 };

struct TreeNode {
  std::vector<Action> actions;
  std::vector<std::uint32_t> children;
  std::array<std::int32_t, 2> contributions{};  // small blind, big blind
  NodeKind kind = NodeKind::kDecision;
  // Decision: player to act. Fold: the folder. Showdown: 1 when the closing
  // call was all in, else 0.
  std::uint8_t who = 0;
};

inline constexpr std::size_t kMaxTreeNodes = 100000;

struct Tree {
  std::vector<TreeNode> nodes;  // depth-first pre-order, root first
  std::int32_t stack = 0;

  static Result<Tree> build(const TreeConfig& config, std::size_t node_limit = kMaxTreeNodes);
};

inline constexpr const char* kTreeTooLarge = "The preflop tree is too large. Use fewer raise sizes or a lower raise cap.";

}  // namespace tree
}  // namespace plo::preflop
