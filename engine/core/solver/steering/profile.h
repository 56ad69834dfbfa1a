#pragma once
// Play profiles: how one player deviates from the solver's play in broad
// strokes (folds and raises more or less facing a bet, bets more or less when
// a check is possible, with minimum shares). Plain records, shared with the
// preflop and three-way solvers and saved with a game.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "core/tree.h"

namespace plo {

struct Profile {
  float fold = 1;       // factor on the fold frequency facing a bet, 0 to 10
  float raise = 1;      // factor on the total raise frequency facing a bet, 0 to 10
  float bet = 1;        // factor on the total bet frequency when a check is possible, 0 to 10
  float bet_min = 0;    // minimum total bet frequency, 0 to 1
  float raise_min = 0;  // minimum total raise frequency, 0 to 1

  // The profiled frequencies of one decision's block: same length as `f`.
  // Sums run over the first min(actions, entries) positions.
  std::vector<float> apply(std::span<const Action> actions, std::span<const float> f) const;

  // Factors finite within 0 to 10 and minimums finite within 0 to 1.
  bool valid() const;

  bool operator==(const Profile&) const = default;
};

// A game's profile slot for one player: saved with the game.
struct ProfileSlot {
  bool on = false;
  Profile profile;
};

// One decision and runout block met while reading a player's play.
struct Seen {
  std::vector<float> shares;  // reach-weighted action frequencies; all NaN without reach
  std::uint64_t node = 0;
  std::uint64_t block = 0;    // canonical runout block
  double weight = 0;          // share of both ranges' reach that gets here, per dealt sequence
};

// JSON: null, an object with "fold", "raise", "bet" (required) and "betMin",
// "raiseMin" (0 when absent), or an array of three to five numbers in that
// order.
Status read(const json::Value& v, Profile& out);
Result<std::optional<Profile>> read_profile(std::string_view text);

inline constexpr const char* kProfileRefused = "A profile needs a player and three shares between 0 and 10.";
inline constexpr const char* kProfileUnsolved = "Solve the spot first: a profile starts from the solver's play.";

}  // namespace plo
