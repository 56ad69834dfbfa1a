// Iterate and quality requests asked with a progress id: notes of the running
// iteration's (or measure's) work ahead of the answer, and a solve the same to
// the byte as one asked without, at any thread count.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_process.h"

namespace engine::testing {
namespace {

std::vector<std::uint8_t> iterate(std::uint32_t count, std::uint32_t progress_id, bool with_id) {
  std::vector<std::uint8_t> payload = u32_bytes(count);
  if (with_id) {
    const std::vector<std::uint8_t> id = u32_bytes(progress_id);
    payload.insert(payload.end(), id.begin(), id.end());
  }
  return payload;
}

struct Note {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// The engine's frames for: threads, create, iterate 2 (noted or not), iterate
// 1 with an id of 0, iterate 1 without an id, snapshot, quality (noted or not).
// The notes from a[at] on; `at` then stands at the answer after them.
std::vector<Note> notes_from(const std::vector<Frame>& a, std::size_t& at) {
  std::vector<Note> notes;
  for (; at < a.size() && a[at].code == -2; ++at) {
    EXPECT_EQ(a[at].bytes.size(), 16u);
    if (a[at].bytes.size() != 16) continue;
    Note n;
    std::memcpy(&n.done, a[at].bytes.data(), 8);
    std::memcpy(&n.total, a[at].bytes.data() + 8, 8);
    EXPECT_GT(n.total, 0u);
    EXPECT_LE(n.done, n.total);
    // A count that has not moved is never noted again, the last word included.
    if (!notes.empty()) {
      EXPECT_FALSE(n.done == notes.back().done && n.total == notes.back().total) << n.done << " of " << n.total;
    }
    notes.push_back(n);
  }
  return notes;
}

std::vector<Frame> run(const std::string& spot, std::uint32_t threads, bool noted) {
  std::vector<std::uint8_t> in;
  add_request(in, 20, 0, u32_bytes(threads));
  add_request(in, 1, 0, text(spot));
  add_request(in, 5, 1, iterate(2, 77, noted));
  add_request(in, 5, 1, iterate(1, 0, true));
  add_request(in, 5, 1, iterate(1, 0, false));
  add_request(in, 16, 1, u32_bytes(0));
  add_request(in, 7, 1, noted ? u32_bytes(78) : std::vector<std::uint8_t>{});
  const EngineRun r = run_engine(in);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return frames(r.out);
}

TEST(IterationNotes, ANotedIterateSaysHowFarItIsAndSolvesTheSame) {
  const std::string turn =
      R"({"board":"Qs 8d 3c 2s","pot":10,"stack":30,"maxRaises":2,)"
      R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s AhQh8s8c 6s5s4h3h","JhTh9d8h QcJcTdTs 7s7c5d4d AdAc3d3h KcQd9c8c"],)"
      R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]]})";
  for (const std::string& spot : {turn, kAbstractedFlopSpot, kRiverSpot}) {
    const std::vector<Frame> plain = run(spot, 1, false);
    ASSERT_EQ(plain.size(), 7u) << spot;
    ASSERT_EQ(plain[5].code, 0) << plain[5].text();
    for (std::uint32_t threads : {1u, 4u}) {
      const std::vector<Frame> a = run(spot, threads, true);
      ASSERT_GE(a.size(), 8u) << spot;
      ASSERT_EQ(a[1].code, 1) << a[1].text();
      std::size_t at = 2;
      const std::vector<Note> notes = notes_from(a, at);
      ASSERT_FALSE(notes.empty()) << spot;
      EXPECT_EQ(notes.back().done, notes.back().total);
      // Then the answers, none of them noted: an id of 0 or none asks for no notes.
      ASSERT_GE(a.size(), at + 5) << spot;
      EXPECT_EQ(a[at].code, 2);
      EXPECT_EQ(a[at + 1].code, 3);
      EXPECT_EQ(a[at + 2].code, 4);
      EXPECT_TRUE(a[at + 3].bytes == plain[5].bytes) << spot << ", " << threads << " threads";
      // A noted quality of an exact game notes its measure; an abstracted
      // game's answers from its running sums at once.
      at += 4;
      const std::vector<Note> measured = notes_from(a, at);
      EXPECT_EQ(measured.empty(), spot == kAbstractedFlopSpot) << spot;
      if (!measured.empty()) {
        EXPECT_EQ(measured.back().done, measured.back().total);
      }
      for (std::size_t k = 1; k < measured.size(); ++k) {
        EXPECT_EQ(measured[k].total, measured[0].total) << spot;
        EXPECT_GE(measured[k].done, measured[k - 1].done) << spot;
      }
      ASSERT_EQ(a.size(), at + 1) << spot;
      EXPECT_EQ(a[at].code, 0);
      EXPECT_TRUE(a[at].bytes == plain[6].bytes) << spot << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace engine::testing
