/*
 * Keeps recent stop times in the caller's deque, oldest first, and words the notice for a given
 * count.
 */
#include "platform/page_stops.h"

#include <array>

namespace desktop::platform {

// Stops leave from the front; one exactly 60 seconds old still counts.
bool note_page_stop(std::deque<std::int64_t>& stops_us, std::int64_t now_us) {
  while (!stops_us.empty() && now_us - stops_us.front() > kPageStopWindowUs) stops_us.pop_front();
  // Added before counting, so three stops within the window return true and the fourth false.
  stops_us.push_back(now_us);
  return stops_us.size() <= kReloadsPerWindow;
}

std::string gave_up_text(std::size_t stops) {
  static constexpr std::array<const char*, 11> kWords = {"no",  "one",   "two",   "three", "four", "five",
                                                         "six", "seven", "eight", "nine",  "ten"};
  // Words reach ten; 11 becomes "11 times".
  const std::string times = stops == 1 ? "once"
                            : stops < kWords.size() ? std::string(kWords[stops]) + " times"
                                                    : std::to_string(stops) + " times";
  return "The page stopped " + times +
         " within a minute and is not loaded again. Your spot setup, saved spots and settings are kept: "
         "close Quorvanta and start it again.";
}

}  // namespace desktop::platform
