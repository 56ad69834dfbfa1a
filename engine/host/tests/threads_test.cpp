// Replacing the solver pool: the new size is what runs, and oneTBB has
// nothing to warn about.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"

namespace engine::testing {
namespace {

std::int64_t reported_threads(const Frame& system) {
  const std::string text = system.text();
  const std::size_t at = text.find("\"threads\":");
  EXPECT_NE(at, std::string::npos) << text;
  return std::stoll(text.substr(at + 10));
}

TEST(Threads, APoolLargerThanTheMachineStartsWithoutWarnings) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::uint8_t> in;
  for (const std::uint32_t n : {cores + 3, 2u, cores + 5, 1024u, cores + 2}) {
    add_request(in, 20, 0, u32_bytes(n));
    add_request(in, 22, 0);
  }
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Nothing on standard error: the old pool's limit no longer caps the new one.
  EXPECT_EQ(run.err, "");
  const auto answers = frames(run.out);
  ASSERT_EQ(answers.size(), 10u);
  EXPECT_EQ(answers[0].code, cores + 3);
  EXPECT_EQ(answers[2].code, 2);
  EXPECT_EQ(answers[4].code, cores + 5);
  EXPECT_EQ(answers[8].code, cores + 2);
  for (int i = 0; i < 10; i += 2) EXPECT_EQ(reported_threads(answers[i + 1]), answers[i].code) << i;
  // 1,024 asked: oneTBB runs at most its worker limit (256 workers on any
  // machine below 64 cores) and the calling thread; the pool says so.
  EXPECT_GE(answers[6].code, cores + 5);
  EXPECT_LE(answers[6].code, 1024);
  if (cores < 64) {
    EXPECT_EQ(answers[6].code, 257);
  }
}

}  // namespace
}  // namespace engine::testing
