#pragma once
// What the bridge lets through to an engine, by the table of operations
// (engine/host/operations.h): only the operations the table lists for the
// request's endpoint, and of those that carry a path (a spot's flop table, a
// saved solve's chosen flop table, the folder of saved preflop solves, the
// three-player solve files) only paths within the grants, checked as the
// host's file services check theirs, before the engine sees the request.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/grants.h"
#include "host/operations.h"

namespace desktop {

// The sentence that refuses operation `op` on the endpoint of slot `slot` (0
// engine, 1 preflop, 2 threeway) when `table` does not list it there, else
// none. Operations 110 and 111 are held to the same rule by the engine
// request they carry (`payload`: the body after its 12-byte header).
std::optional<std::string> operation_refusal(std::span<const engine::ops::Operation> table, int slot,
                                             std::uint32_t op, std::span<const std::uint8_t> payload);

// Whether operation `op` carries a path.
constexpr bool carries_path(std::uint32_t op) {
  return engine::ops::path_of(op) != engine::ops::PathField::none;
}

// The target path of an engine's save to a path (an operation whose path is
// a save target, also inside an answer-to-file request), as the bridge checks
// it; none for another operation or a payload too short to name one.
std::optional<std::string_view> engine_save_target(std::uint32_t op, std::span<const std::uint8_t> payload);

// The sentence that refuses the request, or none when it may pass (it
// carries no path, or every path it could name is granted). `payload` is the
// request without its 12-byte header.
std::optional<std::string> engine_path_refusal(Grants& grants, std::uint32_t op,
                                               std::span<const std::uint8_t> payload);

}  // namespace desktop
