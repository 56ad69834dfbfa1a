#pragma once
// The flat functions that steer a solve: whole-decision locks, range locks,
// hand locks and board pins, and play profiles. Each returns the number of
// steered decisions after the change (0 or more), or -1 with the sentence in
// the calling thread's result slot and the game as it was. After every
// success the game forgets its average strategy, so that the average shows
// only play under the new constraints.

#include <cstddef>
#include <cstdint>

#include "sessions/session.h"

namespace engine::sessions {

// Locks the decision at the path to the frequencies (one per action), or with
// `count` 0 to its current average play.
std::int32_t session_lock(Session* session, const std::uint32_t* steps, std::size_t step_count,
                          const float* frequencies, std::size_t count);
// Holds the decision's range to the frequencies; the list is passed as given.
std::int32_t session_lock_range(Session* session, const std::uint32_t* steps, std::size_t step_count,
                                const float* frequencies, std::size_t count);
// all != 0 releases every decision and ignores the path; 0 the one at the path.
std::int32_t session_unlock(Session* session, const std::uint32_t* steps, std::size_t step_count,
                            std::int32_t all);
// fix != 0 holds the listed hands of the acting player (to the frequencies,
// or with `count` 0 at their present play); 0 releases them.
std::int32_t session_lock_hands(Session* session, const std::uint32_t* steps, std::size_t step_count,
                                const std::uint32_t* hands, std::size_t hand_count, const float* frequencies,
                                std::size_t count, std::int32_t fix);
// on != 0 gives the seat the profile; 0 removes the seat's profile.
std::int32_t session_profile(Session* session, std::uint32_t seat, float fold, float raise, float bet,
                             float bet_min, float raise_min, std::uint32_t on);

}  // namespace engine::sessions
