#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"

namespace engine::testing {
namespace {

const std::string kMoreHands =
    R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h 3d4d5c6c","KdKs8c8h"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})";

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SnapshotOps, SaveAndRestoreThroughTheEngine) {
  // First run: a fresh game's two snapshots, and one after some solving.
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 16, 1, u32_bytes(0));
  add_request(input, 16, 1, u32_bytes(1));
  add_request(input, 5, 1, u32_bytes(50));
  add_request(input, 16, 1, u32_bytes(0));
  add_request(input, 16, 1);
  EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto a = frames(run.out);
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[1].bytes.size(), 256u);
  EXPECT_EQ(a[2].bytes.size(), 202u);
  EXPECT_EQ(a[2].bytes[8], 1);
  const std::vector<std::uint8_t> solved = a[4].bytes;
  EXPECT_EQ(a[5].code, -1);
  EXPECT_EQ(a[5].text(), "The request is too short.");

  // Second run: restore into a new game of the same spot, save again; a
  // foreign file and a misfit are refused with their sentences.
  input.clear();
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 17, 1, solved);
  add_request(input, 16, 1, u32_bytes(0));
  add_request(input, 3, 1);
  add_request(input, 17, 1, text("not a snapshot at all"));
  add_request(input, 1, 0, text(kMoreHands));
  add_request(input, 17, 2, solved);
  run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  a = frames(run.out);
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(a[1].code, 0) << a[1].text();
  EXPECT_TRUE(a[1].bytes.empty());
  EXPECT_EQ(a[2].bytes, solved);
  EXPECT_NE(a[3].text().find("\"resumable\":true"), std::string::npos) << a[3].text();
  EXPECT_NE(a[3].text().find("\"iteration\":50"), std::string::npos) << a[3].text();
  EXPECT_EQ(a[4].code, -1);
  EXPECT_EQ(a[4].text(), "This is not a saved solve.");
  EXPECT_EQ(a[6].code, -1);
  EXPECT_EQ(a[6].text(),
            "The saved solve does not fit this spot: the first range differs. It was saved from a different spot "
            "or an older version.");
}

}  // namespace
}  // namespace engine::testing
