#include "platform/page_stops.h"

#include <gtest/gtest.h>

#include <deque>

namespace desktop::platform {
namespace {

constexpr std::int64_t kSecondUs = 1'000'000;

TEST(PageStops, ReloadsThreeTimesWithinAMinuteAndTheLabelCountsTheStops) {
  std::deque<std::int64_t> stops;
  // Three stops a second apart are loaded again; the fourth within the minute gives up, and says four.
  EXPECT_TRUE(note_page_stop(stops, 0));
  EXPECT_TRUE(note_page_stop(stops, 1 * kSecondUs));
  EXPECT_TRUE(note_page_stop(stops, 2 * kSecondUs));
  EXPECT_FALSE(note_page_stop(stops, 3 * kSecondUs));
  EXPECT_EQ(gave_up_text(stops.size()).rfind("The page stopped four times within a minute", 0), 0u);
}

TEST(PageStops, StopsOlderThanAMinuteAreForgotten) {
  std::deque<std::int64_t> stops;
  for (std::int64_t at : {0 * kSecondUs, 30 * kSecondUs, 59 * kSecondUs}) EXPECT_TRUE(note_page_stop(stops, at));
  // The first stop is 61 s back: three in the minute, loaded again.
  EXPECT_TRUE(note_page_stop(stops, 61 * kSecondUs));
  EXPECT_EQ(stops.size(), 3u);
  EXPECT_FALSE(note_page_stop(stops, 62 * kSecondUs));
}

TEST(PageStops, TheLabelNamesTheCount) {
  const std::pair<std::size_t, const char*> cases[] = {
      {1, "The page stopped once within"}, {3, "The page stopped three times within"},
      {4, "The page stopped four times within"}, {12, "The page stopped 12 times within"}};
  for (const auto& [stops, start] : cases) EXPECT_EQ(gave_up_text(stops).rfind(start, 0), 0u) << stops;
}

}  // namespace
}  // namespace desktop::platform
