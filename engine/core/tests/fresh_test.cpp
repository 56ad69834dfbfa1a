#include "core/solver/fresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <tbb/task_arena.h>

namespace plo {
namespace {

// Both allocation paths (calloc below 1 MB, a mapping of its own above) give
// zeros without a fill, and stay zero after their pages are touched; memory
// given back and taken again is zero again, whatever it held.
TEST(FreshVector, SizedArraysAreZeroOnBothPathsAndAfterTouching) {
  for (std::size_t n : {std::size_t{7}, std::size_t{100'000}, std::size_t{3'000'001}}) {
    for (int round = 0; round < 2; ++round) {
      FreshVector<std::int16_t> v(n);
      ASSERT_EQ(v.size(), n);
      EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](std::int16_t x) { return x == 0; })) << n;
      tbb::task_arena arena(3);
      arena.execute([&] {
        const PageSpan span{v.data(), v.size() * sizeof(std::int16_t)};
        touch_pages(std::span(&span, 1));
      });
      EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](std::int16_t x) { return x == 0; })) << n;
      std::fill(v.begin(), v.end(), std::int16_t{-5});
    }
  }
}

TEST(FreshVector, CopiesKeepTheirValues) {
  FreshVector<std::uint16_t> v(600'000);
  for (std::size_t i = 0; i < v.size(); i += 997) v[i] = static_cast<std::uint16_t>(i);
  const FreshVector<std::uint16_t> copy = v;
  EXPECT_EQ(copy, v);
}

}  // namespace
}  // namespace plo
