// The engine under a capped address space (as `prlimit --as` sets it):
// payloads built to make a reader allocate far beyond their size are
// answered, and the engine goes on answering. Not run under AddressSanitizer,
// whose shadow memory cannot be mapped under such a cap.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <future>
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

std::string json_number(const std::string& json, std::string_view key) {
  const std::size_t at = json.find("\"" + std::string(key) + "\":");
  if (at == std::string::npos) return {};
  std::size_t from = at + key.size() + 3, to = from;
  while (to < json.size() && json[to] >= '0' && json[to] <= '9') ++to;
  return json.substr(from, to - from);
}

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
// sentence while the engine stays up. The caps leave room for what the
// engine maps before any request: its solver threads' stacks, and at times a
// heap of the C library's for one of them (64 MB of address space), which
// moves where the payloads stop fitting; so two caps 64 MB apart, and the
// memory sentence is looked for in either. (A payload grows in place as it
// arrives, so reading it needs no room for a second copy.)
TEST(MemoryCap, RunningOutWhileHandlingARequestIsThatRequestsRefusal) {
  std::vector<std::uint8_t> in;
  const std::string text(15 * kMiB, 'x');
  const std::string quoted = '"' + text + '"';
  for (const std::uint64_t size : {48 * kMiB, 96 * kMiB, 160 * kMiB})
    add_request(in, 1, 0, spot_with("ranges", quoted, size));
  // On one thread: a create on eight leaves room for the heaps of seven
  // workers, more than these caps have.
  add_request(in, 20, 0, u32_bytes(1));
  add_request(in, 1, 0, bytes(std::string(kRiver) + "}"));
  int out_of_memory = 0;
  for (const std::uint64_t cap : {448 * kMiB, 512 * kMiB}) {
    const EngineRun run = run_engine(in, cap);
    EXPECT_EQ(run.exit_code, 0) << cap / kMiB << " MiB: " << run.err;
    const auto answers = frames(run.out);
    ASSERT_EQ(answers.size(), 5u) << cap / kMiB << " MiB: " << run.err;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(answers[i].code, -1);
      out_of_memory += answers[i].text() == "The engine ran out of memory for this request.";
    }
    EXPECT_EQ(answers[3].code, 1) << answers[3].text();
    EXPECT_EQ(answers[4].code, 1) << answers[4].text();
  }
  EXPECT_GE(out_of_memory, 1);
}

// An iteration writes the stores as it walks and cannot take that back, so
// one that runs out of memory half-way leaves the solve unsound: the answer
// says so, and so does every later request that would read or go on with the
// solve, until it is freed; the engine goes on. The game is built on one
// thread, which its memory check reckons with, and iterated on eight, whose
// working memory it did not count. Caps are scanned above what the engine
// maps when idle: at every one the engine answers each request and ends
// normally (it used to abort at some, where a solver thread could not be
// started mid-iteration), and the unsound answers are checked at the first
// cap where the build fits and the iteration does not.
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
  add_request(in, 20, 0, u32_bytes(8));
  add_request(in, 5, 1, u32_bytes(1));
  add_request(in, 3, 1);
  add_request(in, 9, 1, std::vector<std::uint8_t>(4, 0));
  add_request(in, 7, 1);
  add_request(in, 16, 1, u32_bytes(0));
  add_request(in, 11, 1, std::vector<std::uint8_t>(8, 0));
  add_request(in, 5, 1, u32_bytes(1));
  add_request(in, 2, 1);
  // Back on one thread: a create on eight leaves room for its workers' heaps,
  // which the lower caps do not have.
  add_request(in, 20, 0, u32_bytes(1));
  add_request(in, 1, 0, bytes(std::string(kRiver) + "}"));

  // What the engine maps before any solve (its threads included).
  std::vector<std::uint8_t> ask;
  add_request(ask, 22, 0);
  constexpr std::uint64_t kProbe = 8192 * kMiB;
  const EngineRun probe = run_engine(ask, kProbe);
  const auto facts = frames(probe.out);
  ASSERT_EQ(facts.size(), 1u) << probe.err;
  const std::uint64_t room = std::stoull(json_number(facts[0].text(), "freeMemoryBytes"));
  ASSERT_LT(room, kProbe);
  const std::uint64_t held = kProbe - room;

  // A few engines at a time: each run is short, and the scan is long.
  constexpr std::uint64_t kFrom = 96 * kMiB, kTo = 288 * kMiB, kStep = 4 * kMiB;
  std::vector<std::uint64_t> caps;
  for (std::uint64_t extra = kFrom; extra <= kTo; extra += kStep) caps.push_back(held + extra);
  std::vector<EngineRun> runs(caps.size());
  constexpr std::size_t kAtOnce = 4;
  for (std::size_t first = 0; first < caps.size(); first += kAtOnce) {
    std::vector<std::future<EngineRun>> batch;
    for (std::size_t i = first; i < std::min(first + kAtOnce, caps.size()); ++i)
      batch.push_back(std::async(std::launch::async, [&in, cap = caps[i]] { return run_engine(in, cap); }));
    for (std::size_t i = 0; i < batch.size(); ++i) runs[first + i] = batch[i].get();
  }

  std::vector<Frame> answers;
  for (std::size_t i = 0; i < caps.size(); ++i) {
    const std::uint64_t cap_mib = caps[i] / kMiB;
    EXPECT_EQ(runs[i].exit_code, 0) << "at " << cap_mib << " MiB: " << runs[i].err;
    EXPECT_EQ(runs[i].err, "") << "at " << cap_mib << " MiB";
    auto a = frames(runs[i].out);
    ASSERT_EQ(a.size(), 13u) << "at " << cap_mib << " MiB: " << runs[i].err;
    if (answers.empty() && a[1].code == 1 && a[2].code == 8 && a[3].code == -1 && a[3].text() == unsound)
      answers = std::move(a);
  }
  if (answers.empty())
    GTEST_SKIP() << "no cap between " << (held + kFrom) / kMiB << " and " << (held + kTo) / kMiB
                 << " MiB built the game and failed its iteration on this machine";
  EXPECT_EQ(answers[4].code, 0) << answers[4].text();  // info still answers
  for (int i : {5, 6, 7, 8, 9}) {
    EXPECT_EQ(answers[i].code, -1) << i;
    EXPECT_EQ(answers[i].text(), unsound) << i;
  }
  EXPECT_EQ(answers[10].code, 0);
  EXPECT_EQ(answers[11].code, 1);
  EXPECT_EQ(answers[12].code, 2) << answers[12].text();
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// ---- Solves that cannot be had ----------------------------------------------------

constexpr std::string_view kNoPreflop = "No preflop solve is set up.";
constexpr std::string_view kNoThreeWay = "No three-way solve is set up.";

std::string zeros_under_unknown_key(std::string_view spot, std::size_t count) {
  std::string s(spot);
  s.pop_back();  // the closing brace
  s += ",\"zz\":[";
  for (std::size_t i = 0; i < count; ++i) s += i ? ",0" : "0";
  s += "]}";
  return s;
}


// Each request of the issue's reproductions, under a 4 GB cap: it is
// answered with a sentence (or, for the payloads with a large unknown key,
// an estimate), and the request after it is answered too.
TEST(MemoryCap, SolvesBeyondTheMemoryAreRefusedAndTheEngineGoesOn) {
  const std::string fifo = "/tmp/quorvanta-flop-table-fifo-" + std::to_string(::getpid());
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string heads_up =
      R"({"stack":1000,"raises":[100],"maxRaises":2,"boards":4,"deals":40,"postflop":{"maxRaises":1,"grain":"coarse"}})";
  const std::string three_way = R"({"players":3,"board":"Jh Td 4c","pot":1800,"stack":9100,"ranges":["","",""],)"
                                R"("grades":{"turn":3,"river":3},"postflop":{"bet":[50],"raise":[50]}})";
  struct Case {
    const char* name;
    std::uint32_t op;
    std::string payload;
    std::string_view answer;  // a part of the sentence; empty for a success
    std::uint32_t next_op;
    std::string_view next;  // the next request's sentence
  };
  const Case cases[] = {
      {"heads-up tables of 86 GB", 41,
       R"({"stack":20000,"raises":[50,100],"postflop":{"bet":[50,100],"raise":[100]},"precision":"full","boards":2,"deals":10})",
       "GB available.", 43, kNoPreflop},
      {"six players, the largest stack", 41, R"({"players":6,"stack":2147483647,"postflop":{"enabled":false}})", "", 43,
       kNoPreflop},
      {"three-way tables beyond the cap", 71,
       R"({"players":3,"board":"Jh Td 4c","pot":1800,"stack":9100,"ranges":["","",""],)"
       R"("grades":{"turn":28,"river":127,"everyRiver":true},"precision":"full","postflop":{"bet":[33,66,100],"raise":[50,100]}})",
       "GB available.", 73, kNoThreeWay},
      {"a FIFO as the flop table", 41,
       R"({"stack":1000,"raises":[100],"maxRaises":2,"boards":4,"deals":40,"postflop":{"maxRaises":1,"grain":"equity","flopTable":")" +
           fifo + R"("}})",
       "it is not a file.", 43, kNoPreflop},
      {"estimate of a six-player tree past the limit", 40, R"({"players":6,"stack":10000,"raises":[50,75,100],"maxRaises":4})",
       "The tree is too large.", 43, kNoPreflop},
      {"preflop estimate with 999,000 unknown zeros", 40, zeros_under_unknown_key(heads_up, 999'000), "", 43, kNoPreflop},
      {"three-way estimate with 999,000 unknown zeros", 70, zeros_under_unknown_key(three_way, 999'000), "", 73,
       kNoThreeWay},
  };
  for (const Case& k : cases) {
    std::vector<std::uint8_t> in;
    add_request(in, k.op, 0, bytes(k.payload));
    add_request(in, k.next_op, 0);
    const EngineRun run = run_engine(in, 4096 * kMiB);
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(run.exit_code, 0) << k.name << ": " << run.err;
    const auto answers = frames(run.out);
    ASSERT_EQ(answers.size(), 2u) << k.name << ": " << run.err;
    if (k.answer.empty()) {
      if (k.op != 41) {
        EXPECT_EQ(answers[0].code, 0) << k.name << ": " << answers[0].text();
      }
      EXPECT_NE(answers[0].code, 1) << k.name;
    } else {
      EXPECT_EQ(answers[0].code, -1) << k.name;
      EXPECT_NE(answers[0].text().find(k.answer), std::string::npos) << k.name << ": " << answers[0].text();
    }
    if (k.op == 41 || k.op == 71) {
      if (answers[0].code == -1) {
        EXPECT_EQ(answers[1].text(), k.next) << k.name;
      }
    } else {
      EXPECT_EQ(answers[1].text(), k.next) << k.name;
    }
  }
  ::unlink(fifo.c_str());
}

// A heads-up spot of a few hundred MB, created under a cap just below what it
// needs and just above: refused with the memory sentence before any table is
// taken, then built and iterated.
TEST(MemoryCap, CreateJustOverAndJustUnderTheCap) {
  const std::string spot =
      R"({"stack":2000,"raises":[100],"maxRaises":3,"boards":8,"deals":40,"precision":"full",)"
      R"("postflop":{"maxRaises":1,"bet":[50,100],"grain":"fine"}})";
  // The figure the create compares, and the room the engine sees under a cap.
  // One pool thread in every run: each further thread's stack and malloc heap take address space, and whether
  // the heaps exist yet when the engine is probed depends on the machine's load (the check reckons with the
  // heaps still to come: ACreateOnManyThreadsLeavesRoomForTheWorkersHeaps).
  std::vector<std::uint8_t> ask;
  add_request(ask, 20, 0, u32_bytes(1));
  add_request(ask, 40, 0, bytes(spot));
  add_request(ask, 22, 0);
  constexpr std::uint64_t kProbe = 8192 * kMiB;
  const EngineRun probe = run_engine(ask, kProbe);
  const auto facts = frames(probe.out);
  ASSERT_EQ(facts.size(), 3u) << probe.err;
  ASSERT_EQ(facts[1].code, 0) << facts[1].text();
  const std::uint64_t required = std::stoull(json_number(facts[1].text(), "requiredBytes"));
  const std::uint64_t room = std::stoull(json_number(facts[2].text(), "freeMemoryBytes"));
  ASSERT_LT(room, kProbe);
  const std::uint64_t held = kProbe - room;  // what the engine maps before a solve
  ASSERT_GT(required, 64 * kMiB);
  for (const bool over : {true, false}) {
    const std::uint64_t cap = held + (over ? required - required / 10 : required + required / 10);
    std::vector<std::uint8_t> in;
    add_request(in, 20, 0, u32_bytes(1));
    add_request(in, 41, 0, bytes(spot));
    add_request(in, 42, 0, std::vector<std::uint8_t>{0, 0, 0, 0});
    add_request(in, 43, 0);
    const EngineRun run = run_engine(in, cap);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    auto answers = frames(run.out);
    ASSERT_EQ(answers.size(), 4u) << run.err;
    answers.erase(answers.begin());
    if (over) {
      EXPECT_EQ(answers[0].code, -1);
      EXPECT_EQ(answers[0].text().rfind("This spot needs about ", 0), 0u) << answers[0].text();
      EXPECT_NE(answers[0].text().find("GB available."), std::string::npos) << answers[0].text();
      EXPECT_EQ(answers[2].text(), kNoPreflop);
    } else {
      EXPECT_EQ(answers[0].code, 0) << answers[0].text();
      EXPECT_EQ(answers[1].code, 0) << answers[1].text();
      EXPECT_EQ(answers[2].code, 0) << answers[2].text();
    }
  }
}

// A five-player game within the node limits (11.8 million nodes, about 1.5 GB
// when built) is sized by a walk that keeps no node: under a 512 MB cap its
// estimate answers the figures the built game gives, twice in a row. Fewer
// deals than the default keep one iteration's walks within their bound; the
// deals change none of the figures.
TEST(MemoryCap, AnEstimateWithinTheLimitsAnswersUnderASmallCap) {
  const std::string spot = R"({"players":5,"stack":10000,"raises":[50,75,100],"maxRaises":4,"deals":3000})";
  std::vector<std::uint8_t> in;
  add_request(in, 20, 0, u32_bytes(1));
  add_request(in, 40, 0, bytes(spot));
  add_request(in, 40, 0, bytes(spot));
  const EngineRun run = run_engine(in, 512 * kMiB);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto answers = frames(run.out);
  ASSERT_EQ(answers.size(), 3u) << run.err;
  for (int i : {1, 2}) {
    EXPECT_EQ(answers[i].code, 0) << answers[i].text();
    const std::string text = answers[i].text();
    EXPECT_EQ(text.rfind(R"({"decisions":[160959,980268,1396763,1904113],"memoryBytes":8317955563568,)", 0), 0u)
        << text;
    EXPECT_NE(text.find(R"("shape":"8deed1e006b5d915")"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// A game whose first iteration allocates most of its figure (the control
// variate's snapshot), on several threads: each pool worker also makes the C
// library's heap of its own in that iteration, 64 MiB of address space at
// once. Under a cap just above the figure plus what the engine maps when
// idle, the create used to be accepted and the iteration then ran out of
// memory; now a create is either refused with the memory sentence or its
// iterations have the room. Which of the two depends on how many workers had
// made their heaps when the engine was probed (the machine's load decides
// that), so the tight cap checks that property; a cap that leaves room for
// every worker's heap is accepted and iterates at any load.
TEST(MemoryCap, ACreateOnManyThreadsLeavesRoomForTheWorkersHeaps) {
  const std::string spot =
      R"({"stack":2000,"postflop":{"grain":"coarse"},"controlVariate":true,"freshDeals":false,"chainDeals":false,)"
      R"("boards":8,"deals":50})";
  constexpr std::string_view kOutOfMemory = "The engine ran out of memory for this request.";
  constexpr std::uint64_t kHeap = 64 * kMiB, kSlack = 16 * kMiB;
  struct Case {
    unsigned threads;
    bool roomy;  // room besides the figure for every worker's heap and one more being made
    std::uint64_t cap = 0;
    EngineRun run;
  };
  std::vector<Case> cases;
  for (const unsigned threads : {2u, 4u, 8u})
    for (const bool roomy : {false, true}) cases.push_back({threads, roomy, 0, {}});

  std::vector<std::future<void>> probes;
  for (Case& k : cases)
    probes.push_back(std::async(std::launch::async, [&k, &spot] {
      std::vector<std::uint8_t> ask;
      add_request(ask, 20, 0, u32_bytes(k.threads));
      add_request(ask, 40, 0, bytes(spot));
      add_request(ask, 22, 0);
      constexpr std::uint64_t kProbe = 8192 * kMiB;
      const EngineRun probe = run_engine(ask, kProbe);
      const auto facts = frames(probe.out);
      if (facts.size() != 3 || facts[1].code != 0) return;
      const std::uint64_t required = std::stoull(json_number(facts[1].text(), "requiredBytes"));
      const std::uint64_t held = kProbe - std::stoull(json_number(facts[2].text(), "freeMemoryBytes"));
      k.cap = held + required + kSlack + (k.roomy ? k.threads * kHeap : 0);
      std::vector<std::uint8_t> in;
      add_request(in, 20, 0, u32_bytes(k.threads));
      add_request(in, 41, 0, bytes(spot));
      add_request(in, 42, 0, u32_bytes(0));
      add_request(in, 42, 0, u32_bytes(0));
      k.run = run_engine(in, k.cap);
    }));
  for (auto& p : probes) p.get();

  for (const Case& k : cases) {
    const std::string name = std::to_string(k.threads) + " threads, " + (k.roomy ? "roomy" : "tight") + " cap of " +
                             std::to_string(k.cap / kMiB) + " MiB";
    ASSERT_NE(k.cap, 0u) << name << ": the probe failed";
    EXPECT_EQ(k.run.exit_code, 0) << name << ": " << k.run.err;
    const auto answers = frames(k.run.out);
    ASSERT_EQ(answers.size(), 4u) << name << ": " << k.run.err;
    EXPECT_EQ(answers[0].code, static_cast<std::int64_t>(k.threads)) << name;
    if (answers[1].code == -1) {
      EXPECT_FALSE(k.roomy) << name << ": " << answers[1].text();
      EXPECT_EQ(answers[1].text().rfind("This spot needs about ", 0), 0u) << name << ": " << answers[1].text();
      EXPECT_EQ(answers[2].text(), kNoPreflop) << name;
      continue;
    }
    EXPECT_EQ(answers[1].code, 0) << name << ": " << answers[1].text();
    for (int i : {2, 3}) {
      EXPECT_NE(answers[i].text(), kOutOfMemory) << name << ", iteration " << i - 1;
      EXPECT_EQ(answers[i].code, 0) << name << ", iteration " << i - 1 << ": " << answers[i].text();
    }
  }
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// A heads-up create on eight threads under a cap a little above its figure
// and what the engine maps when idle: each pool worker makes the C library's
// heap of its own in the first iteration (64 MiB of address space at once),
// after the create's check. Such a create used to be accepted and its first
// iteration then ran out of memory. Now it is accepted only when its
// iterations have the room, and refused otherwise with a sentence that says
// the threads' heaps hold the room; with room for every worker's heap it is
// accepted and iterates, at any load.
TEST(MemoryCap, AHeadsUpCreateOnEightThreadsIteratesOrSaysWhatHoldsTheRoom) {
  const std::string spot =
      R"({"board":"Qs Jd 8h 4c 2d","pot":10,"stack":100,"ranges":["",""],"maxRaises":1,)"
      R"("sizes":[[{},{},{"bet":[75]}],[{},{},{"bet":[75]}]]})";
  constexpr std::string_view kUnsound =
      "The engine ran out of memory in the middle of an iteration, so this solve is left half-updated. Solve the "
      "spot again from the start.";
  constexpr std::uint32_t kThreads = 8;
  constexpr std::uint64_t kHeap = 64 * kMiB, kSlack = 16 * kMiB;

  std::vector<std::uint8_t> ask;
  add_request(ask, 20, 0, u32_bytes(kThreads));
  add_request(ask, 25, 0, bytes(spot));
  add_request(ask, 22, 0);
  constexpr std::uint64_t kProbe = 8192 * kMiB;
  const EngineRun probe = run_engine(ask, kProbe);
  const auto facts = frames(probe.out);
  ASSERT_EQ(facts.size(), 3u) << probe.err;
  ASSERT_EQ(facts[1].code, 0) << facts[1].text();
  const std::uint64_t required = std::stoull(json_number(facts[1].text(), "requiredBytes"));
  const std::uint64_t held = kProbe - std::stoull(json_number(facts[2].text(), "freeMemoryBytes"));

  struct Case {
    std::string name;
    std::uint64_t cap;
    bool roomy;  // room besides the figure for every worker's heap and one more being made
    EngineRun run;
  };
  std::vector<Case> cases;
  for (const std::uint64_t tenths : {11u, 15u, 20u})
    cases.push_back({"figure x " + std::to_string(tenths / 10.0).substr(0, 3), held + required * tenths / 10, false, {}});
  cases.push_back({"room for every heap", held + required + kSlack + kThreads * kHeap, true, {}});

  std::vector<std::future<void>> runs;
  for (Case& k : cases)
    runs.push_back(std::async(std::launch::async, [&k, &spot] {
      std::vector<std::uint8_t> in;
      add_request(in, 20, 0, u32_bytes(kThreads));
      add_request(in, 1, 0, bytes(spot));
      add_request(in, 5, 1, u32_bytes(1));
      add_request(in, 5, 1, u32_bytes(1));
      k.run = run_engine(in, k.cap);
    }));
  for (auto& r : runs) r.get();

  for (const Case& k : cases) {
    const std::string name = k.name + ", cap of " + std::to_string(k.cap / kMiB) + " MiB";
    EXPECT_EQ(k.run.exit_code, 0) << name << ": " << k.run.err;
    const auto answers = frames(k.run.out);
    ASSERT_EQ(answers.size(), 4u) << name << ": " << k.run.err;
    EXPECT_EQ(answers[0].code, static_cast<std::int64_t>(kThreads)) << name;
    if (answers[1].code == -1) {
      EXPECT_FALSE(k.roomy) << name << ": " << answers[1].text();
      const std::string text = answers[1].text();
      EXPECT_EQ(text.rfind("This spot needs about ", 0), 0u) << name << ": " << text;
      EXPECT_NE(text.find("GB available."), std::string::npos) << name << ": " << text;
      EXPECT_NE(text.find("its 8 solver threads keep "), std::string::npos) << name << ": " << text;
      EXPECT_NE(text.find(" GB of it for their heaps"), std::string::npos) << name << ": " << text;
      continue;
    }
    EXPECT_EQ(answers[1].code, 1) << name << ": " << answers[1].text();
    for (int i : {2, 3}) {
      EXPECT_NE(answers[i].text(), kUnsound) << name << ", iteration " << i - 1;
      EXPECT_EQ(answers[i].code, i - 1) << name << ", iteration " << i - 1 << ": " << answers[i].text();
    }
  }
}

}  // namespace
}  // namespace engine::testing
