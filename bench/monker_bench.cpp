// Importing a full-size synthetic MonkerSolver save of spot T (full ranges on
// Qs 8d 3c 2h, bet 75 % on the turn and river): the import's time split into
// its steps, and its peak memory against the game, the compact snapshot and
// the decoded entries.
//
// monker_bench make FILE THREADS   writes the save (values measured by us)
// monker_bench open FILE THREADS   imports it step by step, as the engine does
// monker_bench whole FILE THREADS  imports it in one call: the peak memory

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <tbb/task_arena.h>

#include "core/formats/monker/monker.h"
#include "core/solver/game.h"
#include "monker_fixture.h"
#include "spots.h"

namespace {

using namespace plo::monker;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Every hand off the board with weight 1, a few at lower weights.
fixture::Made make_t() {
  fixture::Made m;
  m.config = *plo::read_spot_config(bench::kSpotT);
  m.game = bench::make_game(bench::kSpotT);
  m.layout.board = m.game->board;
  m.layout.pot_milli = 10000;
  m.layout.stack_milli = 100000;
  // The position j in all_hands() is also the index into the layout's weights, so the two must
  // stay in the same order. Both players get the same list of hands.
  const std::vector<SaveHand> order = all_hands();
  plo::CardSet board = 0;
  for (plo::Card c : m.game->board) board |= plo::card_bit(c);
  std::array<std::vector<SaveHand>, 2> hands;
  for (std::uint32_t j = 0; j < kSaveHands; ++j) {
    const SaveHand& h = order[j];
    // A hand sharing a card with the board is passed over: it is missing from both lists and its
    // weight keeps its initial value.
    if ((plo::card_bit(h[0]) | plo::card_bit(h[1]) | plo::card_bit(h[2]) | plo::card_bit(h[3])) & board) continue;
    for (int p = 0; p < 2; ++p) {
      m.layout.weights[p][j] = 1.0;
      hands[p].push_back(h);
    }
  }
  m.layout.parts = fixture::save_parts(*m.game, m.config, hands, [](const Decision& d, std::uint64_t r, std::uint64_t k) {
    // The strategy bytes come from a hash of the decision's array index and the callback's other
    // two arguments, so each run writes the same ones. The remainder by 201, less 100, lies in
    // -100 to 100: with all three inputs 0, x is 0 and the byte is -100.
    const std::uint64_t x = (d.array_index * 0x9E3779B97F4A7C15ull) ^ (r * 0xBF58476D1CE4E5B9ull) ^ (k * 0x94D049BB133111EBull);
    return static_cast<std::int8_t>(static_cast<int>((x >> 29) % 201) - 100);
  });
  return m;
}

// The save is encoded twice. The first set of entries is read back into a fresh game, whose
// quality() gives both players' values; these go into the layout, and the second set, now holding
// them, is packed into the file.
int make(const std::string& path) {
  auto t = Clock::now();
  fixture::Made m = make_t();
  std::printf("game and save arrays: %.1f s\n", seconds_since(t));
  // The values: write the save into a game of its own spot and measure it.
  const auto entries = fixture::save_entries(m.layout);
  const auto save = read_save(EntryMap(entries.begin(), entries.end()), std::uint64_t{1} << 34);
  if (!save) {
    std::fprintf(stderr, "%s\n", save.error().c_str());
    return 1;
  }
  auto game = plo::Game::create(*spot_of(*save, 1e6));
  if (!game) {
    std::fprintf(stderr, "%s\n", game.error().c_str());
    return 1;
  }
  (void)(*game)->take_save(*save);
  const plo::Quality q = (*game)->quality();
  m.layout.evs = {q.ev[0], q.ev[1]};
  m.layout.iterations = 1000;
  const Bytes file = fixture::archive(fixture::save_entries(m.layout), true);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  std::printf("wrote %zu bytes (values %.4f, %.4f) in %.1f s\n", file.size(), q.ev[0], q.ev[1], seconds_since(t));
  return 0;
}

// Each step has its own clock, while t0 runs through them all. A failed step prints its error, and
// the comma expression then drops fprintf's result and returns 1.
int open_steps(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const double budget_mb = 8000;
  const std::uint64_t budget = static_cast<std::uint64_t>(budget_mb * 1048576);
  bench::reset_peak();
  // Read after the file is in memory, so the peak measured against it leaves out the archive's own
  // bytes.
  const double rss0 = bench::status_mb("VmRSS");
  const auto t0 = Clock::now();
  auto map = entries(file, budget, kSaveEntries);
  const double unzip = seconds_since(t0);
  if (!map) return std::fprintf(stderr, "%s\n", map.error().c_str()), 1;
  // Added up now because the entries are given up before the game is built. The time this takes
  // falls in the total but in no single step.
  std::uint64_t entry_bytes = 0;
  for (const auto& [name, bytes] : *map) entry_bytes += bytes.size();
  auto t = Clock::now();
  auto save = read_save(*map, budget);
  const double decode = seconds_since(t);
  if (!save) return std::fprintf(stderr, "%s\n", save.error().c_str()), 1;
  const std::uint64_t streams = save->turn_stream.size() + save->river_stream.size();
  // Putting an error in place of the entries lets them go before Game::create, so the peak does
  // not hold them beside the game's arrays. The save is given up in the same way before the
  // snapshot, once take_save has used it and its stream sizes are noted.
  map = plo::fail("released");
  t = Clock::now();
  auto game = plo::Game::create(*spot_of(*save, budget_mb));
  const double create = seconds_since(t);
  if (!game) return std::fprintf(stderr, "%s\n", game.error().c_str()), 1;
  t = Clock::now();
  const plo::Status taken = (*game)->take_save(*save);
  const double take = seconds_since(t);
  if (!taken) return std::fprintf(stderr, "%s\n", taken.error().c_str()), 1;
  // quality() is run again by itself to show how much of take_save it accounts for; its time is
  // then taken off the total.
  t = Clock::now();
  (void)(*game)->quality();
  const double quality = seconds_since(t);
  save = plo::fail("released");
  t = Clock::now();
  auto snapshot = (*game)->snapshot_as(true);
  const double snap = seconds_since(t);
  const double total = seconds_since(t0) - quality;  // the import measures once, inside take_save
  const double peak = bench::status_mb("VmHWM") - rss0;
  const double game_mb = static_cast<double>((*game)->memory_bytes) / 1e6;
  const double snap_mb = static_cast<double>(snapshot->size()) / 1e6;
  // The peak is compared with the sum of the game, the snapshot and what was decoded, that is the
  // entries and both strategy streams. A ratio near 1 means that little else was held at the peak.
  const double decoded_mb = static_cast<double>(entry_bytes + streams) / 1e6;
  std::printf("file %.1f MB; entries %.1f MB, strategy streams %.1f MB; memoryBytes %.1f MB; compact snapshot %.1f MB\n",
              file.size() / 1e6, entry_bytes / 1e6, streams / 1e6, game_mb, snap_mb);
  std::printf("unzip %.2f s  decode %.2f s  Game::new %.2f s  take_save %.2f s (of which quality %.2f s)  snapshot %.2f s"
              "  total %.2f s\n",
              unzip, decode, create, take, quality, snap, total);
  const double complete_mb = static_cast<double>((*game)->complete_memory_bytes) / 1e6;
  std::printf("peak over the start %.1f MB = %.3f x (memoryBytes + snapshot + decoded entries = %.1f MB); "
              "%.3f x with the game's complete figure (%.1f MB) for memoryBytes\n",
              peak, peak / (game_mb + snap_mb + decoded_mb), game_mb + snap_mb + decoded_mb,
              peak / (complete_mb + snap_mb + decoded_mb), complete_mb);
  return 0;
}

// No step's result is held here as it is in open_steps, so the peak is that of the single call and
// the answer it returns. The budget is the same 8000.
int whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bench::reset_peak();
  const double rss0 = bench::status_mb("VmRSS");
  const auto t = Clock::now();
  const auto answer = plo::monker::open(file, 8000, 0);
  if (!answer) return std::fprintf(stderr, "%s\n", answer.error().c_str()), 1;
  std::printf("whole import %.2f s, answer %.1f MB, peak over the start %.1f MB\n", seconds_since(t),
              answer->size() / 1e6, bench::status_mb("VmHWM") - rss0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s make|open FILE THREADS\n", argv[0]);
    return 2;
  }
  // Work started inside execute() runs in this arena, which caps it at THREADS. execute() returns
  // after the lambda is done, so rc is set by then. A mode other than make and whole runs the
  // stepwise import.
  tbb::task_arena arena(std::atoi(argv[3]));
  int rc = 0;
  const std::string mode = argv[1];
  arena.execute([&] { rc = mode == "make" ? make(argv[2]) : mode == "whole" ? whole(argv[2]) : open_steps(argv[2]); });
  return rc;
}
