#pragma once
// The flat session interface: C-style functions over a heads-up postflop
// game that leave their bytes in the calling thread's result slot
// (core/result_slot.h). Status convention: 0 or more is a result, -1 means a
// sentence waits in the slot.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/solver/game.h"

namespace engine::sessions {

// One heads-up postflop game behind a handle.
struct Session {
  std::unique_ptr<plo::Game> game;
  // A measure of an abstracted flop taken in steps; dropped (before the game)
  // whenever the game changes.
  std::unique_ptr<plo::MeasureSteps> measure;
};

// Builds a session from a spot description (JSON; invalid UTF-8 is read as
// U+FFFD). Null on refusal, with the sentence in the slot.
Session* session_new(const std::uint8_t* bytes, std::size_t length);
// The same within `available_bytes` (0: unknown) rather than what the machine
// has free, with `limit_note` after a refusal that figure made (what holds
// the rest of the room).
Session* session_new(const std::uint8_t* bytes, std::size_t length, std::uint64_t available_bytes,
                     std::string_view limit_note);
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
// The same measure in steps of about `ms` milliseconds, so that it can show
// how far it got and be given up: status 0 when it is done (slot = the eight
// numbers), 1 while it is under way (slot = u32 turn cards walked, u32 turn
// cards). `ms` = 0 gives up a measure under way: status 0 and the eight
// numbers with the exploitability and both values NaN (not measured). A
// game that is not abstracted is measured at once.
std::int32_t session_measure_step(Session* session, std::uint32_t ms);

// Path steps at this interface: a value with its top bit clear is an action
// index, one with its top bit set the dealt card ~value. The game checks
// every step against the tree and the board.
std::vector<plo::PathStep> path_steps(const std::uint32_t* steps, std::size_t count);

// A node view behind a handle; owns its arrays.
struct View {
  plo::NodeView node;
};

// The view, with values, of the node the path reaches; null on a path that
// does not fit the game, with the sentence in the slot.
View* session_view(Session* session, const std::uint32_t* steps, std::size_t count);
// Slot = the view's JSON record.
void view_meta(View* view);
// Array kinds of `view_array`.
enum ViewArray : std::uint32_t {
  kReach = 0,
  kEv = 1,
  kScore = 2,
  kStrategy = 3,
  kActionEv = 4,
  kMass = 5,
  kLockedHands = 6,
};
// Slot = one array of the view, borrowed (the view must outlive the read):
// f32 elements, u32 for scores, bytes for locked hands. Kinds 0, 1, 2 and 5
// are per player; a player other than 0 or 1 is refused (status -1). Kind 4
// and every kind above 6 give the action values.
std::int32_t view_array(View* view, std::uint32_t kind, std::uint32_t player);
void view_free(View* view);

// Slot = f32 equities at the node the path reaches, player 0's hands then
// player 1's. Status -1 with the sentence in the slot on a wrong path.
std::int32_t session_equity(Session* session, const std::uint32_t* steps, std::size_t count);

// Slot = the run-out report (JSON) of the chance node the path reaches:
// "meta", the view after the lowest dealable card, and one row per card.
// Status -1 with the game's sentence in the slot when it refuses.
std::int32_t session_runouts(Session* session, const std::uint32_t* steps, std::size_t count);
// Slot = the summary (JSON): the spot's values, both players' root equities
// and the first street's lines. Measures an exact game in full first, so it
// costs what `session_measure` does. Status -1 with a sentence on refusal.
std::int32_t session_summary(Session* session);

}  // namespace engine::sessions

// Imports a MonkerSolver heads-up turn save: status 0 with the answer in the
// slot (a u32 length, the JSON {"config","iterations"}, the game's compact
// snapshot), or -1 with the refusal. Exactly one slot write per call.
extern "C" std::int32_t monker_open(const std::uint8_t* bytes, std::uint64_t length, double budget_mb);
