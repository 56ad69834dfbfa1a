// Figures of the preflop model: preflop_bench [THREADS]
// A heads-up solve instead: preflop_bench CONFIG.json THREADS ITERATIONS [snapshot]
// prints one JSON line per run (see `run_solver`); a configuration with
// "players" of 3 or more is a multi-player solve (see `run_multi`).
// - BoardData::build per grain (µs per board), the equity grain with and
//   without a flop table;
// - preflop equity of the full hero range against 1 and 5 opponents (boards/s);
// - exact terminal values of a heads-up tree over 240 boards (ms);
// - the 6-player game (build time, nodes);
// - the flop table generator (s per flop).
// Each figure is the best of a few runs; the machine may be shared.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <sys/resource.h>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "core/random.h"
#include "preflop/buckets.h"
#include "preflop/equity.h"
#include "preflop/multi/solver.h"
#include "preflop/multiway.h"
#include "preflop/sampled/solver.h"
#include "preflop/solver.h"
#include "preflop/tables.h"

namespace {

using namespace plo;
using namespace plo::preflop;

// Keeps the fastest run, the one least disturbed by other work on the machine. The function may
// change state between runs: what it leaves behind is what the next run starts from.
double best_seconds(int runs, const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// The seed is a by-value copy that moves on with each draw, so equal arguments give equal boards.
// When a flop is given it must point to three cards, which then open every board, and only the
// turn and river are drawn.
std::vector<std::array<Card, 5>> random_boards(std::size_t n, std::uint64_t seed, const Card* flop = nullptr) {
  std::vector<std::array<Card, 5>> out(n);
  for (auto& b : out) {
    CardSet used = 0;
    for (int i = 0; i < 5; ++i) {
      if (flop && i < 3) {
        b[i] = flop[i];
      } else {
        // Draws again while the card is already on the board. The set also holds the given flop's
        // cards, so the five cards are distinct provided the flop's three are.
        do b[i] = static_cast<Card>(splitmix_next(seed) % 52);
        while (used & card_bit(b[i]));
      }
      used |= card_bit(b[i]);
    }
  }
  return out;
}

}  // namespace

// Peak resident memory of the process in bytes.
std::uint64_t peak_rss_bytes() {
  // Linux reports ru_maxrss in KiB. The value is a high-water mark, so a later reading includes
  // whatever was resident before it, even if freed since.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<std::uint64_t>(u.ru_maxrss) * 1024;
}

// CPU seconds of the process so far, user and system: the work an iteration
// takes whatever else the machine runs.
double cpu_seconds() {
  // RUSAGE_SELF adds up all threads of the process: eight threads busy for one second count as
  // about eight seconds. Callers take a difference around the iterations, which leaves the build
  // out.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Declared ahead of its definition because walk_json uses it.
std::string number(double x);

// What one walk from the root visits, by seat: uniform play and the most.
std::string walk_json(const WalkNodes& w, int seats) {
  // Both arrays grow in one pass over the seats, with a comma before each entry but the first. Two
  // seats with means 1.5 and 2 and maxima 3 and 4 give {"mean":[1.5,2],"most":[3,4]}.
  std::string mean = "[", most = "[";
  for (int p = 0; p < seats; ++p) {
    mean += (p ? "," : "") + number(w.mean[static_cast<std::size_t>(p)]);
    most += (p ? "," : "") + number(w.most[static_cast<std::size_t>(p)]);
  }
  return "{\"mean\":" + mean + "],\"most\":" + most + "]}";
}

std::string number(double x) {
  // JSON has no NaN or infinity, so these become null. The solver runs rely on this: a figure that
  // was not measured is kept as NAN and shows up as null in the line.
  if (!std::isfinite(x)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", x);
  return buf;
}

// One solve of the configuration: build, ITERATIONS iterations on THREADS
// threads, then the root decision's class-size-weighted average strategy and
// two classes' action values (class 0, and AsAhKsKh's class).
int run_solver(const char* path, int threads, int iterations, bool snapshot) {
  // The steps are parse, read, estimate, build, iterate and report, and each one that can fail
  // prints its error and returns 1. All figures that depend on the solve are turned into text
  // before the tables are cleared for the bandwidth part, so new ones belong above that point.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  Result<json::Value> parsed = json::parse(text.str());
  SampledConfig config;
  if (!parsed) {
    std::fprintf(stderr, "%s\n", parsed.error().c_str());
    return 1;
  }
  if (Status st = read(*parsed, config); !st) {
    std::fprintf(stderr, "%s\n", st.error().c_str());
    return 1;
  }
  // The cap holds as long as this object lives, here until the function returns, so it covers the
  // estimate, the build and the iterations.
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  Result<SampledEstimate> estimate = SampledSolver::estimate(config);
  if (!estimate) {
    std::fprintf(stderr, "%s\n", estimate.error().c_str());
    return 1;
  }
  if (iterations == 0) {  // the estimate alone
    std::printf("{\"config\":\"%s\",\"estimateBytes\":%llu,\"boardWeight\":%llu,\"dealWeight\":%llu,\"walk\":%s}\n",
                path, static_cast<unsigned long long>(estimate->bytes),
                static_cast<unsigned long long>(estimate->weights.board),
                static_cast<unsigned long long>(estimate->weights.deal), walk_json(estimate->walk, 2).c_str());
    return 0;
  }
  const auto b0 = std::chrono::steady_clock::now();
  Result<std::unique_ptr<SampledSolver>> made = SampledSolver::make(config);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 1;
  }
  // A reference into the solver that `made` owns, so `made` has to stay alive to the end of the
  // report.
  SampledSolver& solver = **made;
  const double build_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) solver.iterate();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double iteration_cpu = (cpu_seconds() - cpu0) / std::max(iterations, 1);
  // One traversal for each of the two players, per deal, board and iteration: 4 deals, 8 boards
  // and 100 iterations make 6,400. Starting from 2.0 keeps the whole product in floating point,
  // where it cannot wrap round.
  const double traversals = 2.0 * config.deals * config.boards * iterations;

  const std::uint32_t root = solver.preflop_nodes().front();
  const std::vector<float> strategy = solver.preflop_strategy(root);
  const std::size_t actions = solver.records[root].actions;
  const Classes& classes = *solver.classes;
  std::string freq = "{";
  for (std::size_t a = 0; a < actions; ++a) {
    double sum = 0, weight = 0;
    for (std::size_t c = 0; c < kClassCount; ++c) {
      // The strategy is laid out action by action, kClassCount entries each, so action a of class
      // c is at a * kClassCount + c. Classes count by their number of hands: sizes 4 and 12 with
      // frequencies 1 and 0.5 give (4 + 6) / 16 = 0.625.
      sum += static_cast<double>(classes.class_size[c]) * strategy[a * kClassCount + c];
      weight += classes.class_size[c];
    }
    freq += (a ? ",\"" : "\"") + solver.nodes[root].labels[a] + "\":" + number(sum / weight);
  }
  freq += "}";
  const std::vector<float> action_values = solver.preflop_action_values(root);
  const std::vector<Card> aces = *parse_cards("AsAhKsKh");
  Hand4 ak{aces[0], aces[1], aces[2], aces[3]};
  // The cards are put in ascending order before hand_index turns them into a position in class_of.
  // The class found this way is also the key its values are printed under.
  std::sort(ak.begin(), ak.end());
  const std::size_t strong = classes.class_of[hand_index(ak)];
  auto values_of = [&](std::size_t c) {
    std::string out = "[";
    for (std::size_t a = 0; a < actions; ++a) out += (a ? "," : "") + number(action_values[a * kClassCount + c]);
    return out + "]";
  };
  // Table bandwidth, every page touched, and one control-variate snapshot;
  // after the figures above, since clearing forgets the solve.
  const double table_bytes = static_cast<double>(solver.regrets.size()) * regret_width(config.precision);
  // Scaling comes before clearing, so it works on the regrets the solve left. Each of the three
  // runs halves the negative ones again, an eighth of the start in the end. The value strings in
  // the report therefore have to come from the copy in action_values taken above.
  const double scale_s = best_seconds(3, [&] { solver.regrets.scale_negative(0.5f); });
  const double clear_s = best_seconds(3, [&] { solver.regrets.clear(); });
  solver.sums.clear();
  if (solver.baseline) solver.baseline->clear();
  solver.preflop_value_cells.clear();
  solver.action_values.clear();
  // Read before the snapshot is taken, so it covers the solve and the cleared tables alone.
  // peakRssBytes is read later, while the line is being printed, and therefore includes the
  // snapshot as well.
  const std::uint64_t touched_rss = peak_rss_bytes();
  const double snapshot_s = snapshot ? best_seconds(1, [&] { solver.snapshot(1); }) : NAN;
  std::printf(
      "{\"config\":\"%s\",\"threads\":%d,\"iterations\":%d,\"buildSeconds\":%s,\"seconds\":%s,"
      "\"msPerIteration\":%s,\"traversalsPerSecond\":%s,\"value\":[%s,%s],\"estimateBytes\":%llu,"
      "\"requiredBytes\":%llu,\"peakRssBytes\":%llu,\"largePageBytes\":%llu,\"rootFrequencies\":%s,"
      "\"rootActionValues\":{\"0\":%s,\"%zu\":%s},\"touchedRssBytes\":%llu,\"clearGBps\":%s,"
      "\"scaleNegativeGBps\":%s,\"snapshotMs\":%s,\"cpuSecondsPerIteration\":%s,\"walk\":%s}\n",
      path, threads, iterations, number(build_s).c_str(), number(seconds).c_str(),
      number(seconds * 1000 / std::max(iterations, 1)).c_str(), number(traversals / seconds).c_str(),
      number(solver.value[0]).c_str(), number(solver.value[1]).c_str(),
      static_cast<unsigned long long>(estimate->bytes), static_cast<unsigned long long>(estimate->required_bytes()),
      static_cast<unsigned long long>(peak_rss_bytes()),
      static_cast<unsigned long long>(large::large_page_bytes()), freq.c_str(), values_of(0).c_str(), strong,
      values_of(strong).c_str(), static_cast<unsigned long long>(touched_rss), number(table_bytes / clear_s / 1e9).c_str(),
      number(table_bytes / scale_s / 1e9).c_str(), number(snapshot_s * 1000).c_str(), number(iteration_cpu).c_str(),
      walk_json(estimate->walk, 2).c_str());
  return 0;
}

// Heap bytes of one board's data, the scratch every board being walked holds.
std::uint64_t board_bytes(const Grain& grain) {
  // Builds one sample board of five distinct cards and adds up its vectors. Capacity is counted
  // rather than size, because that is what the heap holds: a vector of 4-byte values with capacity
  // 1,000 counts 4,000 bytes.
  const BoardData d = BoardData::build({0, 13, 27, 40, 51}, grain, nullptr);
  std::uint64_t bytes = sizeof(BoardData);
  for (const auto& v : d.values) bytes += v.capacity() * 4;
  for (const auto& v : d.cut_points) bytes += v.capacity() * 4;
  for (const auto& v : d.means) bytes += v.capacity() * 4;
  for (const auto& v : d.spreads) bytes += v.capacity() * 4;
  for (const auto& s : d.draws) bytes += s.next_tables.capacity() * sizeof(StraightTable);
  for (const auto& r : d.runout_boards) {
    // The runouts are nested: first the array of Runout structs by its capacity, then the two
    // vectors that each existing runout owns.
    bytes += r.capacity() * sizeof(Runout);
    for (const Runout& x : r) bytes += (x.values.capacity() + x.strengths.capacity()) * 4;
  }
  return bytes;
}

// One multi-player solve: build, ITERATIONS iterations on THREADS threads,
// each seat's value (the mean of the last quarter of the iterations), walks
// per second, the root and small-blind decisions' class-size-weighted average
// strategies and two classes' action values there; then the table bandwidth
// figures, after which every table page is touched.
int run_multi(const json::Value& parsed, const char* path, int threads, int iterations) {
  // Follows the same course as run_solver, but starts from JSON that main has already parsed.
  // Figures needing the solve are gathered first and the tables are cleared last.
  multi::MultiConfig config;
  if (Status st = multi::read(parsed, config); !st) {
    std::fprintf(stderr, "%s\n", st.error().c_str());
    return 1;
  }
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  const auto e0 = std::chrono::steady_clock::now();
  Result<multi::MultiEstimate> estimate = multi::MultiSolver::estimate(config);
  if (!estimate) {
    std::fprintf(stderr, "%s\n", estimate.error().c_str());
    return 1;
  }
  // Returns before MultiSolver::make, so a configuration can be sized up without building its
  // solver. The time printed runs from before the estimate to this point.
  if (iterations == 0) {  // the estimate alone
    const double estimate_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - e0).count();
    std::printf("{\"config\":\"%s\",\"estimateSeconds\":%s,\"decisions\":[%llu,%llu,%llu,%llu],"
                "\"estimateBytes\":%llu,\"otherBytes\":%llu,\"boardBytes\":%llu,\"peakRssBytes\":%llu,"
                "\"boardWeight\":%llu,\"dealWeight\":%llu,\"walk\":%s}\n",
                path, number(estimate_s).c_str(), static_cast<unsigned long long>(estimate->decisions[0]),
                static_cast<unsigned long long>(estimate->decisions[1]),
                static_cast<unsigned long long>(estimate->decisions[2]),
                static_cast<unsigned long long>(estimate->decisions[3]),
                static_cast<unsigned long long>(estimate->bytes), static_cast<unsigned long long>(estimate->other_bytes),
                static_cast<unsigned long long>(board_bytes(config.postflop.grain)),
                static_cast<unsigned long long>(peak_rss_bytes()),
                static_cast<unsigned long long>(estimate->weights.board),
                static_cast<unsigned long long>(estimate->weights.deal),
                walk_json(estimate->walk, config.players).c_str());
    return 0;
  }
  const auto b0 = std::chrono::steady_clock::now();
  Result<std::unique_ptr<multi::MultiSolver>> made = multi::MultiSolver::make(config);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 1;
  }
  multi::MultiSolver& solver = **made;
  const double build_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
  const int players = solver.config.players;
  std::array<double, multi::kSeats> value{};
  // The last quarter, but at least one iteration: of 100 iterations it is 25, those with i from 75
  // to 99; of 3 the quarter rounds down to 0 and the last one alone counts. Adding value / tail
  // each time leaves the mean without a final division.
  const int tail = std::max(1, iterations / 4);
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) {
    solver.iterate();
    if (i >= iterations - tail)
      for (int p = 0; p < players; ++p) value[p] += solver.value[p] / tail;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double iteration_cpu = (cpu_seconds() - cpu0) / std::max(iterations, 1);
  // One walk per seat, deal, board and iteration. The cast on the first factor makes the whole
  // product floating point, so large runs do not overflow an integer.
  const double walks = static_cast<double>(players) * solver.config.deals * solver.config.boards * iterations;

  const Classes& classes = *solver.classes;
  const std::vector<Card> aces = *parse_cards("AsAhKsKh");
  Hand4 ak{aces[0], aces[1], aces[2], aces[3]};
  std::sort(ak.begin(), ak.end());
  const std::size_t strong = classes.class_of[hand_index(ak)];
  // Describes one decision as a JSON object: the acting seat, the averaged frequency of each move
  // and the action values of class 0 and the strong class. It reads the solver's tables at the
  // time of the call, so it must not be called after they are cleared.
  auto figures = [&](std::uint32_t node) {
    const std::vector<float> strategy = solver.preflop_strategy(node);
    const std::vector<float> action_values = solver.preflop_action_values(node);
    const multiway::GameNode& g = solver.game.nodes[node];
    std::string freq = "{";
    for (std::size_t a = 0; a < g.moves.size(); ++a) {
      double sum = 0, weight = 0;
      for (std::size_t c = 0; c < kClassCount; ++c) {
        sum += static_cast<double>(classes.class_size[c]) * strategy[a * kClassCount + c];
        weight += classes.class_size[c];
      }
      freq += (a ? ",\"" : "\"") + multiway::label(g, a) + "\":" + number(sum / weight);
    }
    freq += "}";
    auto values_of = [&](std::size_t c) {
      std::string out = "[";
      for (std::size_t a = 0; a < g.moves.size(); ++a)
        out += (a ? "," : "") + number(action_values[a * kClassCount + c]);
      return out + "]";
    };
    return "{\"seat\":" + std::to_string(g.player) + ",\"frequencies\":" + freq + ",\"actionValues\":{\"0\":" +
           values_of(0) + ",\"" + std::to_string(strong) + "\":" + values_of(strong) + "}}";
  };
  // The small blind's first decision: the first preflop decision of seat n - 2.
  std::uint32_t sb = 0;
  // Takes the first match in the order of preflop_decisions; with six players that is seat 4. If
  // no decision matched, sb would stay 0 and the root would be reported twice.
  for (std::uint64_t n : solver.preflop_decisions)
    if (solver.walk_nodes[n].actor == players - 2) {
      sb = static_cast<std::uint32_t>(n);
      break;
    }
  // Both strings are finished here because the bandwidth part below changes the regrets and then
  // clears the tables they are read from.
  const std::string root = figures(0), small_blind = figures(sb);
  std::string seats = "[";
  for (int p = 0; p < players; ++p) seats += (p ? "," : "") + number(value[p]);
  seats += "]";

  // Bandwidth: the compact rescale (twice, so the codes stay in range) and
  // clearing, which touches every page of the tables.
  double rescale_gbps = NAN;
  // A null pointer means the regrets have no compact part. The rate then stays NAN and is printed
  // as null.
  if (Compact* compact = solver.regrets.compact_part()) {
    const double bytes = static_cast<double>(compact->codes().size());
    const double s = best_seconds(3, [&] { compact->rescale(7); });
    rescale_gbps = bytes / s / 1e9;
  }
  const double regret_bytes = static_cast<double>(solver.memory_bytes());
  // Timed once, so whatever the first touch of a page costs is part of the figure. All four tables
  // are cleared inside the timer, and the rate divides the solver's whole memory_bytes() by that
  // time, not the regrets' share alone.
  const double clear_s = best_seconds(1, [&] {
    solver.regrets.clear();
    solver.sums.clear();
    solver.node_values.clear();
    solver.action_values.clear();
  });
  const std::uint64_t touched_rss = peak_rss_bytes();
  std::printf(
      "{\"config\":\"%s\",\"players\":%d,\"precision\":\"%s\",\"threads\":%d,\"iterations\":%d,"
      "\"boards\":%u,\"deals\":%u,\"buildSeconds\":%s,\"seconds\":%s,\"msPerIteration\":%s,"
      "\"walksPerSecond\":%s,\"value\":%s,\"estimateBytes\":%llu,\"memoryBytes\":%llu,"
      "\"requiredBytes\":%llu,\"nodeBytes\":%llu,\"gameNodes\":%zu,\"peakRssBytes\":%llu,"
      "\"largePageBytes\":%llu,\"root\":%s,\"smallBlind\":%s,\"touchedRssBytes\":%llu,\"clearGBps\":%s,"
      "\"rescaleGBps\":%s,\"cpuSecondsPerIteration\":%s,\"walk\":%s}\n",
      path, players, std::string(precision_name(solver.config.precision)).c_str(), threads, iterations,
      solver.config.boards, solver.config.deals, number(build_s).c_str(), number(seconds).c_str(),
      number(seconds * 1000 / std::max(iterations, 1)).c_str(), number(walks / seconds).c_str(), seats.c_str(),
      static_cast<unsigned long long>(estimate->bytes), static_cast<unsigned long long>(solver.memory_bytes()),
      static_cast<unsigned long long>(estimate->required_bytes()),
      static_cast<unsigned long long>(solver.node_bytes()), solver.game.nodes.size(),
      static_cast<unsigned long long>(peak_rss_bytes()), static_cast<unsigned long long>(large::large_page_bytes()),
      root.c_str(), small_blind.c_str(), static_cast<unsigned long long>(touched_rss),
      number(regret_bytes / clear_s / 1e9).c_str(), number(rescale_gbps).c_str(), number(iteration_cpu).c_str(),
      walk_json(estimate->walk, players).c_str());
  return 0;
}

int main(int argc, char** argv) {
  // Three or more arguments select a solve. The configuration is parsed here just to look for
  // "players"; if that fails, or the number is below 3 or absent, run_solver opens the file again
  // and reports any error itself. The snapshot argument reaches run_solver alone.
  if (argc >= 4) {
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Result<json::Value> parsed = json::parse(text.str());
    if (parsed && parsed->kind == json::Kind::object)
      for (const json::Member& m : parsed->members)
        if (m.key == "players" && m.value.number >= 3) return run_multi(*parsed, argv[1], std::atoi(argv[2]), std::atoi(argv[3]));
    return run_solver(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), argc > 4 && std::string(argv[4]) == "snapshot");
  }
  // With fewer than three arguments the first one, if given, is the thread count. The limit is
  // declared at function level, so it holds for every block of figures below.
  const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  std::printf("threads %d\n", threads);

  // BoardData, single-threaded per board (the solvers build one per walk).
  {
    const Flop flop{0, 21, 46};
    // All 200 boards lie on the same flop, because the table built next has an entry for that one
    // flop only.
    const auto boards = random_boards(200, 1, flop.data());
    // A table with a single flop, put together in memory: the 8-byte magic, four more bytes, the
    // canonical form of the flop and kFlopEntryBytes zero bytes. With a zero-filled entry the
    // "equity+table" row is a measure of time, not of useful equities.
    auto table = std::make_shared<const FlopTable>(*FlopTable::parse([&] {
      std::vector<std::uint8_t> bytes(kFlopMagic, kFlopMagic + 8);
      bytes.insert(bytes.end(), {1, 0, 0, 0});
      const Flop canon = canonical_flop(flop.data()).first;
      bytes.insert(bytes.end(), canon.begin(), canon.end());
      bytes.resize(bytes.size() + kFlopEntryBytes, 0);
      return bytes;
    }()));
    struct Row {
      const char* name;
      Grain grain;
      bool table;
    };
    Grain coarse, fine, equity_grain, graded;
    coarse.kind = Grain::Kind::kCoarse;
    fine.kind = Grain::Kind::kFine;
    equity_grain.kind = Grain::Kind::kEquity;
    graded.kind = Grain::Kind::kGraded;
    // The graded grain needs its grades set as well as its kind; the other three are chosen by
    // kind alone.
    graded.grades = {FlopTexture::kPerfect, TurnTexture::kLarge, RiverTexture::kLarge, 12, 24};
    const Row rows[] = {{"coarse", coarse, false}, {"fine", fine, false}, {"graded", graded, false},
                        {"equity", equity_grain, false}, {"equity+table", equity_grain, true}};
    for (const Row& r : rows) {
      const double s = best_seconds(3, [&] {
        for (const auto& b : boards) {
          BoardData d = BoardData::build(b, r.grain, r.table ? table : nullptr);
          // A board of five cards has a nonzero mask, so this does not fire in a normal run.
          // Testing it makes use of the result, which keeps the build from being dropped as dead
          // code.
          if (d.mask == 0) std::abort();
        }
      });
      // The time is for the whole list of boards: 0.02 s for 200 boards is 100 us a board.
      std::printf("BoardData::build %-13s %8.1f us/board\n", r.name, s * 1e6 / static_cast<double>(boards.size()));
    }
  }

  const Classes classes = Classes::build();
  const std::vector<ComboPairs> pairs = combo_pairs(classes.hands);

  // Equity of the full hero range.
  {
    const std::vector<float> ones(kClassCount, 1.0f);
    for (int opponents : {1, 5}) {
      const std::vector<std::vector<float>> opp(static_cast<std::size_t>(opponents), ones);
      // The number of boards grows with the threads, 128 for 8 of them, so each thread has about
      // the same work at any count and the rates in boards/s can be compared.
      const std::uint64_t boards = static_cast<std::uint64_t>(16 * threads);
      const double s = best_seconds(2, [&] { (void)equity(classes, pairs, ones, opp, boards, 1); });
      std::printf("equity full range, %d opponent(s): %8.1f boards/s\n", opponents, static_cast<double>(boards) / s);
    }
  }

  // Terminal values: heads-up tree, stack 100 bb, raises [100], 240 boards.
  {
    plo::preflop::TreeConfig c;
    // The stack is in hundredths of a big blind: 10000 is the 100 bb named above.
    c.stack = 10000;
    const tree::Tree t = *tree::Tree::build(c);
    const auto cards = random_boards(240, 7);
    std::vector<Board> boards(cards.size());
    // Each task writes only its own element of a vector that already has its full size, so no lock
    // is needed. This first build stays outside the timers; the same loop is timed by itself
    // further down.
    tbb::parallel_for(std::size_t{0}, cards.size(), [&](std::size_t i) { boards[i] = Board::build(classes, cards[i]); });
    std::vector<std::vector<float>> strategy(t.nodes.size());
    // Uniform play: a node with three actions gets 3 * kClassCount entries of 1/3. Nodes without
    // actions get an empty vector, and the max keeps their division from being by zero.
    for (std::size_t i = 0; i < t.nodes.size(); ++i)
      strategy[i].assign(t.nodes[i].actions.size() * kClassCount, 1.0f / std::max<std::size_t>(1, t.nodes[i].actions.size()));
    std::size_t showdowns = 0, folds = 0;
    for (const auto& n : t.nodes) {
      showdowns += n.kind == tree::NodeKind::kShowdown;
      folds += n.kind == tree::NodeKind::kFold;
    }
    const double s = best_seconds(2, [&] { (void)solver::terminal_values(t, classes, boards, 0, strategy); });
    std::printf("terminal_values 240 boards (%zu nodes, %zu showdowns, %zu folds): %8.0f ms\n", t.nodes.size(),
                showdowns, folds, s * 1e3);
    const double b = best_seconds(2, [&] {
      tbb::parallel_for(std::size_t{0}, cards.size(), [&](std::size_t i) { boards[i] = Board::build(classes, cards[i]); });
    });
    std::printf("Board::build 240 boards: %8.0f ms\n", b * 1e3);
  }

  // Six-player game.
  {
    plo::preflop::TreeConfig c;
    c.stack = 10000;
    std::size_t nodes = 0;
    // The game is destroyed when the lambda ends, before the clock is read, so the time includes
    // taking it down. The node count is copied out for that reason; after a failed build it stays
    // 0.
    const double s = best_seconds(2, [&] {
      Result<multiway::Game> g = multiway::Game::build(c, PostflopConfig{}, 6, false);
      if (!g) {
        std::printf("Game::build: %s\n", g.error().c_str());
        return;
      }
      nodes = g->nodes.size();
    });
    std::printf("Game::build 6 players, raises [100]: %zu nodes in %.2f s\n", nodes, s);
  }

  // Flop table generator.
  {
    // The entries are generated for the canonical form of the flop, the same form the table above
    // is keyed by.
    const Flop flop = canonical_flop(Flop{0, 21, 46}.data()).first;
    const double s = best_seconds(2, [&] { (void)flop_entries(flop); });
    // The figure for the whole table is an extrapolation: the seconds for this flop times the
    // number of flop classes, over 60 for minutes. It assumes that the other classes take about as
    // long as this one.
    std::printf("flop table: %.2f s per flop (whole table about %.0f min)\n", s, s * kFlopClassCount / 60);
  }
  return 0;
}
