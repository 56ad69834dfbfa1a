#pragma once
// The flat session interface: C-style functions over a heads-up postflop
// game that leave their bytes in the calling thread's result slot
// (core/result_slot.h). Status convention: 0 or more is a result, -1 means a
// sentence waits in the slot.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/solver/game.h"

namespace engine::sessions {

// One heads-up postflop game behind a handle.
struct Session {
  std::unique_ptr<plo::Game> game;
};

// Builds a session from a spot description (JSON; invalid UTF-8 is read as
// U+FFFD). Null on refusal, with the sentence in the slot.
Session* session_new(const std::uint8_t* bytes, std::size_t length);
void session_free(Session* session);

// Slot = the session's facts as JSON.
void session_info(Session* session);
// Slot = the player's hands, four card codes each, in range order. A player
// other than 0 or 1 is refused (status -1).
std::int32_t session_hands(Session* session, std::uint32_t player);

// Runs `count` iterations; returns the game's iteration count.
std::uint32_t session_iterate(Session* session, std::uint32_t count);
// The game forgets its average strategy.
void session_reset_average(Session* session);
// Slot = the eight quality numbers (f64): exploitability, ev0, ev1, change,
// iteration, since, turnChange, offTarget; NaN where absent. `session_quality`
// is the cheap form for abstracted games, `session_measure` always measures.
void session_quality(Session* session);
void session_measure(Session* session);

}  // namespace engine::sessions
