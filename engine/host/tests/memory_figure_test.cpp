// The figure a heads-up create is checked against ("requiredBytes") against
// what the engine really holds: the peak resident size of an engine that
// builds the spot and iterates it, less that of an engine that only starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cards.h"
#include "core/range.h"
#include "engine_process.h"

namespace engine::testing {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// `n` hands spread over every hand that fits `board`, starting at `offset`.
std::string spread_hands(const char* board, std::size_t n, std::size_t offset) {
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

std::uint64_t json_u64(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return 0;
  return std::stoull(json.substr(at + key.size() + 3));
}

std::uint64_t idle_peak_bytes(std::uint32_t threads) {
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
    const EngineRun run = run_engine(in);
    ASSERT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
    const auto answers = frames(run.out);
    ASSERT_EQ(answers.size(), 9u) << c.what;
    ASSERT_EQ(answers[2].code, 1) << c.what << ": " << answers[2].text();
    EXPECT_EQ(answers[7].code, 3) << c.what;
    const std::uint64_t required = json_u64(answers[1].text(), "requiredBytes");
    const std::uint64_t stores = json_u64(answers[1].text(), "memoryBytes");
    const std::uint64_t peak = run.peak_rss_kib * 1024;
    const std::uint64_t idle = idle_peak_bytes(c.threads);
    ASSERT_GT(peak, idle) << c.what;
    const std::uint64_t held = peak - idle;
    // Never below what the engine held; above it by no more than the fixed
    // parts a small spot makes large (the program and each thread's scratch).
    EXPECT_LE(held, required) << c.what << ", " << c.threads << " threads: held " << held << ", figure " << required;
    EXPECT_LE(required, held + held / 4 + (16 + c.threads) * kMiB)
        << c.what << ", " << c.threads << " threads: held " << held << ", figure " << required;
    // The stores' estimate alone is what used to fall short.
    EXPECT_LT(stores, required) << c.what;
  }
#endif
}

}  // namespace
}  // namespace engine::testing
