/*
 * Each call here turns flat arguments into the game's own types, makes one change to the session's
 * game and hands the resulting status to a shared ending. Steps pass through path_steps, and
 * pointer and count pairs become spans. The game call is an argument of that ending, so it has
 * already run when the steered count is read.
 */
#include "sessions/steering.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/result_slot.h"

namespace engine::sessions {

namespace {

// The common ending of every steering call.
std::int32_t finish(Session* session, const plo::Status& status) {
  // A refusal returns before the average is touched, so only an accepted change makes the game
  // forget it.
  if (!status) {
    plo::abi::set_owned(std::string_view(status.error()));
    return -1;
  }
  plo::Game& game = *session->game;
  game.reset_average_later();
  const std::uint64_t steered = game.steered_count();
  // The clamp runs in 64 bits before narrowing: a count of 2147483648 comes back as 2147483647
  // instead of a negative number that callers would read as a refusal.
  return static_cast<std::int32_t>(std::min<std::uint64_t>(steered, std::numeric_limits<std::int32_t>::max()));
}

template <class T>
std::span<const T> span_of(const T* data, std::size_t count) {
  // With a count of 0 the pointer is ignored, so it may be null.
  return count == 0 ? std::span<const T>() : std::span<const T>(data, count);
}

}  // namespace

std::int32_t session_lock(Session* session, const std::uint32_t* steps, std::size_t step_count,
                          const float* frequencies, std::size_t count) {
  const std::vector<plo::PathStep> path = path_steps(steps, step_count);
  std::optional<std::span<const float>> given;
  // An absent list, not an empty one, asks for the current average play.
  if (count > 0) given = span_of(frequencies, count);
  return finish(session, session->game->lock(path, given));
}

std::int32_t session_lock_range(Session* session, const std::uint32_t* steps, std::size_t step_count,
                                const float* frequencies, std::size_t count) {
  const std::vector<plo::PathStep> path = path_steps(steps, step_count);
  return finish(session, session->game->lock_range(path, span_of(frequencies, count)));
}

std::int32_t session_unlock(Session* session, const std::uint32_t* steps, std::size_t step_count,
                            std::int32_t all) {
  // Checked before the path is converted, so steps is never read here. Below, a step count of 0
  // still passes a path, an empty one, which differs from the nullopt that releases everything.
  if (all != 0) return finish(session, session->game->unlock(std::nullopt));
  const std::vector<plo::PathStep> path = path_steps(steps, step_count);
  return finish(session, session->game->unlock(std::span<const plo::PathStep>(path)));
}

std::int32_t session_lock_hands(Session* session, const std::uint32_t* steps, std::size_t step_count,
                                const std::uint32_t* hands, std::size_t hand_count, const float* frequencies,
                                std::size_t count, std::int32_t fix) {
  const std::vector<plo::PathStep> path = path_steps(steps, step_count);
  return finish(session, session->game->lock_hands(path, span_of(hands, hand_count), span_of(frequencies, count),
                                                   fix != 0));
}

std::int32_t session_profile(Session* session, std::uint32_t seat, float fold, float raise, float bet,
                             float bet_min, float raise_min, std::uint32_t on) {
  std::optional<plo::Profile> profile;
  // The values fill the profile by position and are all floats, so a swapped pair would still
  // compile.
  if (on != 0) profile = plo::Profile{fold, raise, bet, bet_min, raise_min};
  return finish(session, session->game->apply_profile(seat, profile));
}

}  // namespace engine::sessions
