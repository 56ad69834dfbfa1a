// Opening saved three-way solves in-process, where the engine cannot reach:
// the memory the machine has left, and files whose value count does not fit.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "preflop/saved/three_way.h"

namespace engine::testing {
namespace {

namespace saved = plo::preflop::saved;

const std::string kSpot =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]})";

std::vector<std::uint8_t> saved_block(const std::string& path) {
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(kSpot));
  for (int i = 0; i < 3; ++i) add_request(in, 72, 0, u32_bytes(0));
  add_request(in, 82, 0, text(R"({"path":[],"play":{"action":0}})"));
  std::vector<std::uint8_t> p = u32_bytes(0);
  p.insert(p.end(), path.begin(), path.end());
  add_request(in, 96, 0, p);
  const auto a = frames(run_engine(in).out);
  EXPECT_EQ(a.size(), 6u);
  EXPECT_EQ(a.back().code, 0) << a.back().text();
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string temp_path(const char* name) {
  return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

TEST(ThreeWayLoad, RefusesWhatTheMachineCannotHold) {
  const std::string path = temp_path("memory.qv3w");
  saved_block(path);
  saved::LoadOptions small;
  small.available_bytes = 1'000'000;
  auto refused = saved::load_three_way_at(path, 0, small);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("This spot needs about 0.01 GB, more than the 0.00 GB available.", 0), 0u)
      << refused.error();
  saved::LoadOptions enough;
  enough.available_bytes = std::uint64_t{1} << 40;
  auto loaded = saved::load_three_way_at(path, 0, enough);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->solver->iterations, 3u);
  EXPECT_EQ(loaded->solver->locks.size(), 1u);
  EXPECT_TRUE(loaded->header.config.ranges.empty());
  EXPECT_EQ(loaded->solver->config.ranges.size(), 3u);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace engine::testing
