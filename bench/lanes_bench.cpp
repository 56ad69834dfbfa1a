// Showdown lanes on the river board As Kd 7h 2c 9s: one to four opponent
// reach vectors per sorted pass, full ranges (178,365 hands a side), 10,000
// random hands a side and 1,000 (read through the hand index, as flop games
// do), next to the single-vector showdown sweep they replace. ns/hand is per hand of both players and per pass, so four lanes
// do four sweeps' work in one pass.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/eval.h"
#include "core/hand_index.h"
#include "core/range.h"
#include "core/solver/showdown/lanes.h"
#include "core/solver/showdown/showdown.h"

namespace {

using plo::Card;
using plo::CardSet;

struct RiverSpot {
  plo::LiveIndex live{};
  std::array<plo::Range, 2> ranges;
  std::array<plo::HandIndex, 2> index;
  std::array<std::vector<std::uint32_t>, 2> same_hand;
  plo::ShowdownTable table;
  std::array<std::vector<float>, 4> reach;  // opponent (player 1) reaches
};

// `hands` = 0 keeps the full range, else a random sample per player.
RiverSpot make_spot(std::size_t hands) {
  RiverSpot s;
  const std::vector<Card> board = std::move(plo::parse_cards("As Kd 7h 2c 9s")).value();
  CardSet mask = 0;
  for (const Card c : board) mask |= plo::card_bit(c);
  const plo::BoardEval eval = plo::BoardEval::build(board);
  s.live = plo::live_index_table(board);
  std::mt19937_64 rng(11);
  for (int p = 0; p < 2; ++p) {
    plo::Range r = plo::Range::full(mask);
    if (hands != 0) {
      std::shuffle(r.hands.begin(), r.hands.end(), rng);
      r.hands.resize(hands);
      r.weights.assign(hands, 1.0f);
    }
    s.ranges[p] = std::move(r);
    s.index[p] = plo::HandIndex::build(s.ranges[p].hands, s.live);
  }
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (auto& reach : s.reach) {
    reach.resize(s.ranges[1].size());
    for (float& x : reach) x = u(rng) < 0.2f ? 0.0f : u(rng);
  }
  s.same_hand = plo::same_hand_links(s.ranges[0].hands, s.ranges[1].hands);
  s.table = plo::ShowdownTable::scored(eval, s.ranges, s.index, mask, true);
  return s;
}

// Flop games keep no keys in their tables: the lanes read the hand index.
RiverSpot without_keys(RiverSpot s) {
  s.table.keys.reset();
  return s;
}

// hands: 0 = full ranges; 1 = 10,000 hands without table keys.
const RiverSpot& spot(std::size_t hands) {
  static const RiverSpot full = make_spot(0);
  static const RiverSpot medium = make_spot(10000);
  static const RiverSpot small = without_keys(make_spot(1000));
  return hands == 0 ? full : hands == 1000 ? small : medium;
}

void set_hand_rate(benchmark::State& state, const RiverSpot& s) {
  const double hands = static_cast<double>(s.ranges[0].size() + s.ranges[1].size());
  // Time a hand: the inverted rate of hands a second, printed with its prefix
  // and unit ("12.3ns").
  state.counters["time/hand"] = benchmark::Counter(
      hands, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Args: hands (0 = full), lanes.
void BM_ShowdownLanes(benchmark::State& state) {
  const RiverSpot& s = spot(static_cast<std::size_t>(state.range(0)));
  const std::size_t lanes = static_cast<std::size_t>(state.range(1));
  std::array<std::span<const float>, 4> reaches;
  for (std::size_t l = 0; l < lanes; ++l) reaches[l] = s.reach[l];
  const plo::LaneHands hands{s.index, s.same_hand, s.live};
  std::vector<float> out;
  for (auto _ : state) {
    plo::showdown_lanes(s.table, 0, hands, std::span<const std::span<const float>>(reaches.data(), lanes), out);
    benchmark::DoNotOptimize(out.data());
  }
  set_hand_rate(state, s);
}
BENCHMARK(BM_ShowdownLanes)->Args({0, 1})->Args({0, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowdownLanes)->Args({10000, 1})->Args({10000, 4})->Args({1000, 4})->Unit(benchmark::kMicrosecond);

void BM_FoldLanes(benchmark::State& state) {
  const RiverSpot& s = spot(static_cast<std::size_t>(state.range(0)));
  const std::size_t lanes = static_cast<std::size_t>(state.range(1));
  std::array<std::span<const float>, 4> reaches;
  for (std::size_t l = 0; l < lanes; ++l) reaches[l] = s.reach[l];
  const plo::LaneHands hands{s.index, s.same_hand, s.live};
  std::vector<float> out;
  for (auto _ : state) {
    plo::fold_lanes(0, hands, std::span<const std::span<const float>>(reaches.data(), lanes), out);
    benchmark::DoNotOptimize(out.data());
  }
  set_hand_rate(state, s);
}
BENCHMARK(BM_FoldLanes)->Args({10000, 4})->Unit(benchmark::kMicrosecond);

// The single-vector sweep of the plain walk, for comparison.
void BM_ShowdownValues(benchmark::State& state) {
  const RiverSpot& s = spot(static_cast<std::size_t>(state.range(0)));
  std::vector<float> out(s.ranges[0].size());
  for (auto _ : state) {
    plo::showdown_values(s.table, 0, s.index, s.same_hand, s.reach[0], 2500, 1000, 0.05, 3.0, out);
    benchmark::DoNotOptimize(out.data());
  }
  set_hand_rate(state, s);
}
BENCHMARK(BM_ShowdownValues)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowdownValues)->Arg(10000)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
