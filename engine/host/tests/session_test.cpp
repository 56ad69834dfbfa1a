/*
 * Follows sessions through the engine: opening, describing, listing hands, solving, freeing, and
 * sizing a spot without opening it. Each test queues its requests in one buffer, runs the engine
 * once and matches the answers by position, so the order of the requests decides both the session
 * ids and the indices checked. A successful create answers with the id, and ids count up from 1
 * without being reused. Results come back as JSON, as raw card bytes or as raw doubles, depending
 * on the operation. The last test sends random payloads to one open session and counts the
 * answers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine_process.h"

namespace engine::testing {
namespace {

TEST(Sessions, CreateDescribeListAndFree) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));  // id 1
  add_request(input, 3, 1);
  add_request(input, 1, 0, text(kRiverSpot));  // id 2
  add_request(input, 2, 1);
  add_request(input, 1, 0, text(kRiverSpot));  // id 3: 1 is never given out again
  add_request(input, 3, 1);                    // freed
  add_request(input, 24, 2);
  add_request(input, 4, 2, u32_bytes(1));
  add_request(input, 4, 2, u32_bytes(0));
  add_request(input, 4, 2, {1, 0});
  add_request(input, 4, 2, u32_bytes(2));
  add_request(input, 1, 0, text("{}"));
  // The byte 0xff cannot occur in valid UTF-8. It sits in the first range, and the refusal is
  // expected to name that range.
  add_request(input, 1, 0, text(std::string(R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":[")") + "As\xff" +
                                R"(",""]})"));
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 13u);
  EXPECT_EQ(a[0].code, 1) << a[0].text();
  EXPECT_EQ(a[1].code, 0);
  // The two memory figures are cut out of the answer and put back into the expected text, so their
  // values go unchecked while all else must match exactly. The offset 13 skips memoryBytes and the
  // quote and colon after it, and 15 does the same for requiredBytes. Card codes are four times
  // the rank, counted from the two, plus the suit in the order c, d, h, s: 7d is 5 * 4 + 1 = 21.
  EXPECT_EQ(a[1].text(),
            R"({"hands":[2,1],"nodes":6,"decisions":3,"memoryBytes":)" +
                a[1].text().substr(a[1].text().find("memoryBytes") + 13,
                                   a[1].text().find(",\"startStreet") - a[1].text().find("memoryBytes") - 13) +
                R"(,"startStreet":2,"abstracted":false,"resumable":true,"locks":0,"profiled":[0,0],)"
                R"("profiles":[null,null],"twins":0,"firstDeal":0,"iteration":0,"board":[44,39,30,21,0],)"
                R"("requiredBytes":)" + a[1].text().substr(a[1].text().find("requiredBytes") + 15));
  EXPECT_EQ(a[2].code, 2);
  EXPECT_EQ(a[3].code, 0);
  EXPECT_EQ(a[4].code, 3);
  EXPECT_EQ(a[5].code, -1);
  EXPECT_EQ(a[5].text(), "No such session.");
  EXPECT_EQ(a[6].text(), "Unknown request 24.");
  EXPECT_EQ(a[7].bytes, (std::vector<std::uint8_t>{47, 45, 26, 24}));  // KsKd8h8c: descending codes
  // Two hands of four cards, one byte a card, in line with the [2,1] hands described above.
  EXPECT_EQ(a[8].bytes.size(), 8u);
  EXPECT_EQ(a[9].text(), "The request is too short.");
  EXPECT_EQ(a[10].code, -1);
  EXPECT_EQ(a[10].text(), "There is no such player.");
  EXPECT_EQ(a[11].text(), "missing field `board` at line 1 column 2");
  EXPECT_EQ(a[12].code, -1);
  EXPECT_EQ(a[12].text().rfind("first-to-act range: ", 0), 0u) << a[12].text();
}

// A spot is sized without a session: same reader and checks as create.
TEST(Sessions, EstimateSizesASpotWithoutBuildingIt) {
  std::vector<std::uint8_t> input;
  add_request(input, 25, 0, text(kRiverSpot));
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 3, 1);
  add_request(input, 25, 0, text("{}"));
  add_request(input, 25, 0, text(R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["AsAs","x"]})"));
  add_request(input, 25, 0, text(R"({"board":"Kc Js 9h 7d","pot":10,"stack":100,"ranges":["",""],"maxMemoryMb":100})"));
  // Only one session was created, so number 2 must be unknown. Had an estimate opened a session,
  // this request would find it.
  add_request(input, 3, 2);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(a[0].code, 0) << a[0].text();
  const std::string info = a[2].text();
  // Cuts the memory field, key and value, out of the description of the built session. The
  // estimate must name the same figure.
  const std::string memory = info.substr(info.find("\"memoryBytes\":"), info.find(",\"startStreet") - info.find("\"memoryBytes\":"));
  EXPECT_EQ(a[0].text().rfind(R"({"hands":[2,1],"nodes":6,"decisions":3,)" + memory + ",\"budgetBytes\":", 0), 0u)
      << a[0].text() << " against " << info;
  EXPECT_EQ(a[3].code, -1);
  EXPECT_EQ(a[3].text(), "missing field `board` at line 1 column 2");
  EXPECT_EQ(a[4].code, -1);
  EXPECT_EQ(a[4].text().rfind("first-to-act range: ", 0), 0u) << a[4].text();
  // Over its budget: sized, not refused, and nothing was built.
  EXPECT_EQ(a[5].code, 0);
  // The node and decision counts are copied from the answer, and the text is cut before the free
  // memory, which varies. The hand count is the number of four-card hands from the 48 cards off
  // the board, 48 * 47 * 46 * 45 / 24 = 194580. The budget of 100 MB is 100 * 1048576 = 104857600
  // bytes, below the 300432304 needed.
  EXPECT_EQ(a[5].text().substr(0, a[5].text().find("freeMemoryBytes") + 17), R"({"hands":[194580,194580],"nodes":)" +
                             a[5].text().substr(a[5].text().find("nodes") + 7,
                                                a[5].text().find(",\"decisions") - a[5].text().find("nodes") - 7) +
                             R"(,"decisions":)" +
                             a[5].text().substr(a[5].text().find("decisions") + 11,
                                                a[5].text().find(",\"memoryBytes") - a[5].text().find("decisions") - 11) +
                             R"(,"memoryBytes":300432304,"budgetBytes":104857600,"freeMemoryBytes":)");
  EXPECT_EQ(a[6].text(), "No such session.");
}

}  // namespace
}  // namespace engine::testing

#include <cmath>
#include <cstring>

namespace engine::testing {
namespace {

// Copies the payload as 8-byte doubles in the machine's own byte order. Bytes beyond the last full
// eight are dropped.
std::vector<double> numbers(const Frame& f) {
  std::vector<double> out(f.bytes.size() / 8);
  std::memcpy(out.data(), f.bytes.data(), out.size() * 8);
  return out;
}

TEST(Sessions, SolvesTheRiverGameThroughTheEngine) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 7, 1);                         // uniform play
  add_request(input, 5, 1, u32_bytes(0));           // runs nothing
  std::vector<std::uint8_t> until = u32_bytes(60000);
  const auto zero = u32_bytes(0);
  until.insert(until.end(), zero.begin(), zero.end());
  add_request(input, 21, 1, until);                 // target 0: exactly one iteration
  // Op 5 answers with the total for the session, not with what this request ran: 1 + 1999 = 2000.
  add_request(input, 5, 1, u32_bytes(1999));
  add_request(input, 8, 1);
  add_request(input, 6, 1);
  add_request(input, 5, 1, {1, 2});
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 8u);
  const auto uniform = numbers(a[1]);
  ASSERT_EQ(uniform.size(), 8u);
  // Entries 1 and 2 add up to 10 here and again after solving (7.5 and 2.5); play only shifts the
  // split. Entry 0 falls from 1.25 to nearly 0.
  EXPECT_NEAR(uniform[0], 1.25, 1e-6);
  EXPECT_NEAR(uniform[1], 6.25, 1e-6);
  EXPECT_NEAR(uniform[2], 3.75, 1e-6);
  for (int i = 3; i < 8; ++i) EXPECT_TRUE(std::isnan(uniform[i])) << i;
  EXPECT_EQ(a[2].code, 0);
  EXPECT_EQ(a[3].code, 1);
  EXPECT_EQ(a[4].code, 2000);
  const auto solved = numbers(a[5]);
  EXPECT_LT(solved[0], 0.01);
  EXPECT_NEAR(solved[1], 7.5, 0.01);
  EXPECT_NEAR(solved[2], 2.5, 0.01);
  EXPECT_EQ(a[6].code, 0);
  EXPECT_EQ(a[7].text(), "The request is too short.");
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// Operations on a live session with random payloads (paths, counts, cards):
// every request gets an answer and the engine never stops.
TEST(Sessions, RandomPayloadsOnALiveSessionNeverStopTheEngine) {
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const std::string turn_spot =
      R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h","KdKs8c8h AhQc8d8s"],)"
      R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{"bet":[100]},{"bet":[100]},{"bet":[100]}]],"maxRaises":1})";
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(turn_spot));
  add_request(input, 5, 1, u32_bytes(2));
  std::size_t requests = 2;
  // Op 2 is left out because it would free the session, and the remaining requests would then be
  // refused without reaching the game.
  const std::uint32_t ops[] = {3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  for (int i = 0; i < 400; ++i) {
    const std::uint32_t op = ops[next() % std::size(ops)];
    std::vector<std::uint8_t> payload;
    // Mostly well-formed counts with wild values, sometimes raw noise.
    if (next() % 4 != 0) {
      // The count comes first and matches the steps that follow, so the payload gets past the
      // length checks and the wild values are what is tested.
      const std::uint32_t count = static_cast<std::uint32_t>(next() % 5);
      auto c = u32_bytes(count);
      payload.insert(payload.end(), c.begin(), c.end());
      for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t step;
        switch (next() % 4) {
          case 0: step = static_cast<std::uint32_t>(next() % 4); break;                     // an action
          // Gives -1 to -60, so some of these lie past the 52 cards.
          case 1: step = static_cast<std::uint32_t>(-(static_cast<int>(next() % 60) + 1)); break;  // a card
          case 2: step = static_cast<std::uint32_t>(next()); break;
          default: step = 0x7FFFFFFFu; break;
        }
        auto b = u32_bytes(step);
        payload.insert(payload.end(), b.begin(), b.end());
      }
    }
    // The steering ops also get payloads of their own shape (path, hand
    // list, frequencies, flags) with wild values, so that they reach the game.
    if (op >= 11 && op <= 15 && next() % 2 == 0) {
      payload.clear();
      const auto put = [&](std::uint32_t v) {
        auto b = u32_bytes(v);
        payload.insert(payload.end(), b.begin(), b.end());
      };
      // Returns bit patterns instead of floats, so that NaN, both infinities, negative zero, the
      // smallest subnormal and values near the top of the range go out exactly as meant.
      const auto wild_float = [&]() -> std::uint32_t {
        const float picks[] = {0.0f, -0.0f, 1.0f, 0.5f, -1.0f, 11.0f, 3e38f, 1e-45f};
        switch (next() % 4) {
          case 0: return 0x7FC00000u;  // NaN
          case 1: return 0x7F800000u | static_cast<std::uint32_t>(next() % 2) << 31;  // +-inf
          case 2: return static_cast<std::uint32_t>(next());
          default: {
            std::uint32_t bits;
            std::memcpy(&bits, &picks[next() % std::size(picks)], 4);
            return bits;
          }
        }
      };
      const auto path = [&] {
        const std::uint32_t n = static_cast<std::uint32_t>(next() % 5);
        put(n);
        for (std::uint32_t k = 0; k < n; ++k)
          put(next() % 3 == 0 ? static_cast<std::uint32_t>(-(static_cast<int>(next() % 56) + 1))
                              : static_cast<std::uint32_t>(next() % 3));
      };
      const auto float_list = [&] {
        const std::uint32_t n = static_cast<std::uint32_t>(next() % 4);
        put(n);
        // 0x3F800000 is 1.0f. Mixing it in about half the time lets some lists be ordinary enough
        // to be accepted.
        for (std::uint32_t k = 0; k < n; ++k) put(next() % 2 ? wild_float() : 0x3F800000u);
      };
      // Each operation has its own layout: op 13 takes a number, five floats and a number; op 14 a
      // number and a path; ops 11 and 12 a path and a float list; op 15 puts a list of numbers
      // between those two and a number after them.
      if (op == 13) {
        put(static_cast<std::uint32_t>(next() % 4));
        for (int k = 0; k < 5; ++k) put(next() % 2 ? wild_float() : 0x3F800000u);
        put(static_cast<std::uint32_t>(next() % 3));
      } else if (op == 14) {
        put(static_cast<std::uint32_t>(next() % 3));
        path();
      } else {
        path();
        if (op == 15) {
          const std::uint32_t n = static_cast<std::uint32_t>(next() % 4);
          put(n);
          for (std::uint32_t k = 0; k < n; ++k) put(next() % 2 ? static_cast<std::uint32_t>(next() % 3)
                                                              : static_cast<std::uint32_t>(next()));
        }
        float_list();
        if (op == 15) put(static_cast<std::uint32_t>(next() % 3));
      }
    }
    // Up to 11 extra bytes make many payloads longer than their contents, with lengths that are
    // not a multiple of four.
    const std::size_t noise = next() % 12;
    for (std::size_t k = 0; k < noise; ++k) payload.push_back(static_cast<std::uint8_t>(next()));
    // Skipped before the request is added or counted, so the total stays equal to what is really
    // sent.
    if (op == 5 || op == 16) continue;  // long solves and snapshots are not the point here
    add_request(input, op, 1, payload);
    ++requests;
  }
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A quality request whose payload starts with a u32 other than 0 asks for
  // progress notes ahead of its answer: one answer a request beside them.
  std::size_t answers = 0;
  for (const Frame& f : frames(run.out)) {
    if (f.code != -2) ++answers;
    else EXPECT_EQ(f.bytes.size(), 16u);
  }
  // Refusals count as answers too. The test asks for one final answer to each request, not for
  // success.
  EXPECT_EQ(answers, requests);
}

}  // namespace
}  // namespace engine::testing
