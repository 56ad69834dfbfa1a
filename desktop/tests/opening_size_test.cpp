#include "platform/opening_size.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace desktop::platform {
namespace {

TEST(OpeningSize, TheWindowOpensWithinTheWorkAreaButNeverBelowItsMinimum) {
  // work area width, height, then the size the window opens at
  const std::vector<std::tuple<int, int, int, int>> cases = {
      {1920, 1080, 1440, 900},  // room to spare: the wanted size
      {1440, 900, 1440, 900},
      {1024, 680, 1024, 680},   // a small screen: its whole work area
      {1366, 728, 1366, 728},   // a laptop less its panel
      {1280, 1024, 1280, 900},
      {800, 600, 1024, 680},    // below the minimum: the minimum
      {0, 0, 1440, 900},        // unknown: the wanted size
      {-1, 700, 1440, 700},
  };
  for (const auto& [w, h, want_w, want_h] : cases) {
    const WindowSize got = opening_size({w, h});
    EXPECT_EQ(got.width, want_w) << w << "x" << h;
    EXPECT_EQ(got.height, want_h) << w << "x" << h;
  }
}

}  // namespace
}  // namespace desktop::platform
