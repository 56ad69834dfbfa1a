// Figures of the preflop model: preflop_bench [THREADS]
// - BoardData::build per grain (µs per board), the equity grain with and
//   without a flop table;
// - preflop equity of the full hero range against 1 and 5 opponents (boards/s);
// - exact terminal values of a heads-up tree over 240 boards (ms);
// - the 6-player game (build time, nodes);
// - the flop table generator (s per flop).
// Each figure is the best of a few runs; the machine may be shared.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "core/solver/game.h"
#include "preflop/buckets.h"
#include "preflop/equity.h"
#include "preflop/multiway.h"
#include "preflop/solver.h"
#include "preflop/tables.h"

namespace {

using namespace plo;
using namespace plo::preflop;

double best_seconds(int runs, const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

std::vector<std::array<Card, 5>> random_boards(std::size_t n, std::uint64_t seed, const Card* flop = nullptr) {
  std::vector<std::array<Card, 5>> out(n);
  for (auto& b : out) {
    CardSet used = 0;
    for (int i = 0; i < 5; ++i) {
      if (flop && i < 3) {
        b[i] = flop[i];
      } else {
        do b[i] = static_cast<Card>(splitmix_next(seed) % 52);
        while (used & card_bit(b[i]));
      }
      used |= card_bit(b[i]);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  std::printf("threads %d\n", threads);

  // BoardData, single-threaded per board (the solvers build one per walk).
  {
    const Flop flop{0, 21, 46};
    const auto boards = random_boards(200, 1, flop.data());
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
    graded.grades = {FlopTexture::kPerfect, TurnTexture::kLarge, RiverTexture::kLarge, 12, 24};
    const Row rows[] = {{"coarse", coarse, false}, {"fine", fine, false}, {"graded", graded, false},
                        {"equity", equity_grain, false}, {"equity+table", equity_grain, true}};
    for (const Row& r : rows) {
      const double s = best_seconds(3, [&] {
        for (const auto& b : boards) {
          BoardData d = BoardData::build(b, r.grain, r.table ? table : nullptr);
          if (d.mask == 0) std::abort();
        }
      });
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
      const std::uint64_t boards = static_cast<std::uint64_t>(16 * threads);
      const double s = best_seconds(2, [&] { (void)equity(classes, pairs, ones, opp, boards, 1); });
      std::printf("equity full range, %d opponent(s): %8.1f boards/s\n", opponents, static_cast<double>(boards) / s);
    }
  }

  // Terminal values: heads-up tree, stack 100 bb, raises [100], 240 boards.
  {
    plo::preflop::TreeConfig c;
    c.stack = 10000;
    const tree::Tree t = *tree::Tree::build(c);
    const auto cards = random_boards(240, 7);
    std::vector<Board> boards(cards.size());
    tbb::parallel_for(std::size_t{0}, cards.size(), [&](std::size_t i) { boards[i] = Board::build(classes, cards[i]); });
    std::vector<std::vector<float>> strategy(t.nodes.size());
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
    const Flop flop = canonical_flop(Flop{0, 21, 46}.data()).first;
    const double s = best_seconds(2, [&] { (void)flop_entries(flop); });
    std::printf("flop table: %.2f s per flop (whole table about %.0f min)\n", s, s * kFlopClassCount / 60);
  }
  return 0;
}
