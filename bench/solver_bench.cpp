// Iteration speed of exact heads-up games on named reference spots.
//
//   solver_bench SPOT THREADS ITERATIONS [simple]
//
// SPOT: river (full ranges, bets 33,75 / raise 100, cap 3), turn (about
// 10,000 hands each, bet 75 / raise 100, cap 4), flop (about 1,000 hands each,
// same sizes), abstracted (full ranges on the flop, bet 75 / raise 100, cap 3,
// 30 strength buckets, the other abstraction settings at their defaults).
// Prints create time, ms per iteration after two warm-up iterations, the
// memory estimate, the resident size once the game is built, the process's
// peak resident memory (MB of 10^6 bytes, like the estimate), the heap the
// solver held beyond the game during the timed iterations (the walks' frame
// stacks in brackets) and the allocations per iteration. One spot per
// process, so the peak is that spot's own. "simple" walks every street node by node instead of
// batching the turn and river, for before-and-after figures. "store" is the
// decision-store bytes an iteration touches: each player's walk reads the
// regrets of every decision (and rewrites the traverser's) and the opponent
// walk rewrites the strategy sums, so 2 x regrets + sums; dividing by the
// time per iteration gives the effective bandwidth.
//
// turn-full is full ranges on Qs 8d 3c 2h, pot 100, stack 1000, bet 75 /
// raise 100 on every street, cap 3, an 8,000 MiB budget (the figure it is
// checked against is about 4.4 GB at eight threads). After the game the
// bench measures, on the same threads, how long the machine takes
// to first-touch the game's estimate of fresh memory ("first touch", 4 KB
// pages, no huge pages asked for) and a triad loop's bandwidth
// (a = b + s x c over 3 x 64 MB, best of three), so the create time and the
// store bandwidth can be read against what the machine gives in the same run;
// both run once the game is gone and after the peak is read, so that they do
// not add to it.
// "complete" is the estimate plus the hand indexes and the walks' working
// memory for the thread count, which the budget check counts.
// "quality" is one measure (the engine's op 8); for exact games the bench
// then runs the same four walks separately (average and best response per
// player), as measures ran before they shared their lanes, and prints the
// measure's time over one iteration's. An abstracted flop's measure walks
// every turn and river (about 196 iterations' worth, tens of minutes), so
// the abstracted spot leaves it out. Each iteration's time is printed as it
// ends, ahead of the closing lines.
//
//   solver_bench converge SPOT SECONDS [THREADS]
//
// iterates the spot for SECONDS of wall time at THREADS (default 8) and
// prints exploitability (% of the pot) against wall time after each measure,
// measuring after iterations 1, 2, 4, 8, ... and then every 10.

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/solver/frames.h"
#include "core/solver/game.h"
#include "spots.h"

// Every heap allocation of the process is counted, with the bytes live and
// their high-water mark, so the bench can say how much an iteration
// allocates once warm and how much working memory the solver holds on top of
// the game itself.
namespace {
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::int64_t> g_live_bytes{0};
std::atomic<std::int64_t> g_peak_bytes{0};

void* counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::int64_t live =
      g_live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
      static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = g_peak_bytes.load(std::memory_order_relaxed);
  while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  g_live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n == 0 ? 1 : n)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n == 0 ? 1 : n)); }
void* operator new(std::size_t n, std::align_val_t a) {
  return counted(std::aligned_alloc(static_cast<std::size_t>(a), (n + static_cast<std::size_t>(a) - 1) &
                                                                     ~(static_cast<std::size_t>(a) - 1)));
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace {

double resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * 4096.0 / 1e6;
}

using Clock = std::chrono::steady_clock;

using bench::spread_range;

std::string sizes(const char* bet, const char* raise) {
  std::string street = std::string(R"({"bet":[)") + bet + R"(],"raise":[)" + raise + "]}";
  std::string player = "[" + street + "," + street + "," + street + "]";
  return "[" + player + "," + player + "]";
}

std::string spot_json(const std::string& name) {
  if (name == "river")
    return R"({"board":"Qs 8d 3c 2h Kd","pot":10,"stack":100,"ranges":["",""],"maxRaises":3,"sizes":)" +
           sizes("33,75", "100") + "}";
  if (name == "turn") {
    const std::string board = "Qs 8d 3c 2h";
    return R"({"board":")" + board + R"(","pot":10,"stack":100,"maxRaises":4,"maxMemoryMb":20000,"ranges":[")" +
           spread_range(board, 19, 0) + R"(",")" + spread_range(board, 19, 7) + R"("],"sizes":)" +
           sizes("75", "100") + "}";
  }
  if (name == "flop") {
    const std::string board = "Qs 8d 3c";
    return R"({"board":")" + board + R"(","pot":10,"stack":100,"maxRaises":4,"maxMemoryMb":20000,"ranges":[")" +
           spread_range(board, 211, 0) + R"(",")" + spread_range(board, 211, 101) + R"("],"sizes":)" +
           sizes("75", "100") + "}";
  }
  if (name == "turn-full")
    return R"({"board":"Qs 8d 3c 2h","pot":100,"stack":1000,"ranges":["",""],"maxRaises":3,"maxMemoryMb":8000,)"
           R"("sizes":)" +
           sizes("75", "100") + "}";
  if (name == "abstracted")
    return R"({"board":"Qs 8d 3c","pot":10,"stack":100,"ranges":["",""],"maxRaises":3,"sizes":)" +
           sizes("75", "100") + R"(,"abstraction":{"buckets":30}})";
  std::fprintf(stderr, "unknown spot %s (river, turn, flop, turn-full, abstracted)\n", name.c_str());
  std::exit(2);
}

// Seconds to first-touch `bytes` of fresh anonymous memory in 4 MB pieces
// on the current arena.
double first_touch_seconds(std::uint64_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return std::nan("");
  const std::uint64_t piece = std::uint64_t{4} << 20;
  const auto t0 = Clock::now();
  tbb::parallel_for(std::uint64_t{0}, (bytes + piece - 1) / piece, [&](std::uint64_t i) {
    volatile char* c = static_cast<char*>(p);
    for (std::uint64_t at = i * piece; at < std::min(bytes, (i + 1) * piece); at += 4096) c[at] = 1;
  });
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  munmap(p, bytes);
  return s;
}

// Best of three triad passes (a = b + s x c, 3 x 64 MB), in GB/s.
double triad_gbs() {
  const std::size_t n = std::size_t{16} << 20;
  std::vector<float> a(n), b(n, 1.0f), c(n, 2.0f);
  double best = 0;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = Clock::now();
    tbb::parallel_for(std::size_t{0}, n / 65536, [&](std::size_t k) {
      for (std::size_t i = k * 65536; i < (k + 1) * 65536; ++i) a[i] = b[i] + 3.0f * c[i];
    });
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    best = std::max(best, 3.0 * n * sizeof(float) / s / 1e9);
  }
  return best;
}

int converge(const std::string& name, double seconds, int threads) {
  const std::string json = spot_json(name);
  tbb::task_arena arena(threads);
  arena.execute([&] {
    const auto t0 = Clock::now();
    const std::unique_ptr<plo::Game> game = bench::make_game(json);
    plo::Game& g = *game;
    const double pot = static_cast<double>(plo::read_spot_config(json)->pot);
    const auto since = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    std::printf("spot %s threads %d created at %.1f s\n", name.c_str(), threads, since());
    std::fflush(stdout);
    int done = 0;
    int next = 1;
    double measuring = 0;
    while (since() < seconds) {
      g.iterate();
      ++done;
      if (done != next) continue;
      next = next < 8 ? next * 2 : next + 10;
      const auto m0 = Clock::now();
      const plo::Quality q = g.quality();
      measuring += std::chrono::duration<double>(Clock::now() - m0).count();
      std::printf("iterations %d wall %.1f s (measuring %.1f s) exploitability %.3f %% of the pot\n", done,
                  since(), measuring, 100.0 * q.exploitability / pot);
      std::fflush(stdout);
    }
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "converge")
    return converge(argv[2], std::atof(argv[3]), argc >= 5 ? std::atoi(argv[4]) : 8);
  const bool simple = argc == 5 && std::string(argv[4]) == "simple";
  if (argc != 4 && !simple) {
    std::fprintf(stderr,
                 "usage: %s river|turn|flop|turn-full|abstracted THREADS ITERATIONS [simple]\n"
                 "       %s converge SPOT SECONDS [THREADS]\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const int threads = std::atoi(argv[2]);
  const int iterations = std::atoi(argv[3]);
  auto config = plo::read_spot_config(spot_json(name));
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 1;
  }
  tbb::task_arena arena(threads);
  arena.execute([&] {
    const auto t0 = Clock::now();
    auto game = plo::Game::create(*config);
    if (!game) {
      std::fprintf(stderr, "%s\n", game.error().c_str());
      std::exit(1);
    }
    const auto t1 = Clock::now();
    plo::Game& g = **game;
    g.batches = !simple;
    const double created_mb = resident_mb();
    const double game_heap_mb = static_cast<double>(g_live_bytes.load()) / 1e6;
    g_peak_bytes.store(g_live_bytes.load());
    // Warm-up: first touch of the stores, per-thread scratch grown to size.
    // Two iterations, because the second is the first whose opponent
    // strategies are not uniform everywhere, which changes which lines run.
    const auto timed_iteration = [&](const char* what, int i) {
      const auto start = Clock::now();
      g.iterate();
      std::printf("spot %s threads %d %s %d: %.1f ms\n", name.c_str(), threads, what, i,
                  std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::fflush(stdout);
    };
    std::printf("spot %s threads %d created in %.0f ms\n", name.c_str(), threads,
                std::chrono::duration<double, std::milli>(t1 - t0).count());
    std::fflush(stdout);
    timed_iteration("warm-up iteration", 1);
    timed_iteration("warm-up iteration", 2);
    const auto t2 = Clock::now();
    const std::uint64_t allocations_before = g_allocations.load();
    for (int i = 0; i < iterations; ++i) timed_iteration("iteration", i + 1);
    const auto t3 = Clock::now();
    const double allocations = static_cast<double>(g_allocations.load() - allocations_before) / iterations;
    const double walk_heap_mb = static_cast<double>(g_peak_bytes.load()) / 1e6 - game_heap_mb;
    const double frames_mb = static_cast<double>(plo::Frames::held_bytes()) / 1e6;
    const bool measured = !g.abstracted();
    plo::Quality q;
    q.exploitability = std::nan("");
    if (measured) q = g.quality();
    const auto t4 = Clock::now();
    // The same measure as four separate walks (average and best response per
    // player), as exact games measured before the batches shared their lanes
    // between the two; the abstracted games' measure is long enough already.
    double separate_ms = std::nan("");
    if (!g.abstracted()) {
      const plo::WalkContext root = g.root_context();
      for (int p = 0; p < 2; ++p)
        for (const plo::WalkMode mode : {plo::WalkMode::average, plo::WalkMode::best_response}) {
          std::vector<float> out(g.ranges[p].size());
          plo::WalkParams params;
          params.mode = mode;
          g.walk(0, root, p, g.ranges[1 - p].weights, out, params);
        }
      separate_ms = std::chrono::duration<double, std::milli>(Clock::now() - t4).count();
    }
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double store_bytes = 0;
    for (const auto& slot : g.stores)
      for (const plo::Store* s = slot ? &*slot : nullptr; s != nullptr; s = s->next.get()) {
        const double regrets = s->is_packed() ? s->packed->regrets16.size() * 2.0 + s->packed->scales.size() * 2.0
                                              : s->regrets.size() * 4.0;
        const double sums = s->is_packed() ? s->packed->sums16.size() * 2.0 + s->packed->scales.size() * 2.0
                                           : s->sums.size() * 4.0;
        store_bytes += 2 * regrets + sums;
      }
    const double iteration_ms = ms(t3 - t2) / iterations;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "spot %s threads %d hands %zu/%zu nodes %zu create %.0f ms warm-up %.1f ms iteration %.2f ms "
        "quality %.0f ms (four separate walks %.0f ms, quality / iteration %.2f) estimate %.1f MB created %.1f MB peak %.1f MB working heap %.1f MB (frames %.1f MB) "
        "allocations/iteration %.1f exploitability %.4f store %.1f MB bandwidth %.2f GB/s%s\n",
        name.c_str(), threads, g.ranges[0].size(), g.ranges[1].size(), g.tree.nodes.size(), ms(t1 - t0),
        ms(t2 - t1), iteration_ms, ms(t4 - t3), separate_ms, ms(t4 - t3) / iteration_ms, g.memory_bytes / 1e6, created_mb, usage.ru_maxrss * 1024.0 / 1e6,
        walk_heap_mb, frames_mb, allocations, q.exploitability,
        store_bytes / 1e6, store_bytes / (iteration_ms * 1e6), simple ? " (simple)" : "");
    const std::uint64_t estimate = g.memory_bytes;
    const std::uint64_t complete = g.complete_memory_bytes;
    // Measured after the game is gone, so that it does not add to the peak.
    (*game).reset();
    const double touch_s = first_touch_seconds(estimate);
    const double triad = triad_gbs();
    std::printf(
        "spot %s threads %d first touch %.0f ms (create / first touch %.2f) triad %.1f GB/s complete %.1f MB "
        "peak / estimate %.2f peak / complete %.2f\n",
        name.c_str(), threads, touch_s * 1e3, ms(t1 - t0) / (touch_s * 1e3), triad, complete / 1e6,
        usage.ru_maxrss * 1024.0 / static_cast<double>(estimate),
        usage.ru_maxrss * 1024.0 / static_cast<double>(complete));
  });
  return 0;
}
