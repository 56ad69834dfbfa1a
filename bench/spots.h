#pragma once
// Building the reference spots the benchmarks share.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/solver/game.h"

namespace bench {

// Every `step`-th hand of the full range on `board_text`, from `offset`, as
// range text: a spread of every kind of hand at a chosen size.
inline std::string spread_range(const std::string& board_text, std::size_t step, std::size_t offset) {
  const std::vector<plo::Card> board = plo::parse_cards(board_text).value();
  plo::CardSet dead = 0;
  for (plo::Card c : board) dead |= plo::card_bit(c);
  const plo::Range all = plo::Range::full(dead);
  std::string text;
  for (std::size_t i = offset; i < all.size(); i += step) {
    for (plo::Card c : all.hands[i]) text += plo::card_text(c);
    text += ' ';
  }
  return text;
}

// The game of a spot; a refusal ends the benchmark with its sentence.
inline std::unique_ptr<plo::Game> make_game(const std::string& json) {
  auto config = plo::read_spot_config(json);
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    std::exit(1);
  }
  auto game = plo::Game::create(*config);
  if (!game) {
    std::fprintf(stderr, "%s\n", game.error().c_str());
    std::exit(1);
  }
  return std::move(game).value();
}

// Spot T: full ranges (194,580 hands a side) on Qs 8d 3c 2h, bet 75 % on the
// turn and river, no raises; 16 packed stores.
inline constexpr const char* kSpotT =
    R"({"board":"Qs 8d 3c 2h","pot":10,"stack":100,"ranges":["",""],)"
    R"("sizes":[[{},{"bet":[75]},{"bet":[75]}],[{},{"bet":[75]},{"bet":[75]}]]})";

// Spot T's game built for a bench on `threads` threads, its size said first
// on stdout so that runs can be told apart.
inline std::unique_ptr<plo::Game> make_spot_t(int threads) {
  auto game = make_game(kSpotT);
  std::printf("threads %d, memoryBytes %llu, decisions %zu\n", threads,
              static_cast<unsigned long long>(game->memory_bytes), game->decision_count());
  return game;
}

// The command line `NAME THREADS [ITERATIONS]` (ITERATIONS 1 when left out);
// without THREADS the usage goes to stderr and the bench ends with status 2.
struct ThreadsAndIterations {
  int threads = 0;
  int iterations = 1;
};

inline ThreadsAndIterations threads_and_iterations(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s THREADS [ITERATIONS]\n", argv[0]);
    std::exit(2);
  }
  return {std::atoi(argv[1]), argc > 2 ? std::atoi(argv[2]) : 1};
}

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
inline double status_mb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size() + 1) / 1000.0;
  return 0;
}

// Restarts the peak-RSS count from the present RSS.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
