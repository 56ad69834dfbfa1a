// The figure a heads-up create is checked against ("requiredBytes") against
// what the engine really holds: the peak resident size of an engine that
// builds the spot and iterates it, less that of an engine that only starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/cards.h"
#include "core/range.h"
#include "engine_process.h"

namespace engine::testing {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// `n` hands spread over every hand that fits `board`, starting at `offset`.
// The sanitizer tree skips every test here: its helpers stand unused there.
[[maybe_unused]] std::string spread_hands(const char* board, std::size_t n, std::size_t offset) {
  plo::CardSet dead = 0;
  const auto cards = plo::parse_cards(board);
  for (plo::Card c : *cards) dead |= plo::card_bit(c);
  const plo::Range all = plo::Range::full(dead);
  const std::size_t stride = all.size() / n;
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    for (plo::Card c : all.hands[(offset + i * stride) % all.size()]) text += plo::card_text(c);
    text += ' ';
  }
  return text;
}

[[maybe_unused]] std::uint64_t json_u64(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return 0;
  return std::stoull(json.substr(at + key.size() + 3));
}

[[maybe_unused]] std::uint64_t idle_peak_bytes(std::uint32_t threads) {
  std::vector<std::uint8_t> in;
  add_request(in, 20, 0, u32_bytes(threads));
  add_request(in, 22, 0);
  const EngineRun run = run_engine(in);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.peak_rss_kib * 1024;
}

TEST(MemoryFigure, BoundsThePeakOfBuildingAndIterating) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory is no part of the figure";
#else
  const std::string sizes = R"("sizes":[[{"bet":[50,100],"raise":[100]},{"bet":[50,100],"raise":[100]},)"
                            R"({"bet":[50,100],"raise":[100]}],[{"bet":[50,100],"raise":[100]},)"
                            R"({"bet":[50,100],"raise":[100]},{"bet":[50,100],"raise":[100]}]])";
  const auto spot = [&](const char* board, std::size_t hands, const std::string& rest) {
    return std::string(R"({"board":")") + board + R"(","pot":10,"stack":100,"ranges":[")" +
           spread_hands(board, hands, 0) + R"(",")" + spread_hands(board, hands, 7) + R"("],)" + sizes + rest + "}";
  };
  struct Case {
    std::string what, json;
    std::uint32_t threads;
  };
  const std::string flop_exact_turn = spot("Qs 8d 3c", 800, R"(,"abstraction":{"turnExact":true})");
  const std::string flop_buckets = spot("Qs 8d 3c", 800, R"(,"abstraction":{"buckets":30,"turnExact":false})");
  const std::string turn = spot("Qs 8d 3c 2h", 1000, "");
  const std::vector<Case> cases = {
      {"abstracted flop, turn hand by hand", flop_exact_turn, 1},
      {"abstracted flop, turn hand by hand", flop_exact_turn, 4},
      {"abstracted flop, turn in buckets", flop_buckets, 4},
      {"exact turn", turn, 1},
      {"exact turn", turn, 4},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> in;
    add_request(in, 20, 0, u32_bytes(c.threads));
    add_request(in, 25, 0, text(c.json));
    add_request(in, 1, 0, text(c.json));
    // Iterations, each with the quality the page asks for after it.
    for (int i = 0; i < 3; ++i) {
      add_request(in, 5, 1, u32_bytes(1));
      add_request(in, 7, 1);
    }
    // And a save, whose window of stores the figure holds too.
    add_request(in, 16, 1, u32_bytes(0));
    // Before the run: a child starts with this process's resident pages.
    const std::uint64_t idle = idle_peak_bytes(c.threads);
    const EngineRun run = run_engine(in);
    ASSERT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
    const auto answers = frames(run.out);
    ASSERT_EQ(answers.size(), 10u) << c.what;
    ASSERT_EQ(answers[2].code, 1) << c.what << ": " << answers[2].text();
    EXPECT_EQ(answers[7].code, 3) << c.what;
    ASSERT_EQ(answers[9].code, 0) << c.what;
    const std::uint64_t required = json_u64(answers[1].text(), "requiredBytes");
    const std::uint64_t stores = json_u64(answers[1].text(), "memoryBytes");
    const std::uint64_t peak = run.peak_rss_kib * 1024;
    ASSERT_GT(peak, idle) << c.what;
    const std::uint64_t held = peak - idle;
    // Never below what the engine held; above it by no more than the fixed
    // parts a small spot makes large (the program, each thread's scratch and
    // the save's window of stores, which may reuse what the walks freed).
    EXPECT_LE(held, required) << c.what << ", " << c.threads << " threads: held " << held << ", figure " << required;
    EXPECT_LE(required, held + held / 4 + (32 + c.threads) * kMiB)
        << c.what << ", " << c.threads << " threads: held " << held << ", figure " << required;
    // The stores' estimate alone is what used to fall short.
    EXPECT_LT(stores, required) << c.what;
  }
#endif
}

// What a user asks of a solve after iterating it holds memory of its own: a
// run-out report (a card's view and equity on every pool thread), the
// equity and the node view (per-hand sums on the calling thread), on a flop
// the views after a turn and a river card, an iteration after them and a
// measure, and a save (a window of stores). The figure must hold the highest
// of them, and not charge every pool thread for what a river-start game does
// on one.
TEST(MemoryFigure, BoundsThePeakOfEveryRequest) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory is no part of the figure";
#else
  const std::string one_size = R"("sizes":[[{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]},)"
                               R"({"bet":[75],"raise":[100]}],[{"bet":[75],"raise":[100]},)"
                               R"({"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]}]])";
  const std::string two_sizes = R"("sizes":[[{"bet":[50,100],"raise":[100]},{"bet":[50,100],"raise":[100]},)"
                                R"({"bet":[50,100],"raise":[100]}],[{"bet":[50,100],"raise":[100]},)"
                                R"({"bet":[50,100],"raise":[100]},{"bet":[50,100],"raise":[100]}]])";
  const auto spot = [](const char* board, std::size_t hands, int cap, const std::string& sizes) {
    return std::string(R"({"board":")") + board + R"(","pot":10,"stack":100,"maxRaises":)" + std::to_string(cap) +
           R"(,"ranges":[")" + spread_hands(board, hands, 0) + R"(",")" + spread_hands(board, hands, 7) + R"("],)" +
           sizes + "}";
  };
  struct Case {
    std::string what, json;
    std::uint32_t threads;
    bool chance;  // two checks lead to a dealt card
    bool flop;    // and two more, on the turn, to a river card
  };
  const std::string river = spot("Qs 8d 3c 2h Kd", 40000, 4, two_sizes);
  const std::string turn = spot("Qs 8d 3c 2h", 20000, 2, one_size);
  const std::string flop = spot("Qs 8d 3c", 500, 2, one_size);
  // An abstracted flop's view after a turn card keeps the river data of
  // every river of that turn until the game iterates, and its measure walks
  // every turn of every flop chance node on the pool.
  std::string buckets = spot("Qs 8d 3c", 2000, 2, one_size);
  buckets.insert(buckets.size() - 1, R"(,"abstraction":{"buckets":30,"turnExact":false})");
  const std::vector<Case> cases = {
      {"exact river", river, 1, false, false},
      {"exact river", river, 8, false, false},
      {"exact turn", turn, 8, true, false},
      {"exact flop", flop, 4, true, true},
      {"abstracted flop, 30 buckets", buckets, 1, true, true},
      {"abstracted flop, 30 buckets", buckets, 4, true, true},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> in;
    add_request(in, 20, 0, u32_bytes(c.threads));
    add_request(in, 25, 0, text(c.json));
    add_request(in, 1, 0, text(c.json));
    for (int i = 0; i < 2; ++i) {
      add_request(in, 5, 1, u32_bytes(1));
      add_request(in, 7, 1);
    }
    std::size_t expected = 10;
    if (c.chance) {
      add_request(in, 18, 1, path({0, 0}));
      add_request(in, 10, 1, path({0, 0, card("As")}));
      expected += 2;
    }
    add_request(in, 10, 1, path({}));
    add_request(in, 9, 1, path({0}));
    if (c.flop) {
      add_request(in, 9, 1, path({0, 0, card("As")}));
      add_request(in, 9, 1, path({0, 0, card("As"), 0, 0, card("Kh")}));
      add_request(in, 5, 1, u32_bytes(1));
      add_request(in, 9, 1, path({0, 0, card("As")}));
      add_request(in, 8, 1);
      expected += 5;
    }
    add_request(in, 16, 1, u32_bytes(0));
    // Before the run: a child starts with this process's resident pages,
    // and the saved solve's answer is as large as the stores.
    const std::uint64_t idle = idle_peak_bytes(c.threads);
    const EngineRun run = run_engine(in);
    ASSERT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
    const auto answers = frames(run.out);
    ASSERT_EQ(answers.size(), expected) << c.what;
    for (std::size_t i = 0; i < answers.size(); ++i)
      ASSERT_NE(answers[i].code, -1) << c.what << ", answer " << i << ": " << answers[i].text();
    const std::uint64_t required = json_u64(answers[1].text(), "requiredBytes");
    const std::uint64_t peak = run.peak_rss_kib * 1024;
    ASSERT_GT(peak, idle) << c.what;
    const std::uint64_t held = peak - idle;
    EXPECT_LE(held, required) << c.what << ", " << c.threads << " threads: held " << held << ", figure " << required;
    // Above it by a tenth at most, besides the program and each thread's
    // fixed scratch, which spots this small make large.
    EXPECT_LE(required, held + held / 10 + (16 + 2 * c.threads) * kMiB)
        << c.what << ", " << c.threads << " threads: held " << held << ", figure " << required;
  }
#endif
}

// A lock and a play profile hold memory of their own: reading a player's play
// for the profile (a strategy and a reach at every decision of a line, on the
// calling thread and below a dealt card on the pool's threads, and a record a
// decision and board), and the aims it leaves; the views then stand beside
// them. The figure an engine answers after them holds the whole peak of the
// process (its program included), within a tenth and the fixed parts small
// spots make large. It used to fall short on a full-range river: 168.5 MiB
// against a peak of 174.0.
TEST(MemoryFigure, BoundsThePeakWithALockAProfileAndTheViews) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory is no part of the figure";
#else
  const std::string two_sizes = R"("sizes":[[{"bet":[33,75],"raise":[100]},{"bet":[33,75],"raise":[100]},)"
                                R"({"bet":[33,75],"raise":[100]}],[{"bet":[33,75],"raise":[100]},)"
                                R"({"bet":[33,75],"raise":[100]},{"bet":[33,75],"raise":[100]}]])";
  const std::string one_size = R"("sizes":[[{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]},)"
                               R"({"bet":[75],"raise":[100]}],[{"bet":[75],"raise":[100]},)"
                               R"({"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]}]])";
  const auto spot = [](const char* board, std::size_t hands, int cap, const std::string& sizes) {
    const std::string ranges = hands == 0 ? std::string(R"("","")")
                                          : "\"" + spread_hands(board, hands, 0) + "\",\"" +
                                                spread_hands(board, hands, 7) + "\"";
    return std::string(R"({"board":")") + board + R"(","pot":10,"stack":100,"maxRaises":)" + std::to_string(cap) +
           R"(,"ranges":[)" + ranges + "]," + sizes + "}";
  };
  struct Case {
    std::string what, json;
    std::uint32_t threads;
  };
  const std::string river = spot("Qs 8d 3c 2h Kd", 0, 3, two_sizes);
  const std::string turn = spot("Qs 8d 3c 2h", 20000, 2, one_size);
  const std::string flop = spot("Qs 8d 3c", 300, 4, one_size);
  const std::vector<Case> cases = {
      {"full-range river", river, 1},
      {"full-range river", river, 8},
      {"exact turn", turn, 4},
      {"exact flop", flop, 1},
      {"exact flop", flop, 4},
  };
  std::vector<std::uint8_t> profile = u32_bytes(1);
  for (const float share : {0.2f, 0.1f, 0.1f, 0.0f, 0.0f}) {
    std::uint8_t b[4];
    std::memcpy(b, &share, 4);
    profile.insert(profile.end(), b, b + 4);
  }
  const std::vector<std::uint8_t> on = u32_bytes(1);
  profile.insert(profile.end(), on.begin(), on.end());
  for (const Case& c : cases) {
    std::vector<std::uint8_t> in;
    add_request(in, 20, 0, u32_bytes(c.threads));
    add_request(in, 25, 0, text(c.json));
    add_request(in, 1, 0, text(c.json));
    add_request(in, 5, 1, u32_bytes(1));
    std::vector<std::uint8_t> lock = path({});
    const std::vector<std::uint8_t> none = u32_bytes(0);
    lock.insert(lock.end(), none.begin(), none.end());
    add_request(in, 11, 1, lock);
    add_request(in, 13, 1, profile);
    add_request(in, 3, 1);
    add_request(in, 5, 1, u32_bytes(1));
    add_request(in, 9, 1, path({}));
    add_request(in, 9, 1, path({1}));
    add_request(in, 9, 1, path({1, 1}));
    const EngineRun run = run_engine(in);
    ASSERT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
    const auto answers = frames(run.out);
    ASSERT_EQ(answers.size(), 11u) << c.what;
    for (std::size_t i = 0; i < answers.size(); ++i)
      ASSERT_NE(answers[i].code, -1) << c.what << ", answer " << i << ": " << answers[i].text();
    const std::uint64_t estimated = json_u64(answers[1].text(), "requiredBytes");
    const std::uint64_t required = json_u64(answers[6].text(), "requiredBytes");
    EXPECT_EQ(required, estimated) << c.what;
    const std::uint64_t peak = run.peak_rss_kib * 1024;
    EXPECT_LE(peak, required) << c.what << ", " << c.threads << " threads: peak " << peak << ", figure " << required;
    EXPECT_LE(required, peak + peak / 10 + (16 + 2 * c.threads) * kMiB)
        << c.what << ", " << c.threads << " threads: peak " << peak << ", figure " << required;
  }
#endif
}

}  // namespace
}  // namespace engine::testing
