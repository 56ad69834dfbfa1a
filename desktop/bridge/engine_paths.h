#pragma once
// The engine operations that carry a path: a preflop spot's flop table (40,
// 41), the flop table chosen for a saved preflop solve's header (50), the
// folder of saved preflop solves (52) and the three-player solve files (96
// to 98). The bridge checks
// every such path against the grants, as the host's file services do, before
// the engine sees the request, whatever endpoint it came on (every engine
// process serves every operation).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/grants.h"

namespace desktop {

inline constexpr std::uint32_t kEstimateSpot = 40;
inline constexpr std::uint32_t kCreateSpot = 41;
inline constexpr std::uint32_t kOpenSaved = 50;  // its "flopTable": the table a saved header may name
inline constexpr std::uint32_t kSetFolder = 52;
inline constexpr std::uint32_t kSaveTo = 96;
inline constexpr std::uint32_t kOpenFrom = 97;
inline constexpr std::uint32_t kBaselineFrom = 98;

// Whether operation `op` carries a path.
constexpr bool carries_path(std::uint32_t op) {
  return op == kEstimateSpot || op == kCreateSpot || op == kOpenSaved || op == kSetFolder || op == kSaveTo ||
         op == kOpenFrom || op == kBaselineFrom;
}

// The target path of an engine's save to a path (operation 96, also inside
// an answer-to-file request), as the bridge checks it; none for another
// operation or a payload too short to name one.
std::optional<std::string_view> engine_save_target(std::uint32_t op, std::span<const std::uint8_t> payload);

// The sentence that refuses the request, or none when it may pass (it
// carries no path, or every path it could name is granted). `payload` is the
// request without its 12-byte header.
std::optional<std::string> engine_path_refusal(Grants& grants, std::uint32_t op,
                                               std::span<const std::uint8_t> payload);

}  // namespace desktop
