/*
 * Checks how the engine reads its request stream and how it ends, apart from any game. A request
 * is a 12-byte header of three 32-bit numbers, the operation, its argument and the payload length,
 * followed by the payload; answers come back in the order of the requests. Input that ends inside
 * a header is a normal end with exit code 0, while a payload that stops short, or an output nobody
 * reads, ends the engine with code 1 and a message starting with "Error: ". A refused request is
 * neither: it gets code -1 with a text, and the engine reads on.
 */
#include <gtest/gtest.h>

#include "engine_process.h"

namespace engine::testing {
namespace {

TEST(RequestLoop, EndOfInputInsideAHeaderExitsCleanly) {
  // No byte at all, a single byte, and one byte short of the 12-byte header.
  for (std::size_t cut : {0u, 1u, 11u}) {
    std::vector<std::uint8_t> input;
    add_request(input, 22, 0);
    input.resize(cut);
    const EngineRun run = run_engine(input);
    EXPECT_EQ(run.exit_code, 0) << "cut at " << cut;
    EXPECT_TRUE(run.out.empty());
  }
}

TEST(RequestLoop, PayloadCutShortExitsWithError) {
  std::vector<std::uint8_t> input;
  add_request(input, 2, 0);                          // answered first
  add_request(input, 20, 0, {1, 0, 0, 0, 9, 9});     // then torn
  // The second header announces 6 bytes and 3 arrive. The first answer must still come out whole
  // ahead of the error.
  input.resize(input.size() - 3);
  const EngineRun run = run_engine(input);
  EXPECT_EQ(run.exit_code, 1);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
  const auto answers = frames(run.out);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, 0);
}

TEST(RequestLoop, HugeAnnouncedPayloadThatNeverArrivesIsNotAllocated) {
  std::vector<std::uint8_t> input;
  // The header is written by hand because add_request takes the length from the payload it is
  // given. This one announces 4294967295 bytes, of which 100 follow.
  for (std::uint32_t v : {20u, 0u, 0xFFFFFFFFu}) {
    auto b = u32_bytes(v);
    input.insert(input.end(), b.begin(), b.end());
  }
  input.insert(input.end(), 100, 7);
  const EngineRun run = run_engine(input);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
}

TEST(RequestLoop, AnswersInOrderWithTheDocumentedCodes) {
  struct Case {
    std::uint32_t op, arg;
    std::vector<std::uint8_t> payload;
    std::int64_t code;
    std::string text;  // checked when the code is -1
  };
  // No request here opens a session, so each session number is unknown. Op 5 is refused for that,
  // even with an empty payload, while op 2 answers 0 for an unknown number too. 5000 threads
  // exceed the limit of 1024.
  const std::vector<Case> cases = {
      {20, 0, {3, 0, 0}, -1, "The request is too short."},
      {20, 0, u32_bytes(3), 3, ""},
      {5, 7, u32_bytes(1), -1, "No such session."},
      {5, 0, {}, -1, "No such session."},
      {0, 0, {}, -1, "No such session."},
      {40, 0, {}, -1, "The preflop spot could not be read: EOF while parsing a value at line 1 column 0"},
      {58, 1, {}, -1, "The request is too short."},
      {70, 0, {}, -1, "The spot could not be read: EOF while parsing a value at line 1 column 0"},
      {102, 0, {}, -1, "The request could not be read: EOF while parsing a value at line 1 column 0"},
      {61, 0, {}, -1, "No such session."},
      {2, 0, {}, 0, ""},
      {2, 12345, {}, 0, ""},
      {23, 0, {1, 2, 3}, -1, "The request is too short."},
      {20, 0, u32_bytes(5000), -1, "The thread count must be at most 1024."},
  };
  std::vector<std::uint8_t> input;
  for (const Case& c : cases) add_request(input, c.op, c.arg, c.payload);
  const EngineRun run = run_engine(input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto answers = frames(run.out);
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(answers[i].code, cases[i].code) << "request " << i << " op " << cases[i].op;
    // Only refusals carry bytes in this table. A request that succeeds with a payload would fail
    // here and needs a test of its own.
    if (cases[i].code == -1) EXPECT_EQ(answers[i].text(), cases[i].text) << "request " << i;
    else EXPECT_TRUE(answers[i].bytes.empty()) << "request " << i;
  }
}

TEST(RequestLoop, SystemReportsTheThreadCountInSortedKeys) {
  std::vector<std::uint8_t> input;
  add_request(input, 20, 0, u32_bytes(3));
  add_request(input, 22, 0);
  add_request(input, 20, 0, u32_bytes(0));
  add_request(input, 22, 0);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto answers = frames(run.out);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].code, 3);
  const std::string report = answers[1].text();
  const std::vector<std::string> keys = {"\"freeMemoryBytes\":", "\"logicalCores\":",
                                         "\"memoryBytes\":", "\"threads\":3}"};
  // Each search starts behind the previous key, so the keys must appear in this order. The brace
  // after the thread count makes it the last field.
  std::size_t at = 0;
  for (const auto& key : keys) {
    const std::size_t found = report.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in " << report;
    at = found + key.size();
  }
  EXPECT_EQ(report.front(), '{');
  // 0 means the default: one thread per logical processor.
  EXPECT_GE(answers[2].code, 1);
  // The default depends on the machine, so the expected text is built from the count that the
  // engine itself answered.
  EXPECT_NE(answers[3].text().find("\"threads\":" + std::to_string(answers[2].code) + "}"),
            std::string::npos);
}

TEST(RequestLoop, RandomBytesNeverCrashTheEngine) {
  // The state must not be 0, since shifts and xors would keep it there. It carries on from round
  // to round, so each round sends different bytes, yet a rerun sends the same.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int round = 0; round < 20; ++round) {
    std::vector<std::uint8_t> input;
    for (int r = 0; r < 30; ++r) {
      // Small payload lengths so that the stream stays framed most of the time.
      const std::uint32_t op = static_cast<std::uint32_t>(next() % 110);
      std::vector<std::uint8_t> payload(next() % 16);
      for (auto& b : payload) b = static_cast<std::uint8_t>(next());
      // Random bytes could ask for a great many threads, so this operation gets a valid count from
      // 1 to 4.
      if (op == 20) payload = u32_bytes(1 + next() % 4);
      add_request(input, op, static_cast<std::uint32_t>(next() % 3), payload);
    }
    // Up to 7 stray bytes, fewer than a header needs, so the stream can end in the middle of one.
    const std::size_t tail = next() % 8;
    for (std::size_t i = 0; i < tail; ++i) input.push_back(static_cast<std::uint8_t>(next()));
    const EngineRun run = run_engine(input);
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << "round " << round << ": " << run.err;
  }
}

}  // namespace
}  // namespace engine::testing

#include <sys/wait.h>
#include <unistd.h>

namespace engine::testing {
namespace {

// Uses fork and pipes directly, because the test has to close the reading end of the engine's
// output before the engine answers.
TEST(RequestLoop, AReaderThatGoesAwayEndsTheEngineWithAnError) {
  int to_engine[2], from_engine[2], errors[2];
  ASSERT_EQ(pipe(to_engine), 0);
  ASSERT_EQ(pipe(from_engine), 0);
  ASSERT_EQ(pipe(errors), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_engine[0], 0);
    dup2(from_engine[1], 1);
    dup2(errors[1], 2);
    // The child must drop its spare copies. Its own writing end of the input would keep end of
    // file from arriving, and its own reading end of the output would keep the pipe from counting
    // as abandoned.
    for (int fd : {to_engine[0], to_engine[1], from_engine[0], from_engine[1], errors[0], errors[1]})
      close(fd);
    execl(QUORVANTA_ENGINE_PATH, "quorvanta-engine", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves without running the cleanup of the test program
    // that was copied by fork.
    _exit(127);
  }
  close(to_engine[0]);
  close(from_engine[1]);
  close(errors[1]);
  close(from_engine[0]);  // nobody will read the answer
  std::vector<std::uint8_t> input;
  add_request(input, 2, 0);
  ASSERT_EQ(write(to_engine[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // Closing the last writing end gives the engine its end of input.
  close(to_engine[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  char buf[256] = {};
  // The message stays in the pipe after the engine has ended. One byte is held back so that the
  // text stays zero-terminated.
  const ssize_t n = read(errors[0], buf, sizeof buf - 1);
  close(errors[0]);
  // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process. The
  // engine has to exit by itself instead.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf).rfind("Error: ", 0), 0u) << buf;
}

}  // namespace
}  // namespace engine::testing
