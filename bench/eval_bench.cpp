// Evaluator and board tables. Reference boards: flop As Kd 7h, turn 2c, river 9s.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/cards.h"
#include "core/eval.h"

namespace {

constexpr std::int64_t kAllHands = 2'598'960;

std::vector<plo::Card> board(const char* text) { return std::move(plo::parse_cards(text)).value(); }

const char* const kFlop = "As Kd 7h";
const char* const kTurn = "As Kd 7h 2c";
const char* const kRiver = "As Kd 7h 2c 9s";

// Hands are packed incrementally by the loop nest, so the figure is almost
// pure eval5 cost.
void BM_Eval5AllHands(benchmark::State& state) {
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint64_t a = 0; a < 52; ++a)
      for (std::uint64_t b = a + 1; b < 52; ++b)
        for (std::uint64_t c = b + 1; c < 52; ++c) {
          const std::uint64_t abc = a | b << 8 | c << 16;
          for (std::uint64_t d = c + 1; d < 52; ++d) {
            const std::uint64_t abcd = abc | d << 24;
            for (std::uint64_t e = d + 1; e < 52; ++e) sum += plo::eval5(abcd | e << 32);
          }
        }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kAllHands);
  // The inverted rate of hands a second is seconds a hand, which the report
  // prints with its prefix and unit ("5.4ns").
  state.counters["time/hand"] =
      benchmark::Counter(static_cast<double>(kAllHands),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Eval5AllHands)->Unit(benchmark::kMillisecond);

void BM_BoardEvalBuild(benchmark::State& state, const char* text) {
  const std::vector<plo::Card> cards = board(text);
  for (auto _ : state) {
    plo::BoardEval table = plo::BoardEval::build(cards);
    benchmark::DoNotOptimize(table.values.data());
  }
}
BENCHMARK_CAPTURE(BM_BoardEvalBuild, flop, kFlop)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BoardEvalBuild, turn, kTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BoardEvalBuild, river, kRiver)->Unit(benchmark::kMicrosecond);

void BM_BoardEvalExtend(benchmark::State& state, const char* shorter, const char* longer) {
  const plo::BoardEval table = plo::BoardEval::build(board(shorter));
  const std::vector<plo::Card> cards = board(longer);
  for (auto _ : state) {
    plo::BoardEval extended = table.extend(cards);
    benchmark::DoNotOptimize(extended.values.data());
  }
}
BENCHMARK_CAPTURE(BM_BoardEvalExtend, flop_to_turn, kFlop, kTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BoardEvalExtend, turn_to_river, kTurn, kRiver)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
