// Figures of the three-way flop solver: threeway_bench [ITERATIONS] [iterate]
// ("iterate": only the build, memory and iteration figures)
// For a full-range three-player spot (default sizes, "half" precision) on a
// rainbow and on a monotone flop, at 1, 2 and all threads:
// - build and estimate time, memory_bytes against the resident memory the
//   solver adds once its tables are touched;
// - ms per default iteration (192 x 256 walks) and walks per second;
// - equity at the flop root, the next-card report after the flop, one
//   deviation step and off_target with 20 aims;
// and deal rejections per accepted deal with two heavily overlapping ranges.
// Each timing is the best of a few runs; the machine may be shared.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/resource.h>

#include <tbb/task_arena.h>

#include "core/range.h"
#include "preflop/threeway/solver.h"

namespace {

using namespace plo;
using namespace plo::preflop;
using namespace plo::preflop::threeway;

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double best_seconds(int runs, const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, seconds(f));
  return best;
}

// Resident set of this process in bytes, from /proc/self/status.
std::uint64_t resident_bytes(const char* key = "VmRSS:") {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10) * 1024;
  return 0;
}

template <class T>
void touch(const large::Buffer<T>& b) {
  T* p = b.data();
  for (std::uint64_t i = 0; i < b.size(); i += 4096 / sizeof(T)) p[i] = 0;
}

void touch_tables(ThreeWaySolver& sv) {
  for (Shared* t : {&sv.regrets, &sv.sums}) {
    touch(t->full_cells());
    touch(t->half_cells());
    if (Compact* c = t->compact_part()) touch(c->codes());
  }
  touch(sv.values);
}

ThreeWayConfig full_spot(const char* board) {
  ThreeWayConfig c;
  c.players = 3;
  c.board = board;
  c.pot = 1800;
  c.stack = 9100;
  c.ranges = {"", "", ""};
  return c;
}

void spot_figures(const char* name, const char* board, int iterations, const std::vector<int>& thread_counts,
                  bool reports) {
  const ThreeWayConfig config = full_spot(board);
  std::printf("\n== %s (%s), pot 18 bb, 91 bb behind, full ranges, half precision\n", name, board);
  Estimate e;
  const double estimate_s = best_seconds(2, [&] { e = *ThreeWaySolver::estimate(config); });
  std::printf("estimate %.0f ms: decisions %lu/%lu/%lu, memory_bytes %.1f MB\n", estimate_s * 1e3,
              (unsigned long)e.decisions[0], (unsigned long)e.decisions[1], (unsigned long)e.decisions[2],
              e.memory_bytes / 1e6);
  const std::uint64_t before = resident_bytes();
  std::unique_ptr<ThreeWaySolver> sv;
  const double build_s = seconds([&] { sv = ThreeWaySolver::create(config).value(); });
  touch_tables(*sv);
  const std::uint64_t after = resident_bytes();
  std::printf("build %.0f ms (all threads); resident after touching %.1f MB against memory_bytes %.1f MB (%+.1f%%)\n",
              build_s * 1e3, (after - before) / 1e6, sv->memory_bytes() / 1e6,
              100.0 * (double(after - before) - double(sv->memory_bytes())) / double(sv->memory_bytes()));
  sv->iterate();  // warm-up
  const std::uint64_t walks = std::uint64_t{config.batches} * config.walks;
  for (int threads : thread_counts) {
    tbb::task_arena arena(threads);
    arena.execute([&] {
      const double it = best_seconds(iterations, [&] { sv->iterate(); });
      std::printf("threads %d: %.1f ms per iteration, %.2f M walks/s\n", threads, it * 1e3, walks / it / 1e6);
    });
  }
  if (!reports) return;
  // Reports on the solve as it stands.
  for (int s = 0; s < 3; ++s) (void)sv->apply_profile(s, Profile{1, 1, 2, 0, 0});
  if (sv->aims.size() > 20) sv->aims.resize(20);
  sv->index_aims();
  for (int threads : thread_counts) {
    tbb::task_arena arena(threads);
    arena.execute([&] {
      const double eq = seconds([&] { (void)sv->equity({}, {}); });
      const std::vector<std::uint32_t> checks{0, 0, 0};
      const double ro = best_seconds(2, [&] { (void)sv->runouts(checks, {}); });
      Deviation d = sv->deviation();
      const double dv = seconds([&] { sv->deviate(d); });
      const double ot = best_seconds(3, [&] { (void)sv->off_target(); });
      std::printf("threads %d: equity at the flop %.0f ms, runouts after the flop %.0f ms, one deviate step %.0f ms, "
                  "off_target with %zu aims %.1f ms\n",
                  threads, eq * 1e3, ro * 1e3, dv * 1e3, sv->aims.size(), ot * 1e3);
    });
  }
}

// Rejected hand sets per accepted deal, drawn as the deal draws them.
void overlap_figures() {
  std::string as_hands;
  const CardSet flop = card_bit(*parse_card("Jh")) | card_bit(*parse_card("Td")) | card_bit(*parse_card("4c"));
  for (const Hand& h : Range::full(flop).hands) {
    if (!(hand_mask(h) & (card_bit(*parse_card("As")) | card_bit(*parse_card("Ks"))))) continue;
    for (Card c : h) as_hands += card_text(c);
    as_hands += ' ';
  }
  ThreeWayConfig c = full_spot("Jh Td 4c");
  c.ranges = {as_hands, as_hands, ""};
  auto sv = ThreeWaySolver::create(c).value();
  std::uint64_t state = 1, accepted = 0, rejected = 0;
  for (int n = 0; n < 200000; ++n) {
    CardSet used = 0;
    for (int s = 0; s < 3; ++s) {
      const Hands& h = sv->hands[s];
      const std::size_t i = alias_draw(h.keep, h.alias, state);
      if (h.masks[i] & used) {
        ++rejected;
        used = 0;
        s = -1;
        continue;
      }
      used |= h.masks[i];
    }
    ++accepted;
  }
  std::uint64_t deal_state = 1;
  const double per_deal = seconds([&] {
                            for (int n = 0; n < 200000; ++n) (void)sv->deal(deal_state);
                          }) /
                          200000;
  std::printf("\n== overlapping ranges (seats 0 and 1: every hand with As or Ks; seat 2 full)\n"
              "%.2f rejections per accepted deal, %.2f us per deal\n",
              double(rejected) / double(accepted), per_deal * 1e6);
}

}  // namespace

// One spot from a file: threeway_bench CONFIG.json THREADS ITERATIONS prints
// one JSON line with the walk figures the iteration bound counts and the
// time and CPU time of the first iteration and of the next ones.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int spot_from_file(const char* path, int threads, int iterations) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<ThreeWayConfig> config = read_three_way_config(text);
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 1;
  }
  Result<Estimate> e = ThreeWaySolver::estimate(*config);
  if (!e) {
    std::fprintf(stderr, "%s\n", e.error().c_str());
    return 1;
  }
  double mean = 0;
  for (int s = 0; s < config->players; ++s) mean += e->walk.mean[static_cast<std::size_t>(s)] / config->players;
  std::printf("{\"config\":\"%s\",\"memoryBytes\":%llu,\"walkWeight\":%llu,\"meanNodes\":%.1f,\"units\":%.0f",
              path, static_cast<unsigned long long>(e->memory_bytes), static_cast<unsigned long long>(e->walk_weight),
              mean, double(config->batches) * config->walks * double(e->walk_weight));
  if (iterations > 0) {
    tbb::task_arena arena(threads);
    arena.execute([&] {
      std::unique_ptr<ThreeWaySolver> sv = ThreeWaySolver::create(*config).value();
      const double c0 = cpu_seconds();
      const double first = seconds([&] { sv->iterate(); });
      const double c1 = cpu_seconds();
      const double rest = seconds([&] {
        for (int i = 1; i < iterations; ++i) sv->iterate();
      });
      const double c2 = cpu_seconds();
      std::printf(",\"firstMs\":%.1f,\"firstCpuS\":%.3f,\"nextMs\":%.1f,\"nextCpuS\":%.3f,\"residentBytes\":%llu", first * 1e3,
                  c1 - c0, iterations > 1 ? rest * 1e3 / (iterations - 1) : 0.0,
                  iterations > 1 ? (c2 - c1) / (iterations - 1) : 0.0,
                  static_cast<unsigned long long>(resident_bytes("VmHWM:")));
    });
  }
  std::printf("}\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 4) return spot_from_file(argv[1], std::atoi(argv[2]), std::atoi(argv[3]));
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 3;
  const bool reports = !(argc > 2 && std::strcmp(argv[2], "iterate") == 0);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  std::vector<int> counts{1, 2};
  if (cores > 2) counts.push_back(cores);
  std::printf("cores %d\n", cores);
  if (reports) overlap_figures();
  spot_figures("rainbow", "Jh Td 4c", iterations, counts, reports);
  spot_figures("monotone", "Jh Th 4h", iterations, counts, reports);
  std::printf("\npeak resident %.1f MB\n", resident_bytes("VmHWM:") / 1e6);
  return 0;
}
