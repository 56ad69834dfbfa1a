// All-in equity at a node: every remaining board completion dealt with no
// more betting, each hand's share of the pot averaged over the completions
// and weighted by the opponent hands that can still be there.

#include <algorithm>
#include <limits>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/eval.h"
#include "core/solver/game.h"
#include "core/solver/showdown/lanes.h"

namespace plo {

namespace {

constexpr std::size_t kMaxChunks = 48;

// The cards that complete a board to five, as an unordered set.
struct Runout {
  std::array<Card, 2> cards{};
  std::uint8_t count = 0;
};

// Equity numerators and weights of one chunk of runouts, per player and hand.
struct ChunkSums {
  std::array<std::vector<double>, 2> numerator;
  std::array<std::vector<double>, 2> weight;
};

}  // namespace

Result<std::array<std::vector<float>, 2>> Game::equity(std::span<const PathStep> path, bool share) const {
  auto located = locate_with(path, false);
  if (!located) return fail(located.error());
  const NodeView& view = *located;

  CardSet on_board = 0;
  for (Card c : view.board) on_board |= card_bit(c);
  std::vector<Card> live;
  for (int c = 0; c < kCardCount; ++c)
    if (!(on_board & card_bit(static_cast<Card>(c)))) live.push_back(static_cast<Card>(c));

  std::vector<Runout> runouts;
  if (view.board.size() == 5) {
    runouts.push_back({});
  } else if (view.board.size() == 4) {
    for (Card r : live) runouts.push_back({{r, 0}, 1});
  } else {
    for (std::size_t i = 0; i < live.size(); ++i)
      for (std::size_t j = i + 1; j < live.size(); ++j) runouts.push_back({{live[i], live[j]}, 2});
  }
  const std::size_t per_chunk = (runouts.size() + kMaxChunks - 1) / kMaxChunks;
  const std::size_t chunks = (runouts.size() + per_chunk - 1) / per_chunk;

  const BoardEval base = BoardEval::build(view.board);
  const LaneHands hands{hand_index, same_hand, live_index};
  const std::array<std::size_t, 2> counts{ranges[0].size(), ranges[1].size()};

  const auto run_chunk = [&](std::size_t chunk, ChunkSums& sums) {
    for (int p = 0; p < 2; ++p) {
      sums.numerator[p].assign(counts[p], 0.0);
      sums.weight[p].assign(counts[p], 0.0);
    }
    std::vector<Card> full = view.board;
    std::vector<float> lanes_out;
    // Runouts of a flop node come sorted by their first card, so one turn
    // table serves a run of them and each river table is a cheap extension.
    BoardEval turn_eval;
    Card turn_of_eval = kCardCount;
    const std::size_t first = chunk * per_chunk, last = std::min(runouts.size(), first + per_chunk);
    for (std::size_t i = first; i < last; ++i) {
      const Runout& runout = runouts[i];
      full.resize(view.board.size());
      for (std::uint8_t k = 0; k < runout.count; ++k) full.push_back(runout.cards[k]);
      BoardEval eval;
      if (runout.count == 0) {
        eval = base;
      } else if (runout.count == 1) {
        eval = base.extend(full);
      } else {
        if (turn_of_eval != runout.cards[0]) {
          turn_eval = base.extend(std::span<const Card>(full).first(4));
          turn_of_eval = runout.cards[0];
        }
        eval = turn_eval.extend(full);
      }
      CardSet mask = 0;
      for (Card c : full) mask |= card_bit(c);
      const ShowdownTable table = ShowdownTable::scored(eval, ranges, hand_index, mask, false);

      for (int p = 0; p < 2; ++p) {
        const std::span<const float> lane = view.reach[1 - p];
        plo::showdown_lanes(table, static_cast<std::uint64_t>(p), hands, std::span<const std::span<const float>>(&lane, 1),
                       lanes_out);
        const std::vector<std::uint32_t>& order = table.order[p];
        const std::size_t n = order.size();
        PLO_CHECK(lanes_out.size() == 2 * n);
        std::vector<double>& numerator = sums.numerator[p];
        std::vector<double>& weight = sums.weight[p];
        for (std::size_t k = 0; k < n; ++k) {
          const std::uint32_t h = order[k];
          numerator[h] += 0.5 * static_cast<double>(lanes_out[n + k]);
          weight[h] += static_cast<double>(lanes_out[k]);
        }
      }
    }
  };

  // Chunks run a wave at a time, one per pool thread, and are folded into
  // the totals in chunk order: the sums do not depend on the thread count,
  // and only a wave's worth of per-hand buffers is alive at once (48 full
  // buffers of a full-range spot would be hundreds of megabytes).
  std::array<std::vector<double>, 2> numerator, weight;
  for (int p = 0; p < 2; ++p) {
    numerator[p].assign(counts[p], 0.0);
    weight[p].assign(counts[p], 0.0);
  }
  const std::size_t wave =
      share ? std::max<std::size_t>(1, static_cast<std::size_t>(tbb::this_task_arena::max_concurrency())) : 1;
  std::vector<ChunkSums> results(std::min(wave, chunks));
  for (std::size_t start = 0; start < chunks; start += wave) {
    const std::size_t count = std::min(wave, chunks - start);
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { run_chunk(start + i, results[i]); });
    for (std::size_t i = 0; i < count; ++i)
      for (int p = 0; p < 2; ++p)
        for (std::size_t h = 0; h < counts[p]; ++h) {
          numerator[p][h] += results[i].numerator[p][h];
          weight[p][h] += results[i].weight[p][h];
        }
  }

  std::array<std::vector<float>, 2> equities;
  for (int p = 0; p < 2; ++p) {
    equities[p].assign(counts[p], std::numeric_limits<float>::quiet_NaN());
    for (std::size_t h = 0; h < counts[p]; ++h)
      if (weight[p][h] > 0 && view.score[p][h] != 0)
        equities[p][h] = static_cast<float>(numerator[p][h] / weight[p][h]);
  }
  return equities;
}

}  // namespace plo
