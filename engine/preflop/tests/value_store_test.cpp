/*
 * Tests two value stores that threads may update together. ValueCells keeps a mean and its weight
 * per cell and reads NaN until written. ActionValues packs each value into a 16-bit code, read
 * back as code x step + low, so its tests compare within a step; add moves a code toward a new
 * value and draws its rounding from a random state the caller owns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "preflop/sampled/value_store.h"

namespace plo::preflop {
namespace {

TEST(ValueCells, RunningMean) {
  ValueCells cells(3);
  EXPECT_TRUE(std::isnan(cells.get(0)));
  EXPECT_EQ(cells.update(0, 2.5f, 1.0f), 1.0f);
  EXPECT_EQ(cells.get(0), 2.5f);
  // update returns the new weight's share, 3 / (1 + 3) = 0.75, and the mean moves by it: 2.5 +
  // 0.75 x (0.5 - 2.5) = 1.
  EXPECT_EQ(cells.update(0, 0.5f, 3.0f), 0.75f);
  EXPECT_EQ(cells.get(0), 1.0f);
  EXPECT_EQ(cells.weight(0), 4.0f);
  // A non-positive total writes nothing.
  EXPECT_EQ(cells.update(1, 9.0f, 0.0f), 0.0f);
  EXPECT_EQ(cells.update(1, 9.0f, -1.0f), 0.0f);
  EXPECT_TRUE(std::isnan(cells.get(1)));
  cells.clear();
  EXPECT_TRUE(std::isnan(cells.get(0)));
}

TEST(ValueCells, NoWeightIsLostAcrossThreads) {
  ValueCells cells(1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&cells] {
      for (int i = 0; i < 5000; ++i) cells.update(0, 1.0f, 1.0f);
    });
  for (std::thread& t : threads) t.join();
  // A float holds whole numbers of this size exactly, so a smaller sum can only mean a lost
  // update.
  EXPECT_EQ(cells.weight(0), 20000.0f);
  EXPECT_FLOAT_EQ(cells.get(0), 1.0f);
}

TEST(ActionValues, CodingFollowsTheStack) {
  const std::uint8_t actions[] = {3, 2};
  ActionValues two(actions, 16'432, 10'000, 100, 2);
  // The range -101 to 101 spans 65,535 steps, and low sits half a step further down so that code
  // 32,768 lands on 0.
  EXPECT_FLOAT_EQ(two.step(), 0.0030823224f);
  EXPECT_NEAR(two.low(), -101.00154f, 1e-4);
  EXPECT_NEAR(32'768 * two.step() + two.low(), 0.0, 0.003);
  EXPECT_EQ(two.base(1), 3u * 16'432);
  EXPECT_EQ(two.size(), 5u * 16'432);
  ActionValues three(actions, 4, 10'000, 100, 3);
  EXPECT_NEAR(three.low(), -101.0, 0.01);
  EXPECT_NEAR(65'535 * three.step() + three.low(), 201.0, 0.01);
}

TEST(ActionValues, AddAndGet) {
  const std::uint8_t actions[] = {3};
  ActionValues av(actions, 4, 10'000, 100, 2);
  std::uint64_t s = 5;
  const float values[] = {1.0f, -0.5f, 250.0f};
  const std::uint8_t explored[] = {1, 0, 1};
  std::vector<float> class_values = {0.0f, NAN, 0.0f, 0.0f};

  av.add(0, 2, values, explored, 1.0f, s);
  // Results run action by action with four classes each, and a NaN class value makes that class
  // NaN under every action.
  std::vector<float> got = av.get(0, class_values);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_NEAR(got[0 * 4 + 2], 1.0f, av.step());
  EXPECT_NEAR(got[1 * 4 + 2], av.low(), 1e-4);  // unexplored: code 0
  EXPECT_NEAR(got[2 * 4 + 2], 65'535 * av.step() + av.low(), 1e-3);  // clamped
  for (int a = 0; a < 3; ++a) EXPECT_TRUE(std::isnan(got[a * 4 + 1]));

  // Weight 0 or below changes nothing and draws nothing.
  const std::uint64_t before = s;
  const float other[] = {-200.0f, 0.0f, 0.0f};
  av.add(0, 2, other, explored, 0.0f, s);
  av.add(0, 2, other, explored, -1.0f, s);
  EXPECT_EQ(s, before);
  const std::vector<float> again = av.get(0, class_values);
  ASSERT_EQ(again.size(), got.size());
  // Bytes are compared because the NaN entries would not equal themselves.
  EXPECT_EQ(std::memcmp(again.data(), got.data(), got.size() * sizeof(float)), 0);
  // Weight 1 replaces; far below the range clamps to code 0.
  av.add(0, 2, other, explored, 1.0f, s);
  EXPECT_NEAR(av.get(0, class_values)[2], av.low(), 1e-4);

  // Fractional weights move the code toward the value, unbiased on average.
  const float half[] = {0.5f, 0.0f, 0.0f};
  double sum = 0;
  const int draws = 4000;
  for (int i = 0; i < draws; ++i) {
    av.add(0, 3, half, explored, 1.0f, s);
    sum += av.get(0, class_values)[3];
  }
  // Rounding to the nearest code could miss by up to half a step, about 0.0015; random rounding
  // keeps the mean much closer.
  EXPECT_NEAR(sum / draws, 0.5, 1e-4);
  const float one[] = {1.0f, 0.0f, 0.0f};
  av.add(0, 3, one, explored, 0.5f, s);
  EXPECT_NEAR(av.get(0, class_values)[3], 0.75f, av.step());

  // A fractional update that finds a cell unwritten (code 0: another thread's
  // first update not stored yet) takes its own value, not a mean with the
  // bottom of the range.
  av.add(0, 0, one, explored, 0.25f, s);
  // A mean with the bottom would give about -101 + 0.25 x 102 = -75.5.
  EXPECT_NEAR(av.get(0, class_values)[0], 1.0f, av.step());

  av.set_valid(false);
  for (float v : av.get(0, class_values)) EXPECT_TRUE(std::isnan(v));
  av.clear();
  EXPECT_TRUE(av.valid());
  EXPECT_NEAR(av.get(0, class_values)[3], av.low(), 1e-4);
}

}  // namespace
}  // namespace plo::preflop
