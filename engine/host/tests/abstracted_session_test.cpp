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

// The measure in steps of a u32 of milliseconds: under way it answers code 1
// with the turn cards walked and their count; 0 milliseconds gives it up
// (the eight numbers with nothing measured) and leaves the solve as it was,
// so iterating on and measuring gives what a run never stopped gives. A
// change of the solve between steps starts the measure afresh.
TEST(AbstractedSessions, AStoppedMeasureLeavesTheSolveAsAnUnstoppedRun) {
  const std::string& spot = kAbstractedFlopSpot;
  std::vector<std::uint8_t> input;
  // Session 1: stopped after two steps, then 10 more iterations and a measure.
  add_request(input, 1, 0, text(spot));
  add_request(input, 5, 1, u32_bytes(20));
  add_request(input, 8, 1, u32_bytes(1));
  add_request(input, 8, 1, u32_bytes(1));
  add_request(input, 8, 1, u32_bytes(0));
  add_request(input, 5, 1, u32_bytes(10));
  add_request(input, 8, 1);
  // Session 2: never stopped.
  add_request(input, 1, 0, text(spot));
  add_request(input, 5, 2, u32_bytes(30));
  add_request(input, 8, 2);
  // Session 3: a step, an iteration (which drops it), then steps to the end.
  add_request(input, 1, 0, text(spot));
  add_request(input, 5, 3, u32_bytes(29));
  add_request(input, 8, 3, u32_bytes(1));
  add_request(input, 5, 3, u32_bytes(1));
  constexpr std::size_t kSteps = 60;
  for (std::size_t i = 0; i < kSteps; ++i) add_request(input, 8, 3, u32_bytes(50));
  // On a loaded machine the steps' three seconds may not reach the end: a
  // measure without a limit then takes the one under way on from where the
  // steps left it.
  add_request(input, 8, 3);
  add_request(input, 8, 3, std::vector<std::uint8_t>{1, 0});
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 16 + kSteps);
  for (int i : {2, 3}) {
    ASSERT_EQ(a[i].code, 1) << a[i].text();
    ASSERT_EQ(a[i].bytes.size(), 8u);
    std::uint32_t done, of;
    std::memcpy(&done, a[i].bytes.data(), 4);
    std::memcpy(&of, a[i].bytes.data() + 4, 4);
    EXPECT_LT(done, of);
    EXPECT_EQ(of, 49u);
  }
  ASSERT_EQ(a[4].code, 0);
  const auto stopped = numbers(a[4]);
  ASSERT_EQ(stopped.size(), 8u);
  for (int k : {0, 1, 2}) EXPECT_TRUE(std::isnan(stopped[k])) << k;
  EXPECT_EQ(a[5].code, 30);
  const auto after_stop = numbers(a[6]);
  const auto unstopped = numbers(a[9]);
  ASSERT_EQ(after_stop.size(), 8u);
  ASSERT_EQ(unstopped.size(), 8u);
  EXPECT_TRUE(std::isfinite(unstopped[0]));
  EXPECT_EQ(std::memcmp(after_stop.data(), unstopped.data(), 3 * 8), 0)
      << after_stop[0] << " " << unstopped[0];
  // Session 3 reaches its figures through steps: those of session 2.
  EXPECT_EQ(a[12].code, 1);
  std::size_t done_at = 14 + kSteps;
  for (std::size_t i = 14; i < 14 + kSteps; ++i)
    if (a[i].code == 0) {
      done_at = i;
      break;
    }
  ASSERT_EQ(a[done_at].code, 0);
  const auto stepped = numbers(a[done_at]);
  ASSERT_EQ(stepped.size(), 8u);
  EXPECT_EQ(std::memcmp(stepped.data(), unstopped.data(), 3 * 8), 0) << stepped[0] << " " << unstopped[0];
  EXPECT_EQ(a[15 + kSteps].text(), "The request is too short.");
}

}  // namespace
}  // namespace engine::testing
