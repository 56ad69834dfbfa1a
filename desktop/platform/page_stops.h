#pragma once
// When the web process ends under the page, the window loads the page again,
// unless the page keeps stopping: a few stops within a minute and the window
// says so in a label instead. No GUI code, so the tests count stops directly.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace desktop::platform {

inline constexpr std::int64_t kPageStopWindowUs = 60'000'000;
// Reloads allowed within the window; the stop after them gives up.
inline constexpr std::size_t kReloadsPerWindow = 3;

// Notes a stop at `now_us` (a monotonic clock) in `stops_us`, forgetting stops
// older than the window. True when the page is to be loaded again.
bool note_page_stop(std::deque<std::int64_t>& stops_us, std::int64_t now_us);

// The label shown instead of the page after `stops` stops within the window.
std::string gave_up_text(std::size_t stops);

}  // namespace desktop::platform
