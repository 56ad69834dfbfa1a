/*
 * Takes a save made by the fixture through two engine runs. The first sends operation 23 three
 * payloads it must refuse and then the good one, whose answer carries a spot and a snapshot. The
 * second run creates a session from that spot and loads the snapshot into it, so only the answered
 * bytes link the two.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_process.h"
#include "monker_fixture.h"

namespace engine::testing {
namespace {

namespace fixture = plo::monker::fixture;

// The budget takes the first four bytes and the file all the rest, so four bytes alone mean an
// empty file.
std::vector<std::uint8_t> import_request(std::uint32_t budget_mb, const std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> payload = u32_bytes(budget_mb);
  payload.insert(payload.end(), file.begin(), file.end());
  return payload;
}

TEST(MonkerOps, ImportedSaveRestoresIntoItsOwnSpot) {
  fixture::Made known = fixture::known_save();
  // Too large for 32 bits, so a count cut short on its way to the JSON would fail the check below.
  known.layout.iterations = 123456789012;
  const auto file = fixture::archive(fixture::save_entries(known.layout), true);
  fixture::SaveLayout tampered = known.layout;
  tampered.evs = {5.0, 4.9};

  std::vector<std::uint8_t> input;
  add_request(input, 23, 0, {1, 0, 0});
  add_request(input, 23, 0, u32_bytes(512));
  add_request(input, 23, 0, import_request(512, fixture::archive(fixture::save_entries(tampered), true)));
  add_request(input, 23, 0, import_request(512, file));
  EngineRun run = run_engine(input);
  // A refusal is an answer with code -1, not a failed run: the process still exits with 0 after
  // three of them.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto a = frames(run.out);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].code, -1);
  EXPECT_EQ(a[0].text(), "The request is too short.");
  EXPECT_EQ(a[1].code, -1);
  EXPECT_EQ(a[1].text(), "This is not a MonkerSolver save.");
  EXPECT_EQ(a[2].code, -1);
  EXPECT_EQ(a[2].text(), "This save's values do not come out as the file gives them, so it was not opened.");
  ASSERT_EQ(a[3].code, 0) << a[3].text();

  // The answer: the JSON's length, the JSON, then the snapshot.
  const std::vector<std::uint8_t>& answer = a[3].bytes;
  ASSERT_GE(answer.size(), 4u);
  std::uint32_t j = 0;
  std::memcpy(&j, answer.data(), 4);
  ASSERT_LE(4u + j, answer.size());
  const std::string json(answer.begin() + 4, answer.begin() + 4 + j);
  const std::vector<std::uint8_t> snapshot(answer.begin() + 4 + j, answer.end());
  EXPECT_NE(json.find(R"("iterations":123456789012})"), std::string::npos) << json;
  // The 9 skips the key itself, quotes and colon included, so the slice starts at the spot's first
  // character.
  const std::size_t from = json.find(R"("config":)") + 9;
  const std::size_t to = json.rfind(R"(,"iterations")");
  ASSERT_LT(from, to);
  const std::string config = json.substr(from, to - from);

  // A session built from the answered spot takes the snapshot, at
  // iteration 1 and not resumable.
  input.clear();
  add_request(input, 1, 0, text(config));
  // Session 1 is the code the create must answer, checked below.
  add_request(input, 17, 1, snapshot);
  add_request(input, 3, 1);
  run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  a = frames(run.out);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].code, 1) << a[0].text();
  EXPECT_EQ(a[1].code, 0) << a[1].text();
  EXPECT_NE(a[2].text().find(R"("iteration":1)"), std::string::npos) << a[2].text();
  EXPECT_NE(a[2].text().find(R"("resumable":false)"), std::string::npos) << a[2].text();
}

}  // namespace
}  // namespace engine::testing
