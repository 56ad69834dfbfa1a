/*
 * Exercises saving and restoring a solve by feeding a batch of numbered requests to an engine run
 * and checking the frames that come back. Request 16 writes a snapshot, 17 loads one into a game,
 * 5 iterates and 3 reports the game's state. Answers are read by position, so frame i belongs to
 * the i-th request added, and inserting a request shifts the indices after it. Snapshot bytes
 * taken from a first run are carried into a second one, whose games are numbered from 1 again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_process.h"

namespace engine::testing {
namespace {

// The first range holds three hands here, and the restore into this game must be refused for that
// range.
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
  // Without the four bytes that choose the kind of snapshot, the request must be refused as too
  // short.
  add_request(input, 16, 1);
  EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto a = frames(run.out);
  ASSERT_EQ(a.size(), 6u);
  // Exact sizes pin the layout of both kinds; byte 8 of the second repeats the kind asked for, 1.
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
  // This goes to game 2, the one just built from kMoreHands; game 1 already holds the restored
  // solve.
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

// A resumable snapshot whose count is at the top of what a game counts is
// restored, and iterating then refuses instead of wrapping the count to 0.
TEST(SnapshotOps, ACountAtItsTopIsNotSolvedFurther) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 5, 1, u32_bytes(3));
  add_request(input, 16, 1, u32_bytes(0));
  EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto a = frames(run.out);
  ASSERT_EQ(a.size(), 3u);
  std::vector<std::uint8_t> top = a[2].bytes;
  // The patch below writes bytes 12 to 15, so the snapshot must reach past them.
  ASSERT_GT(top.size(), 16u);
  const std::uint32_t most = 4294967294u;
  std::memcpy(top.data() + 12, &most, 4);  // the saved iteration count

  const std::string refused =
      "This solve has made 4,294,967,294 iterations, the most a solve can count, so it cannot be solved further.";
  input.clear();
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 17, 1, top);
  // Two more iterations would give 4294967296, which is 0 in 32 bits.
  add_request(input, 5, 1, u32_bytes(2));
  add_request(input, 21, 1, [] {
    std::vector<std::uint8_t> b = u32_bytes(1000);
    const std::vector<std::uint8_t> target = u32_bytes(5);
    b.insert(b.end(), target.begin(), target.end());
    return b;
  }());
  add_request(input, 3, 1);
  run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  a = frames(run.out);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[1].code, 0) << a[1].text();
  EXPECT_EQ(a[2].text(), refused);
  EXPECT_EQ(a[3].text(), refused);
  EXPECT_NE(a[4].text().find("\"iteration\":4294967294"), std::string::npos) << a[4].text();
}

}  // namespace
}  // namespace engine::testing
