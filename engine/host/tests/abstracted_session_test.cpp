#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine_process.h"

namespace engine::testing {
namespace {

std::vector<double> numbers(const Frame& f) {
  std::vector<double> out(f.bytes.size() / 8);
  std::memcpy(out.data(), f.bytes.data(), out.size() * 8);
  return out;
}

TEST(AbstractedSessions, FullRangeFlopFitsTheDefaultBudget) {
  const std::string spot =
      R"({"board":"Qs 8d 3c","pot":10,"stack":100,"ranges":["",""],"maxRaises":3,)"
      R"("sizes":[[{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]}],)"
      R"([{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]}]],)"
      R"("abstraction":{"buckets":30}})";
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(spot));
  add_request(input, 3, 1);
  add_request(input, 7, 1);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(a[0].code, 1) << a[0].text();
  const std::string info = a[1].text();
  EXPECT_NE(info.find("\"abstracted\":true"), std::string::npos) << info;
  const std::size_t at = info.find("\"memoryBytes\":") + 14;
  EXPECT_LE(std::stoull(info.substr(at)), 3000ull * 1048576ull) << info;
  // Before any iteration the cheap form has no estimates at all.
  const auto q = numbers(a[2]);
  ASSERT_EQ(q.size(), 8u);
  for (double x : q) EXPECT_TRUE(std::isnan(x));
}

TEST(AbstractedSessions, CheapQualityBecomesFinite) {
  const std::string& spot = kAbstractedFlopSpot;
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(spot));
  add_request(input, 5, 1, u32_bytes(16));
  add_request(input, 7, 1);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1].code, 16);
  const auto q = numbers(a[2]);
  EXPECT_TRUE(std::isnan(q[0]));
  EXPECT_TRUE(std::isfinite(q[1]) && std::isfinite(q[2]));
  EXPECT_NEAR(q[1] + q[2], 10.0, 1e-6);  // no rake: the estimates share the pot
  EXPECT_EQ(q[4], 15.0);                 // newest mark
  EXPECT_EQ(q[5], 10.0);                 // compared with
}

}  // namespace
}  // namespace engine::testing
