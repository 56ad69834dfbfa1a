// All-in equity at a flop root (the work of the engine's equity request):
// 1,176 runouts, each a river board table, both players' showdown lists and
// one showdown lane per player.
//
// Spots: "1000" is an exact flop game with about 1,000 hands per player
// (every 211th hand of the full range); "full" gives both players the full
// range of 211,876 hands, which only an abstracted game can hold. Neither
// needs bet sizes: equity does not look at the tree below the node.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/solver/game.h"
#include "spots.h"

namespace {

using bench::make_game;
using bench::spread_range;

void run(benchmark::State& state, const plo::Game& g) {
  for (auto _ : state) {
    auto e = g.equity({});
    benchmark::DoNotOptimize(e);
  }
  state.counters["hands0"] = static_cast<double>(g.ranges[0].size());
  state.counters["hands1"] = static_cast<double>(g.ranges[1].size());
}

void BM_EquityFlopRoot1000(benchmark::State& state) {
  const std::string board = "Qs 8d 3c";
  static const auto g = make_game(R"({"board":")" + board + R"(","pot":10,"stack":100,"ranges":[")" +
                             spread_range(board, 211, 0) + R"(",")" + spread_range(board, 211, 101) + R"("]})");
  run(state, *g);
}
BENCHMARK(BM_EquityFlopRoot1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EquityFlopRootFull(benchmark::State& state) {
  static const auto g =
      make_game(R"({"board":"Qs 8d 3c","pot":10,"stack":100,"ranges":["",""],"abstraction":{"buckets":30}})");
  run(state, *g);
}
BENCHMARK(BM_EquityFlopRootFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
