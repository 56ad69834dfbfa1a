// Opening saved three-way solves in-process, where the engine cannot reach:
// the memory the machine has left, and files whose value count does not fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine_process.h"
#include "preflop/saved/three_way.h"

namespace engine::testing {
namespace {

namespace saved = plo::preflop::saved;

const std::string kSpot =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]})";

// A spot deep enough for tables of tens of MB.
const std::string kDeepSpot =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":2000,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]})";

std::vector<std::uint8_t> saved_block(const std::string& path, const std::string& spot = kSpot) {
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(spot));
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

// A large open spends seconds building the solver from the file's settings
// before a table can go into it, and nothing is read meanwhile: the tables
// (nearly all of the file) are read while it builds, so its notes go on. The
// build is held until the tables are read; an open that read them only after
// the build would wait there in vain.
TEST(ThreeWayLoad, ReadsTheTablesWhileItBuildsTheSolver) {
  const std::string path = temp_path("meanwhile.qv3w");
  const std::vector<std::uint8_t> file = saved_block(path, kDeepSpot);
  // The tables end where the values begin (the header's "values" pairs of 8
  // bytes), less the few bytes of the lock and the seat records after them.
  const std::string header(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 1 << 16));
  const std::size_t at = header.find("\"values\":");
  ASSERT_NE(at, std::string::npos);
  const std::uint64_t values = std::stoull(header.substr(at + 9));
  constexpr std::uint64_t kTrailingBytes = 4096;
  ASSERT_GT(file.size(), 8 * values + kTrailingBytes + (std::uint64_t{16} << 20)) << "tables well past the 1 MiB buffer";
  const std::uint64_t tables_read = file.size() - 8 * values - kTrailingBytes;

  std::mutex m;
  std::condition_variable moved;
  std::vector<std::uint64_t> notes;
  bool read_meanwhile = false;
  saved::LoadOptions options;
  options.available_bytes = std::uint64_t{1} << 40;
  options.building = [&] {
    std::unique_lock lock(m);
    read_meanwhile = moved.wait_for(lock, std::chrono::seconds(60), [&] { return !notes.empty() && notes.back() >= tables_read; });
  };
  auto loaded = saved::load_three_way_at(path, 0, options, [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, file.size());
    std::lock_guard lock(m);
    notes.push_back(done);
    moved.notify_all();
  });
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_TRUE(read_meanwhile);
  EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end())) << "a count never goes back";
  EXPECT_EQ(notes.back(), file.size());
  EXPECT_EQ(loaded->solver->iterations, 3u);
  EXPECT_EQ(loaded->solver->locks.size(), 1u);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace engine::testing
