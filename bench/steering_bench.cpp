// Steering a large solve: applying a play profile, holding a hand on a river
// decision (which widens a packed store), and the quality request with and
// without the off-target figure that aims add to it.
//
// steering_bench THREADS [ITERATIONS]
// Spot T: full ranges (194,580 hands a side) on Qs 8d 3c 2h, bet 75 % on the
// turn and river, no raises.

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <tbb/task_arena.h>

#include "core/solver/game.h"
#include "spots.h"

namespace {

using bench::reset_peak;
using bench::status_mb;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// CPU time of the whole process: on a shared, busy machine the one-thread
// figures are read from this, which waiting for a core does not inflate.
double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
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
    std::printf("iterate x%d: %.0f ms\n", iterations, ms_since(t));

    // The quality request of an exact game: the full measurement, then the
    // off-target figure (NaN at once without aims).
    t = Clock::now();
    (void)g.quality();
    const double quality_ms = ms_since(t);
    t = Clock::now();
    const double none = g.off_target();
    std::printf("quality without aims: %.0f ms (+ off-target %.3f ms, %f)\n", quality_ms, ms_since(t), none);

    t = Clock::now();
    plo::Status st = g.apply_profile(0, plo::Profile{1.5f, 1.0f, 0.8f, 0.0f, 0.0f});
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().c_str());
      std::exit(1);
    }
    const double apply_ms = ms_since(t);
    t = Clock::now();
    g.reset_average();
    std::printf("apply profile: %.0f ms, then the average reset %.0f ms, %llu decisions profiled\n", apply_ms, ms_since(t),
                static_cast<unsigned long long>(g.profiled_counts()[0]));
    g.iterate();
    t = Clock::now();
    double c = cpu_ms();
    (void)g.quality();
    const double profiled_quality_ms = ms_since(t), profiled_quality_cpu = cpu_ms() - c;
    t = Clock::now();
    c = cpu_ms();
    const double off = g.off_target();
    const double off_ms = ms_since(t), off_cpu = cpu_ms() - c;
    std::printf("quality with a profile: %.0f ms + off-target %.0f ms (%.1f %%), off-target %.2f\n",
                profiled_quality_ms, off_ms, 100.0 * off_ms / profiled_quality_ms, off);
    std::printf("  CPU time: quality %.0f ms + off-target %.0f ms (%.1f %%)\n", profiled_quality_cpu, off_cpu,
                100.0 * off_cpu / profiled_quality_cpu);

    // The first player's river decision after check, check: 48 blocks, two actions.
    const std::vector<plo::PathStep> river = {plo::PathStep::action(0), plo::PathStep::action(0),
                                              plo::PathStep::card(*plo::parse_card("Kd"))};
    std::vector<plo::PathStep> path = river;
    const std::uint32_t node = g.block_at(path)->node;
    const plo::Store& store = *g.stores[node];
    std::printf("river decision: %llu blocks, %llu actions, %llu rows, packed %d\n",
                static_cast<unsigned long long>(store.blocks), static_cast<unsigned long long>(store.actions),
                static_cast<unsigned long long>(store.rows), store.is_packed() ? 1 : 0);
    const plo::CardSet kd = plo::card_bit(*plo::parse_card("Kd"));
    std::uint32_t hand = 0;
    while (plo::hand_mask(g.ranges[0].hands[hand]) & kd) ++hand;
    reset_peak();
    const double rss_before = status_mb("VmRSS:"), peak_before = status_mb("VmHWM:");
    t = Clock::now();
    st = g.lock_hands(path, std::span<const std::uint32_t>(&hand, 1), {}, true);
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().c_str());
      std::exit(1);
    }
    const double hold_ms = ms_since(t);
    t = Clock::now();
    g.reset_average();
    const double reset_ms = ms_since(t);
    std::printf("hold one hand (widen, unfold): %.0f ms, then the average reset %.0f ms; widened %.1f MB; RSS +%.1f MB, peak RSS +%.1f MB; "
                "memoryBytes %llu\n",
                hold_ms, reset_ms, static_cast<double>(g.widened_bytes) / 1e6, status_mb("VmRSS:") - rss_before,
                status_mb("VmHWM:") - peak_before, static_cast<unsigned long long>(g.memory_bytes));
  });
  return 0;
}
