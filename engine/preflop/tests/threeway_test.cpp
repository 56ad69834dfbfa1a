#include <gtest/gtest.h>

#include <cmath>
#include <tbb/task_arena.h>

#include "core/cards.h"
#include "core/json.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {
namespace {

ThreeWayConfig parse_config(std::string_view text) {
  Result<ThreeWayConfig> c = read_three_way_config(text);
  EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error());
  return c.ok() ? *c : ThreeWayConfig{};
}

std::unique_ptr<ThreeWaySolver> make(const ThreeWayConfig& c) {
  Result<std::unique_ptr<ThreeWaySolver>> s = ThreeWaySolver::create(c);
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
  return s.ok() ? std::move(*s) : nullptr;
}

Card card(const char* text) { return *parse_card(text); }

// Three single hands on Jh Td 4c with 0.01 bb behind: every line checks
// through in value, so seat values are 9 x the flop equities.
constexpr const char* kShortSpot =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"],)"
    R"("batches":16,"walks":256)";

TEST(ThreeWaySpot, SeatValuesApproachNineTimesTheFlopEquities) {
  struct Case {
    const char* extra;
    std::array<double, 3> expected;
  };
  const Case cases[] = {
      {"}", {1.2162, 4.6081, 3.1757}},
      {R"(,"rake":{"percent":5,"cap":0}})", {1.1554, 4.3777, 3.0169}},
  };
  for (const Case& c : cases) {
    auto sv = make(parse_config(std::string(kShortSpot) + c.extra));
    ASSERT_TRUE(sv);
    for (int i = 0; i < 40; ++i) sv->iterate();
    for (int s = 0; s < 3; ++s) EXPECT_NEAR(sv->seat_values[s], c.expected[s], 0.08) << c.extra << " seat " << s;
  }
}

}  // namespace
}  // namespace plo::preflop::threeway
