#include "preflop/saved/three_way.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plo::preflop::saved {
namespace {

// A solve whose numbers went non-finite is written with nulls; it must
// still open, the nulls read back as NaN.
TEST(ThreeWayHeader, NonFiniteNumbersReadBackAsNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ThreeWayHeader h;
  h.config.players = 3;
  h.config.board = "Jh Td 4c";
  h.value = {1.0, nan, 2.0};
  h.seconds = std::numeric_limits<double>::infinity();
  h.settling = Settling{nan, 4, 2};
  Result<ThreeWayHeader> back = parse_three_way_header(header_json(h));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->value[0], 1.0);
  EXPECT_TRUE(std::isnan(back->value[1]));
  EXPECT_TRUE(std::isnan(back->seconds));
  ASSERT_TRUE(back->settling);
  EXPECT_TRUE(std::isnan(back->settling->change));
  EXPECT_EQ(back->settling->iteration, 4u);
}

}  // namespace
}  // namespace plo::preflop::saved
