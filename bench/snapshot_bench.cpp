// Saving and restoring a large solve: the resumable and compact snapshots of
// spot T, their speed against a memcpy of the same size into fresh memory,
// and the peak memory each direction adds to the game.
//
// snapshot_bench THREADS [ITERATIONS]
// Spot T: full ranges on Qs 8d 3c 2h, bet 75 % on the turn and river, no
// raises (16 packed stores).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <tbb/task_arena.h>

#include "core/solver/game.h"
#include "spots.h"

namespace {

using bench::reset_peak;
using bench::status_mb;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void report(const char* what, std::size_t bytes, double s, double rss_before) {
  std::printf("%-20s %12zu bytes  %8.3f s  %8.0f MB/s  peak +%.0f MB over %.0f MB\n", what, bytes, s,
              static_cast<double>(bytes) / 1e6 / s, status_mb("VmHWM") - rss_before, rss_before);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::ThreadsAndIterations run = bench::threads_and_iterations(argc, argv);
  const int threads = run.threads, iterations = run.iterations;
  tbb::task_arena arena(threads);
  arena.execute([&] {
    auto game = bench::make_spot_t(threads);
    plo::Game& g = *game;
    auto t = Clock::now();
    for (int i = 0; i < iterations; ++i) g.iterate();
    std::printf("iterate x%d: %.1f s\n", iterations, seconds_since(t));

    for (bool compact : {false, true}) {
      double rss = status_mb("VmRSS");
      reset_peak();
      t = Clock::now();
      std::vector<std::uint8_t> bytes = g.snapshot_as(compact).value();
      report(compact ? "write compact" : "write resumable", bytes.size(), seconds_since(t), rss);

      {
        rss = status_mb("VmRSS");
        reset_peak();
        t = Clock::now();
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        report("memcpy, fresh", bytes.size(), seconds_since(t), rss);
      }

      rss = status_mb("VmRSS");
      reset_peak();
      t = Clock::now();
      plo::Status st = g.restore(bytes);
      if (!st) {
        std::fprintf(stderr, "%s\n", st.error().c_str());
        std::exit(1);
      }
      report(compact ? "restore compact" : "restore resumable", bytes.size(), seconds_since(t), rss);
    }
  });
  return 0;
}
