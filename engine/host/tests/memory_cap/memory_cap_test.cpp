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

}  // namespace
}  // namespace engine::testing
