// Showdown tables and terminal values on the river board As Kd 7h 2c 9s:
// full ranges (178,365 hands a side) and 1,000 random hands a side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "core/cards.h"
#include "core/eval.h"
#include "core/hand_index.h"
#include "core/range.h"
#include "core/solver/showdown/showdown.h"

namespace {

using plo::Card;
using plo::CardSet;

const char* const kRiver = "As Kd 7h 2c 9s";

struct RiverSpot {
  std::vector<Card> board;
  CardSet board_mask = 0;
  plo::BoardEval eval;
  std::array<plo::Range, 2> ranges;
  std::array<plo::HandIndex, 2> index;
  std::array<std::vector<std::uint32_t>, 2> same_hand;
  plo::ShowdownTable table;
  std::array<std::vector<float>, 2> reach;
};

// `hands` = 0 keeps the full range; otherwise a random sample of that size
// per player, drawn independently so that some hands are shared.
RiverSpot make_spot(std::size_t hands) {
  RiverSpot s;
  s.board = std::move(plo::parse_cards(kRiver)).value();
  for (const Card c : s.board) s.board_mask |= plo::card_bit(c);
  s.eval = plo::BoardEval::build(s.board);
  const plo::LiveIndex live = plo::live_index_table(s.board);
  std::mt19937_64 rng(7);
  for (int p = 0; p < 2; ++p) {
    plo::Range r = plo::Range::full(s.board_mask);
    if (hands != 0) {
      std::vector<std::size_t> pick(r.size());
      for (std::size_t i = 0; i < pick.size(); ++i) pick[i] = i;
      std::shuffle(pick.begin(), pick.end(), rng);
      pick.resize(hands);
      plo::Range sample;
      for (const std::size_t i : pick) {
        sample.hands.push_back(r.hands[i]);
        sample.weights.push_back(1.0f);
      }
      r = std::move(sample);
    }
    s.ranges[p] = std::move(r);
    s.index[p] = plo::HandIndex::build(s.ranges[p].hands, live);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    s.reach[p].resize(s.ranges[p].size());
    for (float& x : s.reach[p]) x = u(rng) < 0.2f ? 0.0f : u(rng);
  }
  s.same_hand = plo::same_hand_links(s.ranges[0].hands, s.ranges[1].hands);
  s.table = plo::ShowdownTable::scored(s.eval, s.ranges, s.index, s.board_mask, true);
  return s;
}

const RiverSpot& spot(std::size_t hands) {
  static const RiverSpot full = make_spot(0);
  static const RiverSpot small = make_spot(1000);
  return hands == 0 ? full : small;
}

void set_hand_rate(benchmark::State& state, const RiverSpot& s) {
  const double hands = static_cast<double>(s.ranges[0].size() + s.ranges[1].size());
  state.counters["hands"] = hands;
  // Time a hand of both players together: the inverted rate of hands a
  // second, printed with its prefix and unit ("12.3ns").
  state.counters["time/hand"] = benchmark::Counter(
      hands, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The per-board task of game construction minus the board table: both
// players' lists sorted by value, with keys (a river spot keeps them).
void BM_TableBuildRiverFull(benchmark::State& state) {
  const RiverSpot& s = spot(0);
  for (auto _ : state) {
    plo::ShowdownTable table = plo::ShowdownTable::scored(s.eval, s.ranges, s.index, s.board_mask, true);
    benchmark::DoNotOptimize(table.order[0].data());
  }
  set_hand_rate(state, s);
}
BENCHMARK(BM_TableBuildRiverFull)->Unit(benchmark::kMillisecond);

void BM_ShowdownValues(benchmark::State& state) {
  const RiverSpot& s = spot(static_cast<std::size_t>(state.range(0)));
  std::vector<float> out(s.ranges[0].size());
  for (auto _ : state) {
    plo::showdown_values(s.table, 0, s.index, s.same_hand, s.reach[1], 2500, 1000, 0.05, 3.0, out);
    benchmark::DoNotOptimize(out.data());
  }
  set_hand_rate(state, s);
}
BENCHMARK(BM_ShowdownValues)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowdownValues)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FoldValues(benchmark::State& state) {
  const RiverSpot& s = spot(static_cast<std::size_t>(state.range(0)));
  std::vector<float> out(s.ranges[0].size());
  for (auto _ : state) {
    plo::fold_values(0, s.index, s.same_hand, s.reach[1], 12.5, out);
    benchmark::DoNotOptimize(out.data());
  }
  set_hand_rate(state, s);
}
BENCHMARK(BM_FoldValues)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldValues)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
