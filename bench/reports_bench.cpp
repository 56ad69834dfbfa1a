// Run-out reports and line summaries on named reference spots.
//
//   reports_bench SPOT THREADS
//
// SPOT: turn (full ranges on Qs 8d 3c 2h, no bet on the turn, bet 75 on the
// river: 194,580 hands a side) or abstracted (the full-range abstracted flop
// of solver_bench, before its first iteration).
// turn: the run-out report at the river chance node (check, check), first
// and second call; the full measurement; the summary's root equity and its
// lines.
// abstracted: the run-out report at the turn chance node (check, check),
// cold (every turn card's buckets built by the report) and warm, with the
// process's peak resident memory before and after.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tbb/task_arena.h>

#include "core/solver/game.h"
#include "spots.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024.0 / 1e6;
}

const std::vector<plo::PathStep> kCheckCheck = {plo::PathStep::action(0), plo::PathStep::action(0)};

// One report, timed; a refusal ends the bench.
double time_runouts(const plo::Game& g) {
  const auto t = Clock::now();
  auto report = g.runouts(kCheckCheck);
  const double ms = ms_since(t);
  if (!report) {
    std::fprintf(stderr, "%s\n", report.error().c_str());
    std::exit(1);
  }
  return ms;
}

void turn(int threads) {
  auto g = bench::make_game(
      R"({"board":"Qs 8d 3c 2h","pot":10,"stack":100,"ranges":["",""],)"
      R"("sizes":[[{},{"bet":[75]},{"bet":[75]}],[{},{"bet":[75]},{"bet":[75]}]]})");
  const double before = peak_mb();
  const double cold = time_runouts(*g);
  const double warm = time_runouts(*g);
  auto t = Clock::now();
  const plo::Quality q = g->quality();
  const double measure = ms_since(t);
  t = Clock::now();
  auto equity = g->equity({});
  const double root_equity = ms_since(t);
  t = Clock::now();
  std::vector<std::uint64_t> path;
  std::vector<plo::LineSummary> lines;
  if (!equity || !g->summarize(path, 1.0f, lines)) std::exit(1);
  const double summary_lines = ms_since(t);
  std::printf(
      "turn threads %d hands %zu/%zu runouts %.0f ms then %.0f ms; measure %.0f ms (ev %.4f/%.4f); "
      "summary adds root equity %.1f ms and %zu lines %.1f ms (%.1f %% of the measure); peak %.0f MB -> %.0f MB\n",
      threads, g->ranges[0].size(), g->ranges[1].size(), cold, warm, measure, q.ev[0], q.ev[1], root_equity,
      lines.size(), summary_lines, 100 * (root_equity + summary_lines) / measure, before, peak_mb());
}

void abstracted(int threads) {
  auto g = bench::make_game(
      R"({"board":"Qs 8d 3c","pot":10,"stack":100,"ranges":["",""],"maxRaises":3,"sizes":)"
      R"([[{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]}],)"
      R"([{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]},{"bet":[75],"raise":[100]}]],)"
      R"("abstraction":{"buckets":30}})");
  const double before = peak_mb();
  const double cold = time_runouts(*g);
  const double after_cold = peak_mb();
  const double warm = time_runouts(*g);
  std::printf(
      "abstracted threads %d hands %zu/%zu runouts cold %.0f ms warm %.0f ms; peak %.0f MB -> %.0f MB after cold "
      "-> %.0f MB after warm\n",
      threads, g->ranges[0].size(), g->ranges[1].size(), cold, warm, before, after_cold, peak_mb());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s turn|abstracted THREADS\n", argv[0]);
    return 2;
  }
  const std::string spot = argv[1];
  const int threads = std::atoi(argv[2]);
  tbb::task_arena arena(threads);
  arena.execute([&] {
    if (spot == "turn") {
      turn(threads);
    } else if (spot == "abstracted") {
      abstracted(threads);
    } else {
      std::fprintf(stderr, "unknown spot %s (turn, abstracted)\n", spot.c_str());
      std::exit(2);
    }
  });
  return 0;
}
