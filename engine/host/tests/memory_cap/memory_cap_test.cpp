// The engine under a capped address space (as `prlimit --as` sets it):
// payloads built to make a reader allocate far beyond their size are
// answered, and the engine goes on answering. Not run under AddressSanitizer,
// whose shadow memory cannot be mapped under such a cap.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine_process.h"

namespace engine::testing {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kCap = 1024 * kMiB;

constexpr std::string_view kRiver =
    R"({"board":"Qs Jd 8h 4c 2d","pot":10,"stack":100,"ranges":["AsAhKsKh,QcQhTcTh","JcJhTsTd,9s9h8c8d"])";

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The river spot with `key` holding `pattern` repeated to about `size` bytes
// as the elements of one array.
std::vector<std::uint8_t> spot_with(std::string_view key, std::string_view pattern, std::uint64_t size) {
  std::string s(kRiver);
  s += ",\"";
  s += key;
  s += "\":[";
  s.reserve(size + 200);
  while (s.size() < size) {
    s += pattern;
    s += ',';
  }
  s.back() = ']';
  s += '}';
  return bytes(s);
}

TEST(MemoryCap, AmplifyingPayloadsAreAnsweredAndTheEngineGoesOn) {
  std::vector<std::uint8_t> in;
  // Under an unknown key: skipped unbuilt, so the spot is created.
  add_request(in, 1, 0, spot_with("zz", "[[[[[[[[[[]]]]]]]]]]", 10 * kMiB));
  add_request(in, 1, 0, spot_with("zz", "[[[[[[[[[[]]]]]]]]]]", 30 * kMiB));
  add_request(in, 1, 0, spot_with("zz", "123456789.5", 90 * kMiB));
  // Under a key the spot reads: built up to the reader's limit, then refused.
  add_request(in, 1, 0, spot_with("sizes", "[[[[[[[[[[]]]]]]]]]]", 30 * kMiB));
  add_request(in, 1, 0, spot_with("sizes", "123456789.5", 90 * kMiB));
  add_request(in, 1, 0, bytes(std::string(kRiver) + "}"));
  add_request(in, 22, 0);
  const EngineRun run = run_engine(in, kCap);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto answers = frames(run.out);
  ASSERT_EQ(answers.size(), 7u) << run.err;
  EXPECT_EQ(answers[0].code, 1) << answers[0].text();
  EXPECT_EQ(answers[1].code, 2) << answers[1].text();
  EXPECT_EQ(answers[2].code, 3) << answers[2].text();
  for (int i : {3, 4}) {
    EXPECT_EQ(answers[i].code, -1);
    EXPECT_NE(answers[i].text().find("the document holds more than 1000000 values"), std::string::npos)
        << answers[i].text();
  }
  EXPECT_EQ(answers[5].code, 4) << answers[5].text();
  EXPECT_EQ(answers[6].code, 0);
}

// Strings the spot reads cost their bytes several times over (payload, its
// UTF-8 copy, the document); under a tighter cap some of these payloads
// cannot be handled, and each such request is refused with the memory
// sentence while the engine stays up.
TEST(MemoryCap, RunningOutWhileHandlingARequestIsThatRequestsRefusal) {
  std::vector<std::uint8_t> in;
  const std::string text(15 * kMiB, 'x');
  const std::string quoted = '"' + text + '"';
  for (const std::uint64_t size : {48 * kMiB, 96 * kMiB, 160 * kMiB})
    add_request(in, 1, 0, spot_with("ranges", quoted, size));
  add_request(in, 1, 0, bytes(std::string(kRiver) + "}"));
  const EngineRun run = run_engine(in, 512 * kMiB);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto answers = frames(run.out);
  ASSERT_EQ(answers.size(), 4u) << run.err;
  int out_of_memory = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(answers[i].code, -1);
    out_of_memory += answers[i].text() == "The engine ran out of memory for this request.";
  }
  EXPECT_GE(out_of_memory, 1);
  EXPECT_EQ(answers[3].code, 1) << answers[3].text();
}

// An iteration writes the stores as it walks and cannot take that back, so
// one that runs out of memory half-way leaves the solve unsound: the answer
// says so, and so does every later request that would read or go on with the
// solve, until it is freed; the engine goes on. The cap is searched for: the
// game must be built under it and its first iteration (a full-range river's
// lane batch, tens of MB) must not fit.
TEST(MemoryCap, AnIterationThatRunsOutLeavesASolveToBeSolvedAgain) {
  const std::string unsound =
      "The engine ran out of memory in the middle of an iteration, so this solve is left half-updated. Solve the "
      "spot again from the start.";
  const std::string full_river =
      R"({"board":"Qs Jd 8h 4c 2d","pot":10,"stack":100,"ranges":["",""],"maxRaises":1,)"
      R"("sizes":[[{},{},{"bet":[75]}],[{},{},{"bet":[75]}]]})";
  std::vector<std::uint8_t> in;
  add_request(in, 20, 0, u32_bytes(1));
  add_request(in, 1, 0, bytes(full_river));
  add_request(in, 5, 1, u32_bytes(1));
  add_request(in, 3, 1);
  add_request(in, 9, 1, std::vector<std::uint8_t>(4, 0));
  add_request(in, 7, 1);
  add_request(in, 16, 1, u32_bytes(0));
  add_request(in, 11, 1, std::vector<std::uint8_t>(8, 0));
  add_request(in, 5, 1, u32_bytes(1));
  add_request(in, 2, 1);
  add_request(in, 1, 0, bytes(std::string(kRiver) + "}"));
  std::uint64_t low = 64 * kMiB, high = 4096 * kMiB;
  std::vector<Frame> answers;
  while (high - low > 2 * kMiB) {
    const std::uint64_t cap = (low + high) / 2;
    const EngineRun run = run_engine(in, cap);
    ASSERT_EQ(run.exit_code, 0) << cap / kMiB << " MiB: " << run.err;
    auto a = frames(run.out);
    ASSERT_EQ(a.size(), 11u) << cap / kMiB << " MiB";
    if (a[1].code != 1 || (a[2].code == -1 && a[2].text() != unsound)) {
      low = cap;  // not built, or out of memory before the iteration began
    } else if (a[2].code == 1) {
      high = cap;
    } else {
      answers = std::move(a);
      break;
    }
  }
  ASSERT_FALSE(answers.empty()) << "no cap between " << low / kMiB << " and " << high / kMiB
                                << " MiB builds the game and fails its iteration";
  EXPECT_EQ(answers[2].text(), unsound);
  EXPECT_EQ(answers[3].code, 0) << answers[3].text();  // info still answers
  for (int i : {4, 5, 6, 7, 8}) {
    EXPECT_EQ(answers[i].code, -1) << i;
    EXPECT_EQ(answers[i].text(), unsound) << i;
  }
  EXPECT_EQ(answers[9].code, 0);
  EXPECT_EQ(answers[10].code, 2) << answers[10].text();
}

}  // namespace
}  // namespace engine::testing
