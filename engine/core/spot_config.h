#pragma once
// The complete description of a heads-up postflop spot, its JSON forms, the
// bounds a game checks before building anything, and its betting-tree input.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/abstraction_config.h"
#include "core/json.h"
#include "core/result.h"
#include "core/tree.h"

namespace plo {

// Player 0 acts first on every street ("first-to-act"), player 1 second.
struct SpotConfig {
  std::string board;  // card text, three to five cards
  double pot = 0;     // chips
  double stack = 0;   // chips behind each player
  double big_blind = 1.0;
  std::array<std::string, 2> ranges;  // empty or blank text = every hand
  std::array<std::array<StreetSizes, 3>, 2> sizes{};  // [player][absolute street]
  std::uint8_t max_raises = 4;
  double allin_threshold = 0.15;  // fraction of the pot, flop and turn
  std::optional<double> river_allin_threshold;
  double rake_pct = 0;
  double rake_cap = 0;  // chips; 0 or less = no cap
  double max_memory_mb = 3000;
  std::optional<AbstractionConfig> abstraction;
};

inline constexpr const char* kPlayerNames[2] = {"first-to-act", "second-to-act"};

// Reads a spot from JSON text: the object form or the thirteen-element array
// form. Refusals end in " at line L column C".
Result<SpotConfig> read_spot_config(std::string_view text);
Status read(const json::Value& v, SpotConfig& out);
Status read(const json::Value& v, StreetSizes& out);
// Every key the readers above look for, nested records' included.
std::span<const std::string_view> spot_config_json_keys();

// The object form with every key present, keys in byte order, as an
// imported spot is described.
void write_json(json::Writer& w, const SpotConfig& config);

// The numeric bounds, in the order a game checks them: pot, stack, rake, big
// blind, raise cap, the two all-in thresholds, every size, then the size of
// the amounts together.
Status validate_numbers(const SpotConfig& config);

// Chips to hundredths: rounded half away from zero, saturating to i32, NaN 0.
std::int32_t to_hundredths(double chips);

// The tree input for a board of `board_cards` cards (node cap 200,000).
TreeConfig tree_config(const SpotConfig& config, std::size_t board_cards);

// Budget in bytes: maxMemoryMb x 1,048,576, negative 0, saturating at u64 max.
std::uint64_t budget_bytes(const SpotConfig& config);

}  // namespace plo
