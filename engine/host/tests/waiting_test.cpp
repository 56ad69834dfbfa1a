// A request waiting behind a timed three-way slice ends the slice at an
// iteration boundary; the solve is the one the same count of iterations makes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "engine_process.h"
#include "host/host.h"
#include "host/waiting.h"

namespace engine::testing {
namespace {

// A few hands a seat, so an iteration does some work.
const std::string kSpot =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":900,)"
    R"("ranges":["AhAd7s6s AcAs8d8c KhKs5d5c","KcQsJdTh QhQdJcTs 9s9c8s7d","9h8h7c5c 6h6d5h5s 3s3c2d2h"]})";

std::uint64_t iteration_of(const Answer& a) {
  auto v = plo::json::parse(std::string(a.bytes.begin(), a.bytes.end()));
  EXPECT_TRUE(v.ok());
  if (!v.ok()) return 0;
  for (const auto& m : v->members)
    if (m.key == "iteration") return static_cast<std::uint64_t>(m.value.number);
  ADD_FAILURE() << "no iteration";
  return 0;
}

std::vector<std::uint8_t> span_of(const std::string& s) { return {s.begin(), s.end()}; }

// The root's node answer and the status without its clock.
std::vector<std::uint8_t> fingerprint(Host& host) {
  const std::vector<std::uint8_t> root(8, 0);
  Answer node = host.handle(74, 0, root);
  EXPECT_EQ(node.code, 0);
  Answer status = host.handle(73, 0, {});
  std::string text(status.bytes.begin(), status.bytes.end());
  text.erase(text.find("\"seconds\""), text.find(",\"settling\"") - text.find("\"seconds\""));
  node.bytes.insert(node.bytes.end(), text.begin(), text.end());
  return node.bytes;
}

Host one_thread() {
  Host h;
  auto pool = SolverPool::build(1);
  EXPECT_TRUE(pool.ok()) << pool.error();
  h.pool = std::move(pool).value();
  return h;
}

TEST(WaitingRequest, EndsASliceAtAnIterationBoundaryWithTheSameSolve) {
  // One solver thread: the three-way solve on several threads is not the same bit for bit from run to run.
  Host interrupted = one_thread();
  ASSERT_EQ(interrupted.handle(71, 0, span_of(kSpot)).code, 0);
  clear_request_waiting();
  // A request comes while a 60 s slice runs.
  std::thread other([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    note_request_waiting();
  });
  const auto t0 = std::chrono::steady_clock::now();
  const Answer slice = interrupted.handle(72, 0, u32_bytes(60'000));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  other.join();
  ASSERT_EQ(slice.code, 0);
  EXPECT_LT(seconds, 30.0);
  const std::uint64_t made = iteration_of(slice);
  EXPECT_GE(made, 1u);
  // Already waiting when a slice starts: one iteration, however long the budget.
  const Answer one = interrupted.handle(72, 0, u32_bytes(60'000));
  EXPECT_EQ(iteration_of(one), made + 1);
  clear_request_waiting();

  Host counted = one_thread();
  ASSERT_EQ(counted.handle(71, 0, span_of(kSpot)).code, 0);
  for (std::uint64_t i = 0; i <= made; ++i) ASSERT_EQ(counted.handle(72, 0, u32_bytes(0)).code, 0);
  const std::vector<std::uint8_t> a = fingerprint(interrupted), b = fingerprint(counted);
  EXPECT_EQ(a, b) << std::string(a.begin() + 4, a.begin() + 4 + a[0] + 256 * a[1]) << "\n"
                  << std::string(b.begin() + 4, b.begin() + 4 + b[0] + 256 * b[1]);
}

// Through the request loop: the desktop program's SIGURG ends a slice under
// way, and one that reaches an idle engine does not cut the next slice short.
TEST(WaitingRequest, TheSignalEndsOnlyTheSliceUnderWay) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(QUORVANTA_ENGINE_PATH, "quorvanta-engine", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const auto ask = [&](std::uint32_t op, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> req;
    add_request(req, op, 0, payload);
    EXPECT_EQ(write(in[1], req.data(), req.size()), static_cast<ssize_t>(req.size()));
  };
  const auto answer = [&]() {
    std::uint8_t head[12];
    std::size_t got = 0;
    while (got < 12) {
      const ssize_t n = read(out[0], head + got, 12 - got);
      if (n <= 0) return Answer::refusal("engine ended");
      got += static_cast<std::size_t>(n);
    }
    std::int64_t code;
    std::uint32_t len;
    std::memcpy(&code, head, 8);
    std::memcpy(&len, head + 8, 4);
    std::vector<std::uint8_t> bytes(len);
    got = 0;
    while (got < len) {
      const ssize_t n = read(out[0], bytes.data() + got, len - got);
      if (n <= 0) return Answer::refusal("engine ended");
      got += static_cast<std::size_t>(n);
    }
    return Answer{code, std::move(bytes)};
  };
  // Whether the engine has answered, waiting at most `limit` for it.
  const auto answered_within = [&](std::chrono::milliseconds limit) {
    pollfd p{out[0], POLLIN, 0};
    return poll(&p, 1, static_cast<int>(limit.count())) > 0;
  };
  ask(71, span_of(kSpot));
  ASSERT_EQ(answer().code, 0);
  ask(72, u32_bytes(0));
  const std::uint64_t first = iteration_of(answer());
  // Idle: the signal is for a request that is then served at once, so a long
  // slice asked for next runs on until a signal of its own. Cut short by the
  // stale one, it would answer after a single iteration, well within the
  // wait; on a starved machine that iteration may outlast the wait, which can
  // only let the fault pass unseen, never fail a sound engine.
  kill(pid, SIGURG);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto t0 = std::chrono::steady_clock::now();
  ask(72, u32_bytes(60'000));
  EXPECT_FALSE(answered_within(std::chrono::milliseconds(2000)))
      << "a signal between requests cut the next slice short";
  // Under way: a signal ends the slice. Signalled until it answers, since a
  // signal that reached a starved engine before it read the request belongs,
  // rightly, to that request and is cleared with it.
  for (int i = 0; i < 600 && !answered_within(std::chrono::milliseconds(200)); ++i) kill(pid, SIGURG);
  const Answer ended = answer();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(ended.code, 0);
  // The budget was a minute; a slice that ignored the signal runs all of it.
  EXPECT_LT(seconds, 30.0);
  EXPECT_GT(iteration_of(ended), first);
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(out[0]);
}

}  // namespace
}  // namespace engine::testing
