// The walks' vector stack: vectors handed out stay where they are while
// more are taken above them (a thread waiting for its tasks may run a
// stolen subtree that takes many), and each use gets what it asked for.

#include "core/solver/frames.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace plo {
namespace {

TEST(Frames, VectorsStayPutWhileMoreAreTakenAbove) {
  Frames below(2, 3);
  std::vector<float>& kept = below.vector(1);
  kept.assign(5, 7.0f);
  const std::span<const std::span<const float>> spans = below.all();
  const float* buffer = kept.data();
  {
    // Far more than the stack has held so far on this thread: it grows.
    Frames above(4096, 8);
    for (std::size_t i = 0; i < 4096; ++i) above[i][0] = 1.0f;
  }
  EXPECT_EQ(&below.vector(1), &kept);
  EXPECT_EQ(kept.data(), buffer);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1].data(), buffer);
  EXPECT_EQ(spans[1].size(), 5u);
  EXPECT_EQ(spans[0].size(), 3u);
}

TEST(Frames, ZeroedVectorsAreZeroEvenWhenReused) {
  {
    Frames first(3, 6);
    for (std::size_t i = 0; i < 3; ++i)
      for (float& x : first[i]) x = 9.0f;
  }
  Frames again(3, 4);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(again[i].size(), 4u);
    for (const float x : again[i]) EXPECT_EQ(x, 0.0f);
  }
}

TEST(Frames, StrategiesAndValuesComeFromSeparateStacks) {
  Frames values(1, 2);
  Frames strategy(1, FrameKind::strategies);
  strategy.vector(0).assign(100, 1.0f);
  EXPECT_NE(values[0].data(), strategy[0].data());
  EXPECT_EQ(values[0].size(), 2u);
}

TEST(Frames, ThreadsHaveTheirOwnStacks) {
  Frames mine(1, 3);
  const float* here = mine[0].data();
  const float* there = nullptr;
  std::thread([&] {
    Frames theirs(1, 3);
    there = theirs[0].data();
  }).join();
  EXPECT_NE(here, there);
}

TEST(SmallList, SpillsToTheHeapAndBackKeepingItsEntries) {
  SmallList<int, 4> list;
  for (int i = 0; i < 9; ++i) list.push_back(i);
  ASSERT_EQ(list.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(list[i], i);
  list.resize(3);
  ASSERT_EQ(list.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i], i);
}

}  // namespace
}  // namespace plo
